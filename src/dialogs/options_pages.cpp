// Stored forms of the IRC, Sounds and Mouse groups' fields and the working copies of the
// Sounds and Drag-drop pages. The drop lists are the dialog's own: OK copies them into the
// live lists, so a second OK after a Connect that left the dialog open applies the same ones.
#include "dialogs/options_pages.h"

#include <cstring>
#include <string>

#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "dialogs/options.h"
#include "media/services.h"

// Holds the rules that turn typed fields into stored values, and one set of working copies that
// stands between the options dialog and the live settings. options_sound_working_load() fills the
// copies, the dialog edits them while it is open, and the commit functions write them back one
// group at a time. A row number of the event table is also the index into the working kinds. Both
// drop lists belong to the working struct, and the next load frees them.
OptionsSoundWorking options_sound_working;
int options_sound_event_shown = 0;
int options_drop_radio = OPTIONS_DROP_PLAIN;
int options_sound_folder_kind = 0;

// The row number indexes the working kinds, while the second value addresses the event-sound
// store. The two differ: row 0 has slot 13 and row 6 has slot 0.
const OptionsSoundEvent options_sound_events[OPTIONS_SOUND_EVENTS] = {
    {4386, 13, OPT_CONNECT_SOUND},
    {4337, 3, OPT_CLOSE_CONNECTION_SWITCH},
    {4382, 9, OPT_JOIN_SOUND},
    {4383, 10, OPT_PART_SOUND},
    {4340, 2, OPT_INVITE_SOUND},
    {4384, 11, OPT_KICK_SOUND},
    {4342, 0, OPT_PRIVATE_SOUND},
    {4341, 1, OPT_NOTICE_SOUND},
    {4336, 4, OPT_DCC_OFFER_SOUND},
    {4381, 8, OPT_DCC_CHAT_REQUEST_SOUND},
    {4385, 12, OPT_DCC_EVENT_SOUND},
    {4359, 7, OPT_DCC_TRANSFER_SOUND},
    {4338, 6, OPT_FLASH_SOUND_MODE},
};

int options_clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

void options_stamp_format(const char *typed, char (&out)[BUF_NAME])
{
    buf_copy(out, typed ? typed : "");
    buf_truncate(out, BUF_NAME_CAP);
    // Blanks are collapsed after the cut, so they count towards the limit, and before the empty
    // test, so a format of blanks alone also becomes the default.
    text_collapse_char(out, ' ');
    if (!out[0])
        buf_copy(out, "[HH:nn]");
}

int options_autolog_item(int channels, int chats)
{
    return (channels ? 1 : 0) | (chats ? 2 : 0);
}

// Compares whole values instead of testing bits, so an item such as -1 turns both switches off,
// where bit tests would turn both on.
void options_autolog_switches(int item, int *channels, int *chats)
{
    *channels = item == 1 || item == 3;
    *chats = item == 2 || item == 3;
}

int options_sound_kind(const char *caption, const char *no_sound, const char *beep)
{
    if (text_equal_nocase(caption, no_sound))
        return 0;
    if (text_equal_nocase(caption, beep))
        return 1;
    return 2;
}

int options_sound_event_of_caption(const char *text)
{
    char caption[BUF_LINE];
    for (int i = 0; i < OPTIONS_SOUND_EVENTS; i++)
        if (text_equal_nocase(text, res_string(options_sound_events[i].caption_id, caption)))
            return i;
    return -1;
}

TextLine *options_drop_rules_parse(const char *text)
{
    TextLine *rules = nullptr;
    const char *p = text ? text : "";
    while (*p) {
        const size_t n = strcspn(p, "\r\n");
        char line[BUF_LINE];
        const size_t kept = n < (size_t)TEXTLINE_MAX ? n : (size_t)TEXTLINE_MAX;
        memcpy(line, p, kept);
        line[kept] = 0;
        text_collapse_char(line, ' ');
        if (line[0]) {
            if (TextLine *head = list_append(rules, (const char *)line, 0))
                rules = head;
        }
        // Moves past the whole line, not just the part kept, so the tail of an over-long line does
        // not become a rule of its own.
        p += n;
        while (*p == '\r' || *p == '\n')
            p++;
    }
    return rules;
}

TextLine *options_drop_rules_default(int shift)
{
    TextLine *rules = nullptr;
    if (!shift)
        rules = list_append(rules, "*.wav:/sound $1 $2-", 0);
    if (TextLine *head = list_append(rules, "*.*:/dcc send $1 $2-", 0))
        rules = head;
    return rules;
}

void options_drop_rules_text(const TextLine *rules, std::string &out)
{
    out.clear();
    for (const TextLine *n = rules; n; n = n->next) {
        out += n->text;
        out += "\r\n";
    }
}

// Needs a case for each kind below OPTIONS_SOUND_FOLDERS, because load and commit hand the result
// to buf_copy() without a null test.
char *options_sound_folder_setting(int kind)
{
    switch (kind) {
    case 0: return settings_dir_waves;
    case 1: return settings_dir_midis;
    case 2: return settings_dir_mp3s;
    case 3: return settings_dir_wmas;
    case 4: return settings_dir_oggs;
    }
    return nullptr;
}

void options_sound_working_load()
{
    OptionsSoundWorking &w = options_sound_working;
    // Frees the lists of the last opening, which would leak once the pointers are overwritten. On
    // the first load the global struct is still zeroed and both are null.
    options_irc_sound_working_free();
    for (int i = 0; i < OPTIONS_SOUND_EVENTS; i++)
        w.kinds[i] = option_get(options_sound_events[i].kind);
    w.drop_plain = list_clone(dragdrop_rules);
    w.drop_shift = list_clone(dragdrop_shift_rules);
    for (int k = 0; k < OPTIONS_SOUND_FOLDERS; k++)
        buf_copy(w.folders[k], BUF_PATH, options_sound_folder_setting(k));
}

void options_irc_sound_working_free()
{
    list_free(&options_sound_working.drop_plain);
    list_free(&options_sound_working.drop_shift);
}

TextLine **options_drop_list(int radio)
{
    if (radio == OPTIONS_DROP_PLAIN)
        return &options_sound_working.drop_plain;
    if (radio == OPTIONS_DROP_SHIFT)
        return &options_sound_working.drop_shift;
    return nullptr;
}

int options_drop_store(int radio, const char *text)
{
    TextLine **list = options_drop_list(radio);
    if (!list)
        return 0;
    list_free(list);
    *list = options_drop_rules_parse(text);
    // Text without a rule, such as blank lines only, brings the defaults back, so emptying the box
    // does not leave the list empty.
    if (!*list)
        *list = options_drop_rules_default(radio == OPTIONS_DROP_SHIFT);
    return 1;
}

// Commits what the struct holds, so the choice still on the sound button has to be stored by
// sounds_select_event() beforehand.
void options_sound_commit_kinds()
{
    for (int i = 0; i < OPTIONS_SOUND_EVENTS; i++)
        option_set(options_sound_events[i].kind, options_sound_working.kinds[i]);
}

void options_drop_commit()
{
    // Pointers taken into the old live lists are invalid from here on.
    list_free(&dragdrop_rules);
    list_free(&dragdrop_shift_rules);
    dragdrop_rules = list_clone(options_sound_working.drop_plain);
    dragdrop_shift_rules = list_clone(options_sound_working.drop_shift);
}

void options_sound_commit_folders()
{
    for (int k = 0; k < OPTIONS_SOUND_FOLDERS; k++)
        buf_copy(options_sound_folder_setting(k), BUF_PATH, options_sound_working.folders[k]);
}
