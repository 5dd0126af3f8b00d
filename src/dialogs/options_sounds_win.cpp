// The Sounds and Mouse groups of the options dialog: event sounds and beeps, sound requests
// and folders, double-click commands and drop rules. The beep count, delay and beep kinds
// act at once while the dialog is open (Cancel puts them back); the event sounds, drop rules
// and folders are working copies that OK commits.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/options.h"
#include "dialogs/options_pages.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/clicks.h"
#include "win/dlghelpers.h"

namespace {

// Fills the Sounds, Requests, Mouse and Drag-drop pages when the dialog opens, handles their
// commands, and stores or puts back the values at the end. sounds_pages_init() has to run first,
// since it loads the working copies and records the beep values that Cancel restores. The choice
// for the event shown and the rules in the box live in their controls until stored, so a change of
// selection or OK reads the control back first. Kinds, drop rules and folders go to the working
// copies, but an event's file goes straight to the event-sound store.
enum {
    SOUNDS_ON = 280,
    SOUNDS_EVENT = 282,
    SOUNDS_CHOICE = 283,
    SOUNDS_PLAY = 284,
    SOUNDS_COUNT = 291,
    SOUNDS_DELAY = 293,
    SOUNDS_BUILTIN = 294,
    SOUNDS_SPEAKER = 295,
    SOUNDS_CLICKS = 296,
    REQUESTS_KIND = 342,
    REQUESTS_FOLDER = 343,
    DROP_RULES = 304,
    STRING_NO_SOUND = 2982,
    STRING_BEEP = 2983,
};

const OptionsPageSwitch sounds_page_switches[] = {
    {SOUNDS_ON, OPT_BEEP_ON},
    {286, OPT_CHANNEL_BEEP_DEFAULT},  // beep on channel messages
    {287, OPT_QUERY_BEEP_DEFAULT},    // beep on private messages
    {297, OPT_DCC_CHAT_BEEP_DEFAULT}, // beep on chat messages
    {288, OPT_ADD_LINE_SWITCH},       // beep on buffer messages
    {SOUNDS_CLICKS, OPT_CLICK_SOUND},
};

const OptionsPageSwitch requests_page_switches[] = {
    {335, OPT_CTCP_SOUND_ACCEPT},    // accept sound requests
    {337, OPT_CTCP_SOUND_SWITCH_1},  // ignore while a sound plays
    {338, OPT_CTCP_SOUND_SWITCH_2},  // warn when the sound is missing
    {340, OPT_SOUND_REQUESTS},       // listen for nick-file requests
    {339, OPT_TYPED_TEXT_SWITCH},    // send nick files by private message
};

const char *const sound_folder_names[OPTIONS_SOUND_FOLDERS] = {"Wave (*.wav)", "Midi (*.mid)", "Mp3 (*.mp3)",
                                                                "Wma (*.wma)", "Ogg (*.ogg)"};

// command points at the live buffer, so the table serves both to fill the boxes and to store them.
// Each buffer must hold CLICK_TEXT_SIZE bytes.
const struct {
    int id;
    char *command;
} click_boxes[] = {
    {383, clicks_status}, {384, clicks_query},    {386, clicks_channel},
    {387, clicks_nicklist}, {388, clicks_notify}, {385, clicks_message},
};

// The devices a playing sound holds, closed in this order by the play button.
const char *const sound_devices[] = {"quibwave", "quibmidi", "quibsong"};

// Set once the Sounds page is filled: the count and delay boxes act only on the user's changes.
int sounds_ready;

int sounds_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void sounds_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// An empty or unreadable box gives 0, which the callers clamp: the count becomes 0 and the delay
// 1.
int sounds_number(HWND dialog, int id)
{
    BOOL ok = FALSE;
    return (int)GetDlgItemInt(dialog, id, &ok, TRUE);
}

// The caption of the sound button and its kind.
int sounds_choice_kind(HWND dialog, char (&caption)[BUF_PATH])
{
    caption[0] = 0;
    GetDlgItemTextA(dialog, SOUNDS_CHOICE, caption, sizeof caption);
    char none[BUF_LINE], beep[BUF_LINE];
    return options_sound_kind(caption, res_string(STRING_NO_SOUND, none), res_string(STRING_BEEP, beep));
}

void sounds_set_choice(HWND dialog, int string_id)
{
    char text[BUF_LINE];
    SetDlgItemTextA(dialog, SOUNDS_CHOICE, res_string(string_id, text));
}

// Stores the event shown (index 0 or more), then shows the event at index (above 98: none).
void sounds_select_event(HWND dialog, int index)
{
    OptionsSoundWorking &w = options_sound_working;
    int &shown = options_sound_event_shown;
    if (shown < 0 || shown >= OPTIONS_SOUND_EVENTS)
        shown = 0;
    // -1 skips the store: at opening the button does not hold the shown event's choice yet, and
    // reading it would overwrite the loaded kind.
    if (index >= 0) {
        char caption[BUF_PATH];
        const int kind = sounds_choice_kind(dialog, caption);
        w.kinds[shown] = kind;
        // Only a file is a file: the captions of no sound and beep never reach the store.
        sound_set_event_file(options_sound_events[shown].slot, kind == 2 ? caption : "");
        if (index > 98 || index >= OPTIONS_SOUND_EVENTS)
            return;
        // Moves on only after the old event is stored. Going from row 0 to row 6 first stores the
        // button's choice under slot 13, then shows the one for slot 0.
        shown = index;
    }
    const int kind = w.kinds[shown];
    char file[BUF_PATH] = "";
    if (kind == 2)
        sound_get_event_file(options_sound_events[shown].slot, file);
    // A kind of 2 with no file in the store is shown as no sound, and so becomes kind 0 the next
    // time this event is stored.
    if (kind == 1)
        sounds_set_choice(dialog, STRING_BEEP);
    else if (kind == 0 || !file[0])
        sounds_set_choice(dialog, STRING_NO_SOUND);
    else
        SetDlgItemTextA(dialog, SOUNDS_CHOICE, file);
}

void sounds_event_changed(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, SOUNDS_EVENT);
    const int item = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (item < 0)
        return;
    char text[BUF_LINE] = "";
    // The length excludes the terminator, so only a text shorter than the buffer is fetched; for a
    // longer one text stays empty.
    if (SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)item, 0) < BUF_LINE)
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)item, (LPARAM)text);
    const int row = options_sound_event_of_caption(text);
    if (row >= 0 && row != options_sound_event_shown)
        sounds_select_event(dialog, row);
}

