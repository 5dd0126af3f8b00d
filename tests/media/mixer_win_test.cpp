// The system's mixer behind /vol and $vol: where the system has no mixer (a test machine
// without sound hardware), reads fail without touching the value and writes fail quietly;
// where it has one, a volume written reads back.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include "media/mixer.h"

TEST(MixerSystem, ReadsAndWritesEndCleanly)
{
    long long value = 777;
    if (mixerGetNumDevs() == 0) {
        EXPECT_EQ(0, mixer_control(&value, 0, MIXER_LINE_SPEAKERS, 0));
        EXPECT_EQ(0, mixer_control(&value, 1, MIXER_LINE_SPEAKERS, 0));
        EXPECT_EQ(777, value);
        long long five = 5;
        EXPECT_EQ(0, mixer_control(&five, 0, MIXER_LINE_SPEAKERS, 1));
        return;
    }
    if (!mixer_control(&value, 0, MIXER_LINE_WAVE_OUT, 0))
        GTEST_SKIP() << "the mixer has no wave-out volume";
    long long old = value, next = old == 1000 ? 2000 : 1000;
    ASSERT_EQ(1, mixer_control(&next, 0, MIXER_LINE_WAVE_OUT, 1));
    long long back = -1;
    ASSERT_EQ(1, mixer_control(&back, 0, MIXER_LINE_WAVE_OUT, 0));
    EXPECT_NEAR((double)next, (double)back, 700.0);
    mixer_control(&old, 0, MIXER_LINE_WAVE_OUT, 1);
}
