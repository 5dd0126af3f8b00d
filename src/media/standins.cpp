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

