// The URL list's entries, look-up and file.
#include "media/urls.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "media/services.h"

int urls_changed;

const char *urls_entry_address(const TextLine *entry)
{
    if (!entry || !entry->text)
        return nullptr;
    const char *at = strstr(entry->text, "URL:");
    return at ? at + 4 : nullptr;
}

void urls_entry_description(char *out, size_t size, const char *description)
{
    if (!size)
        return;
    snprintf(out, size, "%s", description ? description : "");
    for (char *at = strstr(out, "URL:"); at; at = strstr(at + 3, "URL:"))
        at[3] = ' ';
}

void urls_entry_make(char *out, size_t size, char mark, const char *description, const char *address)
{
    char kept[BUF_LINE];
    urls_entry_description(kept, sizeof kept, description);
    snprintf(out, size, "%c:%sURL:%s", mark, kept, address ? address : "");
}

static int urls_same(const char *entry_text, const char *want, size_t want_len)
{
    return strlen(entry_text) == want_len && strncasecmp(entry_text, want, want_len) == 0;
}

TextLine *urls_find(const char *text, int with_prefix)
{
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            size_t cut = len;
            while (cut > 0 && text[cut - 1] == '/')
                cut--;
            if (cut == len)
                break;
            len = cut;
        }
        for (TextLine *e = url_list; e; e = e->next) {
            const char *address = urls_entry_address(e);
            if (!address)
                continue;
            if (with_prefix) {
                if (urls_same(address - 4, text, len))
                    return e;
                continue;
            }
            if (urls_same(address, text, len))
                return e;
            const char *scheme = strstr(address, "://");
            if (scheme && scheme[3] && urls_same(scheme + 3, text, len))
                return e;
        }
    }
    return nullptr;
}

int urls_write(int drop_caught)
{
    if (drop_caught) {
        for (TextLine *e = url_list; e; e = e->next)
            if (e->text && e->text[0] == '?') {
                e->text[0] = 0;
                urls_changed = 1;
            }
    }
    if (!urls_changed)
        return 1;
    if (!ini_file_write_section(settings_urls_file, "[urls]", url_list))
        return 0;
    urls_changed = 0;
    return 1;
}

void urls_load(const char *file)
{
    list_free(&url_list);
    url_list = ini_file_read_section(file, "[urls]", 2, 0);
    urls_changed = 0;
}

void urls_save(int drop_caught)
{
    urls_write(drop_caught);
}
