// Counts the error signals given while it lives, with the beep option on and no sound played.
#pragma once

#include "core/options.h"
#include "core/resstr.h"

// Saves three sound options, sets its own and installs a seam whose first two entries both raise
// one shared counter; the destructor removes the seam and then puts the options back. Instances
// must not overlap, since a second resets the count and its end removes the seam for both.
struct BeepCount {
    static int &count()
    {
        static int n = 0;
        return n;
    }
    static void beep() { ++count(); }
    static const void *no_wave(int) { return nullptr; }
    static int no_play(const void *) { return 0; }
    static uintptr_t no_timer(unsigned, unsigned) { return 0; }
    static void no_kill(unsigned) {}
    int saved_on, saved_speaker, saved_builtin;
    BeepCount()
    {
        // Static because it is installed by address; instances can share it, as its functions
        // touch only the static count.
        static const SoundSeam seam = {beep, beep, no_wave, no_play, no_timer, no_kill};
        saved_on = option_get(OPT_BEEP_ON);
        saved_speaker = option_get(OPT_BEEP_PC_SPEAKER);
        saved_builtin = option_get(OPT_BEEP_BUILTIN_SOUND);
        option_set(OPT_BEEP_ON, 1);
        option_set(OPT_BEEP_PC_SPEAKER, 0);
        option_set(OPT_BEEP_BUILTIN_SOUND, 0);
        sound_set_seam(&seam);
        count() = 0;
    }
    ~BeepCount()
    {
        sound_set_seam(nullptr);
        option_set(OPT_BEEP_ON, saved_on);
        option_set(OPT_BEEP_PC_SPEAKER, saved_speaker);
        option_set(OPT_BEEP_BUILTIN_SOUND, saved_builtin);
    }
    int operator()() const { return count(); }
    void reset() { count() = 0; }
    BeepCount(const BeepCount &) = delete;
    BeepCount &operator=(const BeepCount &) = delete;
};
