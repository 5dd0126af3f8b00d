// The popup builder with menus as records (natively): see popups_bench.h; the window
// system's menus are measured by popups_bench_win.
#include "popups_bench.h"
#include "app/wiring.h"

int main()
{
    wiring_install();
    return popups_bench_run();
}
