// The volume and mute switch of the master, wave and MIDI lines of the system's first sound
// mixer: /vol and $vol. Nothing is kept between calls; each reaches the mixer through
// MixerSeam, which opens it, does one operation and closes it again.
#pragma once

struct CommandContext;
struct IdfCall;

// Component types of the lines and types of their controls, as the system numbers them.
enum : unsigned {
    MIXER_LINE_SPEAKERS = 4,
    MIXER_LINE_WAVE_OUT = 4104,
    MIXER_LINE_SYNTHESIZER = 4100,
};
enum : unsigned {
    MIXER_CONTROL_VOLUME = 0x50030001,
    MIXER_CONTROL_MUTE = 0x20010002,
};

struct MixerSeam {
    // Reads (set 0) or writes one control of the line with that component type on mixer 0,
    // one value for every channel: 1 done, 0 any step failed (a read leaves *value alone).
    int (*control)(unsigned line, unsigned control, unsigned *value, int set);
};
void mixer_set_seam(const MixerSeam *seam);
const MixerSeam *mixer_system_seam();

// Reads or writes a control; a written value is clamped to 0..65535. 1 done.
int mixer_control(long long *value, int mute, unsigned line, int set);

int cmd_vol(CommandContext *cmd);
int idf_vol(IdfCall *call);