// No sound becomes beep, beep a picked wave file (no sound when the picker is cancelled), a
// file no sound.
void sounds_cycle_choice(HWND dialog)
{
    char caption[BUF_PATH];
    switch (sounds_choice_kind(dialog, caption)) {
    case 0:
        sounds_set_choice(dialog, STRING_BEEP);
        return;
    case 1: {
        snprintf(dlg_file_folder, sizeof dlg_file_folder, "%s*.wav", settings_dir_waves);
        // Cleared so that a name left by an earlier pick cannot pass for the result of this one.
        dlg_file_name[0] = 0;
        char title[BUF_LINE];
        if (!dlg_choose_file(dialog, 1, res_string(5101, title), nullptr, 0) || !dlg_file_name[0]) {
            sounds_set_choice(dialog, STRING_NO_SOUND);
            return;
        }
        char path[BUF_PATH];
        snprintf(path, sizeof path, "%s%s", dlg_file_folder, dlg_file_name);
        SetDlgItemTextA(dialog, SOUNDS_CHOICE, path);
        return;
    }
    default:
        sounds_set_choice(dialog, STRING_NO_SOUND);
    }
}

// A sound still playing is stopped; else the choice shown plays, even with sounds off.
void sounds_play(HWND dialog)
{
    // Stops at the first open device, so with quibwave and quibsong both open the first click
    // closes quibwave and a second one quibsong.
    for (const char *device : sound_devices)
        if (sound_device_is_open(device)) {
            sound_device_close(device);
            return;
        }
    char caption[BUF_PATH];
    switch (sounds_choice_kind(dialog, caption)) {
    case 1:
        sound_event_beep(1);
        break;
    case 2:
        sound_play(caption, -1, conn_get_current());
        break;
    }
}

