/*
 * Windows entry point, which hands its arguments on to app_main.
 */
#include <windows.h>

#include "app/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdline, int show)
{
    return app_main(instance, cmdline, show);
}
