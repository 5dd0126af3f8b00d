#include "display/language_options.h"

int g_lang_sjis = -1;
int g_lang_multibyte = -1;
int g_lang_mbed = -1;
int g_lang_utf = 1;
int g_lang_linking = 1;
