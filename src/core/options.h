// The integer switches kept as positions of the [options] vectors n0..n8. Each position
// is one program-wide int; features read them through the names below.
#pragma once

constexpr int OPT_VECTOR_COUNT = 9;
constexpr int OPT_VECTOR_MAX = 37;

// Number of values in each vector.
extern const int g_option_vector_lengths[OPT_VECTOR_COUNT];

// g_options[v][p] is position p of vector nv.
extern int g_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

struct OptionKey {
    int vector;
    int position;
};

// One row of the defaults table: the value a position takes when its field is missing,
// and the correction applied to a value read from the settings (null: none).
struct OptionPosition {
    OptionKey key;
    int default_value;
    int (*correct)(int value);
};

extern const OptionPosition g_option_positions[];
extern const int g_option_position_count;

constexpr OptionKey OPT_STRIP_LIMIT_ON = {0, 28};  // limit stripping to lines with many codes
constexpr OptionKey OPT_STRIP_LIMIT = {0, 29};     // codes a line may hold before stripping
constexpr OptionKey OPT_BUFFER_LINES = {3, 0};     // window buffer size in lines
constexpr OptionKey OPT_STRIP_FLAGS = {5, 24};     // strip setting: 1 bold 2 underline 4 reverse 8 colour

constexpr int OPT_BUFFER_LINES_MIN = 500;

inline int option_get(OptionKey k) { return g_options[k.vector][k.position]; }
inline void option_set(OptionKey k, int value) { g_options[k.vector][k.position] = value; }

// Puts every position back to its default (positions without a table row become 0).
void options_reset_defaults();
// The table row of a position, or null.
const OptionPosition *options_find(OptionKey k);
// A value as read from the settings, after its position's correction.
int options_corrected(OptionKey k, int value);