void sounds_live_count_delay(HWND dialog, int id)
{
    // Filling the boxes at opening sends EN_CHANGE too; acting on it would store clamped values
    // before the user has touched anything.
    if (!sounds_ready)
        return;
    // Typing 25 as the count stores 20 and a delay of 0 stores 1, while the box keeps what was
    // typed.
    if (id == SOUNDS_COUNT)
        option_set(OPT_EVENT_BEEP_COUNT, options_clamp(sounds_number(dialog, SOUNDS_COUNT), 0, 20));
    else
        option_set(OPT_EVENT_BEEP_DELAY, options_clamp(sounds_number(dialog, SOUNDS_DELAY), 1, 999));
}

// The built-in sounds and the speaker exclude each other.
void sounds_live_beep_kind(HWND dialog, int id)
{
    const int other = id == SOUNDS_BUILTIN ? SOUNDS_SPEAKER : SOUNDS_BUILTIN;
    const int on = sounds_checked(dialog, id);
    // Only checking a box clears the other one; unchecking leaves it alone, so both can be off.
    if (on)
        sounds_check(dialog, other, 0);
    option_set(OPT_BEEP_BUILTIN_SOUND, sounds_checked(dialog, SOUNDS_BUILTIN));
    option_set(OPT_BEEP_PC_SPEAKER, sounds_checked(dialog, SOUNDS_SPEAKER));
}

void sounds_show_folder(HWND dialog)
{
    const int kind = options_sound_folder_kind;
    // With nothing selected the combo box gives -1, which shows an empty path.
    const bool valid = kind >= 0 && kind < OPTIONS_SOUND_FOLDERS;
    dlg_show_path(dialog, REQUESTS_FOLDER, valid ? options_sound_working.folders[kind] : "");
}

void sounds_pick_folder(HWND dialog)
{
    const int kind = options_sound_folder_kind;
    if (kind < 0 || kind >= OPTIONS_SOUND_FOLDERS) {
        sound_error_beep(0);
        return;
    }
    char folder[BUF_PATH];
    buf_copy(folder, options_sound_working.folders[kind][0] ? options_sound_working.folders[kind] : settings_folder);
    path_make_absolute(folder);
    buf_copy(dlg_file_folder, folder);
    dlg_file_name[0] = 0;
    char title[BUF_LINE];
    if (!dlg_choose_file(dialog, 0, res_string(5102, title), nullptr, 0) || !dlg_file_folder[0])
        return;
    buf_copy(options_sound_working.folders[kind], BUF_PATH, dlg_file_folder);
    sounds_show_folder(dialog);
}

std::string sounds_drop_box_text(HWND dialog)
{
    HWND box = GetDlgItem(dialog, DROP_RULES);
    const int length = GetWindowTextLengthA(box);
    std::string text((size_t)length + 1, '\0');
    GetWindowTextA(box, &text[0], length + 1);
    // GetWindowTextLengthA() may report more than the text really has, so the string is cut at the
    // terminator that was written.
    text.resize(strlen(text.c_str()));
    return text;
}

// The box into the list being edited; a list other than the two gives the error signal.
void sounds_drop_store(HWND dialog)
{
    if (!options_drop_store(options_drop_radio, sounds_drop_box_text(dialog).c_str()))
        sound_error_beep(0);
}

