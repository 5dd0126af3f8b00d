/*
 * Passes the Windows entry point's arguments to app_main, whose result becomes the exit code.
 */
#include <windows.h>

int app_main(HINSTANCE instance, LPSTR cmdline, int show);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int show)
{
    return app_main(instance, cmdline, show);
}
