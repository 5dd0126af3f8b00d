/*
 * Two seeds, which may come from the clock, fill a table of 97 fractions; each draw then steps
 * that table and a separate arithmetic sequence and subtracts one from the other. All state sits
 * in g_rng, shared by the whole program without a lock. Seeding again restarts the sequence, so
 * equal seeds repeat equal draws.
 */
#include "core/random.h"

#include <cstdlib>
#include <ctime>

namespace {

struct Ranmar {
    double u[97];
    int i97;
    int j97;
    double c;
    double cd;
    double cm;
};

Ranmar g_rng;
bool g_rng_seeded = false;

const double kCStart = 362436.0 / 16777216.0;
const double kCd = 7654321.0 / 16777216.0;
const double kCm = 16777213.0 / 16777216.0;

}  // namespace

void rand_seeds_from_clock(int sec, int min, int hour, int yday, int *seed1, int *seed2)
{
    double s = sec + 1, m = min + 1, h = hour + 1, d = yday + 1;
    // The highest reading, 59, 59, 23 and 365, gives f = 60 + 1 + 0.0067 + 0.0042, which is the
    // divisor below, so seed1 stays within 31328.
    double f = d / 24 / 60 / 60 + h / 60 / 60 + m / 60 + s;
    *seed1 = (int)(f / 61.01090277777778 * RAND_SEED1_MAX);
    double t = d * 86400 + h * 3600 + m * 60 + s;
    *seed2 = (int)(t / 31712460.0 * RAND_SEED2_MAX);
}

void rand_seeds_from_time(int *seed1, int *seed2)
{
    std::time_t now = std::time(nullptr);
    struct tm local;
#ifdef _WIN32
    bool ok = localtime_s(&local, &now) == 0;
#else
    bool ok = localtime_r(&now, &local) != nullptr;
#endif
    if (ok) {
        rand_seeds_from_clock(local.tm_sec, local.tm_min, local.tm_hour, local.tm_yday, seed1, seed2);
        return;
    }
    // No local time: any reading will do.
    int s = std::rand() % 59, m = std::rand() % 59, h = std::rand() % 23, d = std::rand() % 359;
    rand_seeds_from_clock(s, m, h, d, seed1, seed2);
}

int rand_seed(int seed1, int seed2)
{
    if (seed1 < 0 || seed1 > RAND_SEED1_MAX || seed2 < 0 || seed2 > RAND_SEED2_MAX)
        return 0;
    // Gives i and j from 2 to 178 and k from 1 to 178. As 179 is prime and divides none of them,
    // the product m never becomes 0.
    int i = (seed1 / 177) % 177 + 2;
    int j = seed1 % 177 + 2;
    int k = (seed2 / 169) % 178 + 1;
    int l = seed2 % 169;
    for (int ii = 0; ii < 97; ii++) {
        double s = 0.0;
        double t = 0.5;
        for (int jj = 0; jj < 24; jj++) {
            int m = ((i * j % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5;
        }
        g_rng.u[ii] = s;
    }
    g_rng.c = kCStart;
    g_rng.cd = kCd;
    g_rng.cm = kCm;
    g_rng.i97 = 96;
    g_rng.j97 = 32;
    g_rng_seeded = true;
    return 1;
}

int rand_seed_from_time()
{
    int s1 = 0, s2 = 0;
    rand_seeds_from_time(&s1, &s2);
    rand_seed(s1, s2);
    return 0;
}

double rand_next_unit()
{
    // A generator nobody seeded would draw from an all-zero table; seed it now instead.
    if (!g_rng_seeded)
        rand_seed_from_time();
    double uni = g_rng.u[g_rng.i97] - g_rng.u[g_rng.j97];
    if (uni < 0.0)
        uni += 1.0;
    // Stored before c is mixed in, so the table's recurrence does not depend on c.
    g_rng.u[g_rng.i97] = uni;
    if (--g_rng.i97 < 0)
        g_rng.i97 = 96;
    if (--g_rng.j97 < 0)
        g_rng.j97 = 96;
    g_rng.c -= g_rng.cd;
    if (g_rng.c < 0.0)
        g_rng.c += g_rng.cm;
    uni -= g_rng.c;
    if (uni < 0.0)
        uni += 1.0;
    return uni;
}

// Draws are multiples of 2^-24, so the largest result is 999999940395 and neighbouring results lie
// about 59605 apart.
double rand_next()
{
    return (double)(long long)(rand_next_unit() * 1e12);
}
