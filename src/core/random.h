// The program-wide pseudo-random generator (RANMAR: a lagged Fibonacci subtraction over a
// 97-entry table combined with an arithmetic sequence, 24-bit resolution), seeded once at
// start-up from the local time.
#pragma once

constexpr int RAND_SEED1_MAX = 31328;
constexpr int RAND_SEED2_MAX = 30081;

// Seeds from a clock reading: seconds 0-59, minutes 0-59, hours 0-23, day of the year
// 0-365 (each counted from 0 as struct tm gives them).
void rand_seeds_from_clock(int sec, int min, int hour, int yday, int *seed1, int *seed2);
// Seeds from the local time now.
void rand_seeds_from_time(int *seed1, int *seed2);
// Seeds the generator from the local time; returns 0.
int rand_seed_from_time();
// Seeds the generator; seeds outside their ranges leave it unchanged and give 0.
int rand_seed(int seed1, int seed2);

// The next value u in [0, 1).
double rand_next_unit();
// A whole number from 0 to 10^12 - 1, as a floating-point value.
double rand_next();