void sounds_drop_show(HWND dialog, int radio)
{
    // -1 leaves the working list as loaded: at opening the box does not hold the rules yet, and
    // storing an empty box would replace them with the defaults.
    if (radio != -1) {
        // The old radio must still be set while the box is stored, or its text would land in the
        // other list.
        sounds_drop_store(dialog);
        options_drop_radio = radio;
    }
    CheckRadioButton(dialog, OPTIONS_DROP_PLAIN, OPTIONS_DROP_SHIFT, options_drop_radio);
    HWND box = GetDlgItem(dialog, DROP_RULES);
    SetWindowTextA(box, "");
    TextLine **list = options_drop_list(options_drop_radio);
    std::string text;
    options_drop_rules_text(list ? *list : nullptr, text);
    // The text goes in as pieces of at most TEXTLINE_MAX characters, each added after the last.
    // With a limit of 4150, 10000 characters go in as 4150, 4150 and 1700.
    for (size_t at = 0; at < text.size(); at += TEXTLINE_MAX) {
        const std::string piece = text.substr(at, TEXTLINE_MAX);
        SendMessageA(box, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
        SendMessageA(box, EM_REPLACESEL, FALSE, (LPARAM)piece.c_str());
    }
    SetFocus(box);
    // The insertions leave the caret at the end, so it is put back at the start and the first rule
    // scrolled into view.
    SendMessageA(box, EM_SETSEL, 0, 0);
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
}

template <size_t N> void sounds_show_switches(HWND dialog, const OptionsPageSwitch (&switches)[N])
{
    for (const OptionsPageSwitch &s : switches)
        sounds_check(dialog, s.id, option_get(s.key));
}

template <size_t N> void sounds_store_switches(HWND dialog, const OptionsPageSwitch (&switches)[N])
{
    for (const OptionsPageSwitch &s : switches)
        option_set(s.key, sounds_checked(dialog, s.id));
}

void sounds_pages_init(HWND dialog)
{
    OptionsSoundWorking &w = options_sound_working;
    // Still 1 after an earlier opening, so it is cleared before the boxes are filled.
    sounds_ready = 0;
    options_sound_working_load();
    // Sounds
    if (option_get(OPT_BEEP_BUILTIN_SOUND) && option_get(OPT_BEEP_PC_SPEAKER))
        option_set(OPT_BEEP_PC_SPEAKER, 0);
    // Recorded after the case of both beep kinds being on has been reduced to the built-in sound,
    // so Cancel puts back a pair the page can show.
    w.beep_count = option_get(OPT_EVENT_BEEP_COUNT);
    w.beep_delay = option_get(OPT_EVENT_BEEP_DELAY);
    w.beep_builtin = option_get(OPT_BEEP_BUILTIN_SOUND);
    w.beep_speaker = option_get(OPT_BEEP_PC_SPEAKER);
    sounds_show_switches(dialog, sounds_page_switches);
    sounds_check(dialog, SOUNDS_BUILTIN, w.beep_builtin);
    sounds_check(dialog, SOUNDS_SPEAKER, w.beep_speaker);
    SendDlgItemMessageA(dialog, SOUNDS_COUNT, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, SOUNDS_DELAY, EM_LIMITTEXT, 5, 0);
    SetDlgItemInt(dialog, SOUNDS_COUNT, (UINT)w.beep_count, TRUE);
    SetDlgItemInt(dialog, SOUNDS_DELAY, (UINT)w.beep_delay, TRUE);
    HWND events = GetDlgItem(dialog, SOUNDS_EVENT);
    SendMessageA(events, CB_RESETCONTENT, 0, 0);
    char text[BUF_LINE];
    for (const OptionsSoundEvent &e : options_sound_events)
        SendMessageA(events, CB_ADDSTRING, 0, (LPARAM)res_string(e.caption_id, text));
    if (options_sound_event_shown < 0 || options_sound_event_shown >= OPTIONS_SOUND_EVENTS)
        options_sound_event_shown = 0;
    SendMessageA(events, CB_SETCURSEL, (WPARAM)options_sound_event_shown, 0);
    dlg_set_button_icon(dialog, SOUNDS_PLAY, 2);
    sounds_select_event(dialog, -1);
    // Requests
    sounds_show_switches(dialog, requests_page_switches);
    HWND kinds = GetDlgItem(dialog, REQUESTS_KIND);
    SendMessageA(kinds, CB_RESETCONTENT, 0, 0);
    for (const char *name : sound_folder_names)
        SendMessageA(kinds, CB_ADDSTRING, 0, (LPARAM)name);
    SendMessageA(kinds, CB_SETCURSEL, (WPARAM)options_sound_folder_kind, 0);
    sounds_show_folder(dialog);
    // Mouse
    for (const auto &c : click_boxes) {
        // This limit holds for typing only and does not shorten text set by the program, so
        // options_apply_mouse_page() cuts the text again.
        SendDlgItemMessageA(dialog, c.id, EM_LIMITTEXT, CLICK_TEXT_MAX, 0);
        SetDlgItemTextA(dialog, c.id, c.command);
    }
    // Drag-drop
    sounds_drop_show(dialog, -1);
    sounds_ready = 1;
}

// Returns 1 for the ids it lists even when the notification is ignored. The plain check boxes and
// the rules box give 0, as nothing has to happen until they are read.
int sounds_pages_command(HWND dialog, int id, int code)
{
    switch (id) {
    case SOUNDS_EVENT:
        if (code == CBN_SELCHANGE)
            sounds_event_changed(dialog);
        return 1;
    case SOUNDS_CHOICE:
        if (code == BN_CLICKED)
            sounds_cycle_choice(dialog);
        return 1;
    case SOUNDS_PLAY:
        if (code == BN_CLICKED)
            sounds_play(dialog);
        return 1;
    case SOUNDS_COUNT:
    case SOUNDS_DELAY:
        if (code == EN_CHANGE)
            sounds_live_count_delay(dialog, id);
        return 1;
    case SOUNDS_BUILTIN:
    case SOUNDS_SPEAKER:
        if (code == BN_CLICKED)
            sounds_live_beep_kind(dialog, id);
        return 1;
    case REQUESTS_KIND:
        if (code == CBN_SELCHANGE || code == CBN_DBLCLK) {
            options_sound_folder_kind = (int)SendDlgItemMessageA(dialog, REQUESTS_KIND, CB_GETCURSEL, 0, 0);
            sounds_show_folder(dialog);
        }
        return 1;
    case REQUESTS_FOLDER:
        if (code == BN_CLICKED)
            sounds_pick_folder(dialog);
        return 1;
    case OPTIONS_DROP_PLAIN:
    case OPTIONS_DROP_SHIFT:
        if (code == BN_CLICKED && id != options_drop_radio)
            sounds_drop_show(dialog, id);
        return 1;
    }
    return 0;
}

}  // namespace

