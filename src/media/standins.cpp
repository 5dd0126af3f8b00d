// Stand-ins for the services of media, speech and desktop integration: each answers the
// neutral value its callers accept and notes its call.
#include "core/ini.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/standin.h"
#include "core/text.h"
#include "core/textline.h"
#include "media/play.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "shell/window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

void update_check_start(int forced)
{
    standin_called("update_check_start");
}

void update_check_tick()
{
    standin_called("update_check_tick");
}

int update_take_verified_path(char *out, int size)
{
    standin_called("update_take_verified_path");
    // No update code yet, so no download can have passed the check.
    if (out && size > 0) out[0] = 0;
    return 0;
}

int vstore_check_startup()
{
    standin_called("vstore_check_startup");
    return 1;
}

