// Program-wide [language] switches deciding how text bytes are treated. A value below 0
// means "detect" until the settings loader has decided; only a value above 0 is on.
#pragma once

extern int g_lang_sjis;       // Shift-JIS <-> ISO-2022-JP on the wire
extern int g_lang_multibyte;  // double-byte characters stay together
extern int g_lang_mbed;       // rich edit controls for edit boxes
extern int g_lang_utf;        // decode well-formed UTF-8 for display
extern int g_lang_linking;    // draw missing glyphs with linked fonts
