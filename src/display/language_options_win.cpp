/*
 * Answers the language detection from Windows itself, through a static table that lasts for the
 * whole run.
 */
#include <windows.h>

#include "display/language_options.h"

static int system_dbcs_enabled()
{
    return GetSystemMetrics(SM_DBCSENABLED) ? 1 : 0;
}

static int system_ansi_codepage()
{
    return (int)GetACP();
}

const LanguageSeam *language_system_seam()
{
    static const LanguageSeam seam = {system_dbcs_enabled, system_ansi_codepage};
    return &seam;
}
