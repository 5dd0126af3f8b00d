// The [language] switches; display/language_options.cpp reads and writes them.
#include "core/lang.h"

int g_lang_sjis = -1;
int g_lang_multibyte = -1;
int g_lang_mbed = -1;
int g_lang_utf = 1;
int g_lang_linking = 1;
