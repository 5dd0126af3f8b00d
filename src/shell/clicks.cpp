/*
 * Keeps six command texts in global buffers and moves them between memory and one ini section
 * through a single table of key and buffer pairs. Loading fills every buffer, with a default where
 * the file gives nothing; saving writes all of them back and then flushes.
 */
#include "shell/clicks.h"

#include <cstring>

#include "core/text.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "dialogs/services.h"
#include "shell/services.h"

char clicks_status[CLICK_TEXT_SIZE];
char clicks_query[CLICK_TEXT_SIZE];
char clicks_channel[CLICK_TEXT_SIZE];
char clicks_nicklist[CLICK_TEXT_SIZE];
char clicks_notify[CLICK_TEXT_SIZE];
char clicks_message[CLICK_TEXT_SIZE];

namespace {

struct ClicksKey {
    const char *key;
    char *text;
};

// In the order the defaults are applied: notify and message copy the query command after
// its own default.
const ClicksKey clicks_keys[] = {
    {"status", clicks_status},     {"query", clicks_query},   {"channel", clicks_channel},
    {"nicklist", clicks_nicklist}, {"notify", clicks_notify}, {"message", clicks_message},
};

const char *clicks_default(const char *key)
{
    if (!std::strcmp(key, "status"))
        return "/lusers";
    if (!std::strcmp(key, "query"))
        return "/whois $$1";
    if (!std::strcmp(key, "channel"))
        return "/channel";
    if (!std::strcmp(key, "nicklist"))
        return "/query $$1";
    // A key not matched above gets the query buffer as it stands now, so the user's own query
    // command is copied, not the built-in one.
    return clicks_query;
}

}  // namespace

void clicks_load()
{
    for (const ClicksKey &k : clicks_keys) {
        ini_read("clicks", k.key, "", k.text, CLICK_TEXT_SIZE, settings_main_file);
        buf_truncate(k.text, CLICK_TEXT_SIZE, CLICK_TEXT_MAX);
        if (!k.text[0])
            buf_copy(k.text, CLICK_TEXT_SIZE, clicks_default(k.key));
    }
}

int clicks_save_all()
{
    // Defaults are written like typed texts: after a load and a save, notify holds its own copy
    // and no longer follows a later change of query.
    for (const ClicksKey &k : clicks_keys)
        ini_write("clicks", k.key, k.text, settings_main_file);
    return ini_flush(settings_main_file);
}

void clicks_save() { clicks_save_all(); }
