// Setting and clearing environment variables from tests, on both builds.
#pragma once
#include <stdlib.h>

// A null value removes the variable.
inline void set_env(const char *name, const char *value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}
