// Stand-ins for core services that are not written yet: each answers the neutral value
// its callers accept and notes its call.
#include "core/standin.h"
#include "core/sysutil.h"

int os_is_admin()
{
    standin_called("os_is_admin");
    return 0;
}

HICON icon_load(const char *file, int index, int size_flags)
{
    standin_called("icon_load");
    return nullptr;
}
