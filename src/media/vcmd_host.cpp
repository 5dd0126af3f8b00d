// The voice-command service on the build host: never there, as on a system without it.
#ifndef _WIN32

#include "core/text.h"
#include "core/textline.h"
#include "media/services.h"
#include "media/vcmd.h"

char vcmd_engine_name[1074];

int vcmd_is_on() { return 0; }
int vcmd_start() { return 0; }
int vcmd_set_awake(int) { return 0; }
int vcmd_select_engine(int) { return 0; }
int vcmd_rebuild_menu() { return 0; }
void vcmd_query(char *out, int) { buf_copy(out, BUF_LINE, "0"); }
void vcmd_release() { list_free(&vcmd_phrases); }
int vcmd_track_focus() { return 0; }
void vcmd_fire_heard() {}

#endif
