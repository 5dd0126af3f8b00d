// The speech code's system values on the build host: US English and the C library's
// character classes.
#ifndef _WIN32

#include "media/speechevent.h"
#include "media/speechtext.h"

int agent_system_lang() { return 1033; }

const SpeechCharClass *speech_system_classes() { return speech_plain_classes(); }

#endif
