#include "core/options.h"

#include <cstring>

const int g_option_vector_lengths[OPT_VECTOR_COUNT] = {35, 36, 36, 37, 37, 36, 36, 37, 26};

int g_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

namespace {

int correct_buffer_lines(int v) { return v < OPT_BUFFER_LINES_MIN ? OPT_BUFFER_LINES_MIN : v; }

}  // namespace

const OptionPosition g_option_positions[] = {
    {OPT_STRIP_LIMIT_ON, 0, nullptr},
    {OPT_STRIP_LIMIT, 50, nullptr},
    {OPT_BUFFER_LINES, 5000, correct_buffer_lines},
    {OPT_STRIP_FLAGS, 0, nullptr},
};

const int g_option_position_count = (int)(sizeof g_option_positions / sizeof g_option_positions[0]);

void options_reset_defaults()
{
    std::memset(g_options, 0, sizeof g_options);
    for (int i = 0; i < g_option_position_count; i++) {
        const OptionPosition &row = g_option_positions[i];
        g_options[row.key.vector][row.key.position] = row.default_value;
    }
}

const OptionPosition *options_find(OptionKey k)
{
    for (int i = 0; i < g_option_position_count; i++) {
        const OptionPosition &row = g_option_positions[i];
        if (row.key.vector == k.vector && row.key.position == k.position)
            return &row;
    }
    return nullptr;
}

int options_corrected(OptionKey k, int value)
{
    const OptionPosition *row = options_find(k);
    return row && row->correct ? row->correct(value) : value;
}

namespace {
// The settings hold their defaults from start-up on, before any file is read.
struct OptionsAtStart {
    OptionsAtStart() { options_reset_defaults(); }
} options_at_start;
}  // namespace
