// /vol and $vol over MixerSeam. Failures are silent: a system without a mixer reads a
// volume of 0 and no mute, and a write to it changes nothing.
#include "media/mixer.h"

#include <cstdlib>
#include <strings.h>

#include "core/seam.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "script/records.h"

#ifndef _WIN32
// Both entry points settle on a line and a control, and mixer_control carries the request to the
// seam in force. Off Windows the system record holds mixer_none, which fails every request, so a
// caller's preset 0 stays as the answer. The Windows record comes from mixer_win.cpp, which
// defines mixer_system_seam for that platform.
static int mixer_none(unsigned, unsigned, unsigned *, int)
{
    return 0;
}
static const MixerSeam mixer_absent = {mixer_none};
const MixerSeam *mixer_system_seam()
{
    return &mixer_absent;
}
#endif

void mixer_set_seam(const MixerSeam *seam)
{
    seam_put(seam);
}

int mixer_control(long long *value, int mute, unsigned line, int set)
{
    const MixerSeam &s = seam_in_force(mixer_system_seam);
    unsigned v = 0;
    // A write is narrowed before the seam sees it: -5 goes out as 0 and 70000 as 65535.
    if (set)
        v = *value < 0 ? 0 : *value > 65535 ? 65535 : (unsigned)*value;
    // A failed read returns before *value is touched, so callers preset the answer they want then.
    if (!s.control(line, mute ? MIXER_CONTROL_MUTE : MIXER_CONTROL_VOLUME, &v, set))
        return 0;
    if (!set)
        *value = v;
    return 1;
}

int cmd_vol(CommandContext *cmd)
{
    char **w = cmd->words;
    int first = 1, lines = 0, mute_change = 0;
    if (w[1] && w[1][0] == '-') {
        for (const char *p = w[1] + 1; *p; p++)
            switch (*p | 0x20) {
            case 'v': lines |= 1; break;
            case 'w':
            case 'p': lines |= 2; break;
            case 'm': lines |= 4; break;
            case 'u':
                mute_change = 1;
                // A bare u mutes, u1 mutes, u2 unmutes, and another number leaves the switch as it
                // is.
                if (p[1] >= '0' && p[1] <= '9') {
                    mute_change = atoi(p + 1);
                    while (p[1] >= '0' && p[1] <= '9')
                        p++;
                }
                break;
            default: break;
            }
        first = 2;
    }
    // -1 stands for no volume given, so "-vu1" changes the mute alone.
    long long volume = w[first] ? atoll(w[first]) : -1;
    static const unsigned line_of[3] = {MIXER_LINE_SPEAKERS, MIXER_LINE_WAVE_OUT, MIXER_LINE_SYNTHESIZER};
    for (int i = 0; i < 3; i++) {
        if (!(lines & (1 << i)))
            continue;
        if (mute_change == 1 || mute_change == 2) {
            long long on = mute_change == 1;
            mixer_control(&on, 1, line_of[i], 1);
        }
        if (volume >= 0)
            mixer_control(&volume, 0, line_of[i], 1);
    }
    return 1;
}

int idf_vol(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *name = idf_arg_text(call, 0);
    // Names other than master and midi, "wave" among them, read the wave line.
    unsigned line = !strcasecmp(name, "master") ? MIXER_LINE_SPEAKERS
                    : !strcasecmp(name, "midi") ? MIXER_LINE_SYNTHESIZER
                                                : MIXER_LINE_WAVE_OUT;
    const char *prop = idf_property(call);
    long long value = 0;
    if (!*prop) {
        mixer_control(&value, 0, line, 0);
        return idf_answer_number(call, value);
    }
    if (!strcasecmp(prop, "mute"))
        return idf_answer_bool(call, mixer_control(&value, 1, line, 0) && value != 0);
    return idf_answer(call, "");
}