void options_init_irc_sound_pages(HWND dialog)
{
    options_irc_pages_init(dialog);
    sounds_pages_init(dialog);
}

// The IRC pages are asked first, and an id they take does not reach the Sounds pages.
int options_irc_sound_command(HWND dialog, int id, int code)
{
    return options_irc_pages_command(dialog, id, code) || sounds_pages_command(dialog, id, code);
}

void options_apply_mouse_page(HWND dialog)
{
    for (const auto &c : click_boxes) {
        // Emptied first so that a failed read does not leave the old command in place.
        c.command[0] = 0;
        GetDlgItemTextA(dialog, c.id, c.command, CLICK_TEXT_SIZE);
        buf_truncate(c.command, CLICK_TEXT_SIZE, CLICK_TEXT_MAX);
    }
    clicks_save_all();
}

void options_apply_sound_pages(HWND dialog)
{
    // Sounds
    sounds_store_switches(dialog, sounds_page_switches);
    option_set(OPT_BEEP_BUILTIN_SOUND, sounds_checked(dialog, SOUNDS_BUILTIN));
    option_set(OPT_BEEP_PC_SPEAKER, sounds_checked(dialog, SOUNDS_SPEAKER));
    // Reads the boxes again with the same limits as sounds_live_count_delay(); the ranges have to
    // be kept alike in both places.
    option_set(OPT_EVENT_BEEP_COUNT, options_clamp(sounds_number(dialog, SOUNDS_COUNT), 0, 20));
    option_set(OPT_EVENT_BEEP_DELAY, options_clamp(sounds_number(dialog, SOUNDS_DELAY), 1, 999));
    // An index above 98 stores the event still shown without moving on to another. Without this
    // call its last choice would miss the commit below.
    sounds_select_event(dialog, 99);
    options_sound_commit_kinds();
    event_sounds_save();
    // Drag-drop
    sounds_drop_store(dialog);
    // Has to follow sounds_drop_store(), which first brings rules that are still only in the box
    // into the working list.
    options_drop_commit();
    dragdrop_write_settings();
    // Requests
    sounds_store_switches(dialog, requests_page_switches);
    options_sound_commit_folders();
}

// Puts back the four beep values recorded at opening. The kinds, drop lists and folders in the
// working copies are simply not committed, and the next opening loads them afresh.
void options_cancel_sound_page(HWND dialog)
{
    const OptionsSoundWorking &w = options_sound_working;
    option_set(OPT_EVENT_BEEP_COUNT, w.beep_count);
    option_set(OPT_EVENT_BEEP_DELAY, w.beep_delay);
    option_set(OPT_BEEP_BUILTIN_SOUND, w.beep_builtin);
    option_set(OPT_BEEP_PC_SPEAKER, w.beep_speaker);
    sound_read_settings();
}
