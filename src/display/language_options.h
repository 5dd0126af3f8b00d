// Program-wide [language] switches deciding how text bytes are treated. A value below 0
// means "detect" until the settings loader has decided; only a value above 0 is on.
#pragma once

extern int g_lang_sjis;       // Shift-JIS <-> ISO-2022-JP on the wire
extern int g_lang_multibyte;  // double-byte characters stay together
extern int g_lang_mbed;       // rich edit controls for edit boxes
extern int g_lang_utf;        // decode well-formed UTF-8 for display
extern int g_lang_linking;    // draw missing glyphs with linked fonts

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
