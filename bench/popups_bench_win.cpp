// The popup builder into the window system's own menus, as the running program builds them:
// the same popup and baseline as popups_bench (see popups_bench.h). Run under Wine with a
// display: build/x64/popups_bench_win.exe
#include <windows.h>

#include "popups_bench.h"
#include "app/wiring.h"

int main()
{
    wiring_install();
    return popups_bench_run();
}
