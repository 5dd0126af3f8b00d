// The channels-folder entries: reading their fields and loading the [chanfolder] list.
#include <cstring>

#include "core/ini.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/textline.h"
#include "dialogs/services.h"

int chanfolder_field(const char *entry, int field, char *out)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!entry || field < 1 || field > 7)
        return 0;
    const char *p = entry;
    const char *start = nullptr, *end = nullptr;
    for (int n = 1; n <= field; n++) {
        while (*p == ' ')
            p++;
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            // An unclosed quote ends the entry: this field and all after it are empty.
            if (!close)
                return 0;
            start = p + 1;
            end = close;
            p = close + 1;
            p += strcspn(p, ",");
        } else {
            start = p;
            p += strcspn(p, ",");
            end = p;
        }
        if (n < field) {
            if (*p != ',')
                return 0;
            p++;
        }
    }
    size_t length = (size_t)(end - start);
    if (const void *quote = memchr(start, '"', length))
        length = (size_t)((const char *)quote - start);
    if (field == 1 || field == 3)
        if (const void *blank = memchr(start, ' ', length))
            length = (size_t)((const char *)blank - start);
    if (field == 7)
        if (const void *slash = memchr(start, '\\', length))
            length = (size_t)((const char *)slash - start);
    // Blanks at both ends go, inner runs collapse to one.
    size_t o = 0;
    for (size_t i = 0; i < length && o + 1 < BUF_LINE; i++) {
        if (start[i] == ' ' && (o == 0 || out[o - 1] == ' '))
            continue;
        out[o++] = start[i];
    }
    while (o && out[o - 1] == ' ')
        o--;
    out[o] = 0;
    return 1;
}

TextLine *chanfolder_load()
{
    TextLine *list = ini_read_numbered_list("chanfolder", "n", nullptr, settings_main_file, 0);
    intptr_t serial = 1;
    for (TextLine *l = list; l; l = l->next)
        l->tag = serial++;
    return list_sort_lines(list, 10, nullptr);
}
