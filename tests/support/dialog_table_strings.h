// The texts of the dialog-table messages, for string loaders of tests and fuzz targets that
// read tables without the program's resources.
#pragma once

#include <cstdio>
#include <cstring>

inline int dialog_table_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1651: text = "* $dialog: table '%s': invalid id '%s'"; break;
    case 1652: text = "* $dialog: table '%s': duplicate id %d"; break;
    case 1653: text = "* $dialog: table '%s': error loading icon '%s'"; break;
    case 1654: text = "* $dialog: table '%s': unknown keyword '%s'"; break;
    case 1655: text = "* $dialog: table '%s' is invalid"; break;
    case 1656: text = ", size not specified"; break;
    case 1667: text = ", in '%s'"; break;
    default: return 0;
    }
    snprintf(out, size, "%s", text);
    return (int)strlen(out);
}
