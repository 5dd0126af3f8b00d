// Reading and writing the [language] switches of core/lang.h, and deciding those that
// read as "detect".
#pragma once

#include "core/lang.h"

// Reads the [language] switches of the main settings file (after moving an old [sjis]
// section over) and decides the switches that read as "detect".
void encoding_read_settings();
// Writes the five switches to [language].
void encoding_write_settings();

// What the detection asks of the system. Tests install their own.
struct LanguageSeam {
    int (*dbcs_enabled)();   // 1 when the system handles double-byte characters
    int (*ansi_codepage)();  // the system's ANSI code page
};
// Null puts the system's answers back.
void language_set_seam(const LanguageSeam *seam);
