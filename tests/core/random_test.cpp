/*
 * Checks the random generator from seeding to drawing: a known sequence, whole values from 0 up to
 * 1e12, refusal of seeds outside 0 to 31328 and 0 to 30081, and seeds made from the clock. Its
 * state is shared, so a test seeds it before comparing draws.
 */
#include <gtest/gtest.h>

#include "core/random.h"

namespace {

TEST(Random, PublishedSequence)
{
    ASSERT_EQ(rand_seed(1802, 9373), 1);
    for (int i = 0; i < 20000; i++)
        rand_next_unit();
    const double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
    // Scaling by 2 to the 24th only changes the exponent of a double, so exact comparison is
    // sound.
    for (double e : expected)
        EXPECT_EQ(rand_next_unit() * 4096.0 * 4096.0, e);
}

TEST(Random, FirstValueFromZeroSeeds)
{
    ASSERT_EQ(rand_seed(0, 0), 1);
    EXPECT_EQ(rand_next(), 345116496086.0);
}

TEST(Random, ValuesStayWholeAndInRange)
{
    rand_seed(31328, 30081);
    for (int i = 0; i < 100000; i++) {
        double v = rand_next();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1e12);
        ASSERT_EQ(v, (double)(long long)v);
    }
}

TEST(Random, SeedsOutOfRangeLeaveTheGeneratorAlone)
{
    rand_seed(1, 2);
    double first = rand_next();
    rand_seed(1, 2);
    // Each pair has one seed just outside its range. Had a refused call touched the state, the
    // next draw would differ from first.
    for (auto seeds : {std::pair<int, int>{-1, 0}, {31329, 0}, {0, 30082}, {0, -1}})
        EXPECT_EQ(rand_seed(seeds.first, seeds.second), 0);
    EXPECT_EQ(rand_next(), first);
}

TEST(Random, EveryClockReadingGivesSeedsInRange)
{
    int s1 = -1, s2 = -1;
    for (int yday : {0, 1, 180, 364, 365})
        for (int hour = 0; hour < 24; hour++)
            for (int min = 0; min < 60; min++)
                for (int sec = 0; sec < 60; sec++) {
                    rand_seeds_from_clock(sec, min, hour, yday, &s1, &s2);
                    ASSERT_GE(s1, 0);
                    ASSERT_LE(s1, RAND_SEED1_MAX);
                    ASSERT_GE(s2, 0);
                    ASSERT_LE(s2, RAND_SEED2_MAX);
                }
    rand_seeds_from_clock(59, 59, 23, 365, &s1, &s2);
    EXPECT_EQ(s1, RAND_SEED1_MAX);
    EXPECT_EQ(s2, RAND_SEED2_MAX);

    rand_seeds_from_time(&s1, &s2);
    EXPECT_EQ(rand_seed(s1, s2), 1);
    EXPECT_EQ(rand_seed_from_time(), 0);
}

}  // namespace
