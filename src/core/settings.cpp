/*
 * Reads core's keys of the main settings file into global buffers and lists, puts defaults in
 * place of unusable values, and writes the globals back. Keys go to and from the file named by
 * settings_main_file, so that name and settings_folder must be settled before a loader runs. The
 * folder loaders and settings_save_dirs share the table dir_settings, which keeps the text the
 * file held beside the folder in use. The user lists live in control.ini in the settings folder,
 * and loading them also moves older lists out of the main file.
 */
#include "core/settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/files.h"
#include "core/hooks.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/resstr.h"

char settings_default_port[BUF_NAME] = "6667";
char settings_last_reset[BUF_NAME];
char settings_app_title[BUF_PATH];
char settings_command_char[BUF_NAME] = "/";
char settings_line_separator[BUF_NAME] = "-";
char settings_finger_reply[BUF_LINE];
char settings_quit_message[BUF_LINE];
char settings_timestamp_format[BUF_NAME] = "[HH:nn]";
char settings_logstamp_format[BUF_NAME] = "[HH:nn]";
TextLine *settings_dcc_accept;
TextLine *settings_dcc_ignore;
char settings_servers_file[BUF_PATH];
char settings_urls_file[BUF_PATH];
char settings_addrbk_file[BUF_PATH];
char settings_tray_icon_file[BUF_PATH];
char settings_finger_file[BUF_PATH];
char settings_fserve_home[BUF_PATH];
char settings_fserve_welcome[BUF_PATH];
int settings_warn_fserve = 1;
int settings_warn_dcc = 1;
int settings_warn_link = 1;
int settings_wizard_warning;
int settings_compact_mode;
char settings_dir_send[BUF_PATH];
char settings_dir_logs[BUF_PATH];
char settings_dir_pics[BUF_PATH];
char settings_dir_waves[BUF_PATH];
char settings_dir_midis[BUF_PATH];
char settings_dir_mp3s[BUF_PATH];
char settings_dir_wmas[BUF_PATH];
char settings_dir_oggs[BUF_PATH];
char settings_dir_chans[BUF_PATH];
char settings_version_text[BUF_NAME] = "0.1";
int settings_cmdline_nick;

TextLine *ignore_list;
TextLine *aop_list;
TextLine *avoice_list;
TextLine *protect_list;

// Used when the key is missing or empty, so a list saved empty comes back as these masks.
const char SETTINGS_DEFAULT_ACCEPT[] = "*.jpg,*.gif,*.png,*.bmp,*.txt,*.log,*.wav,*.mid,*.mp3,*.wma,*.ogg,*.zip";
const char SETTINGS_DEFAULT_IGNORE[] =
    "*.exe,*.com,*.bat,*.dll,*.ini,*.qbs,*.vbs,*.js,*.pif,*.scr,*.lnk,*.pl,*.shs,*.htm,*.html,*.wmf";

namespace {

const char *main_file() { return settings_main_file; }

void read_key(const char *section, const char *key, const char *def, char *out, int size)
{
    ini_read(section, key, def, out, size, main_file());
}

template <size_t N> void read_key(const char *section, const char *key, const char *def, char (&out)[N])
{
    read_key(section, key, def, out, (int)N);
}


// Digits only, so a sign or a blank fails, and "0" fails because the sum stays 0. The sum stops
// growing at 100000000000, which keeps a long row of digits from overflowing while the answer
// stays true.
bool is_positive_number(const char *text)
{
    if (!*text)
        return false;
    long long v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        if (v < 100000000000LL)
            v = v * 10 + (*p - '0');
    }
    return v > 0;
}

// Blanks trimmed at both ends, inner runs collapsed to one.
void tidy_blanks(char *text) { text_collapse_char(text, ' '); }

// A folder setting, remembering what the file held so that a folder missing in this run
// does not overwrite the user's setting when the folders are saved.
struct DirSetting {
    const char *key;
    char *folder;            // the folder in use, absolute with a trailing '\'
    char stored[BUF_PATH];   // the text the file held
    char fallback[BUF_PATH]; // the folder taken instead of a stored one that is missing
};

// The first DIR_SAVED rows are the ones settings_save_dirs writes, so chans has to stay last; a
// new saved folder goes before it, with DIR_SAVED raised.
DirSetting dir_settings[] = {
    {"senddir", settings_dir_send, {}, {}}, {"logdir", settings_dir_logs, {}, {}},
    {"pics", settings_dir_pics, {}, {}},    {"waves", settings_dir_waves, {}, {}},
    {"midis", settings_dir_midis, {}, {}},  {"mp3s", settings_dir_mp3s, {}, {}},
    {"wmas", settings_dir_wmas, {}, {}},    {"oggs", settings_dir_oggs, {}, {}},
    {"chans", settings_dir_chans, {}, {}},
};
constexpr int DIR_SAVED = 8;  // chans is read only

DirSetting *dir_setting(const char *key)
{
    for (DirSetting &d : dir_settings)
        if (std::strcmp(d.key, key) == 0)
            return &d;
    return nullptr;
}

// Records that the folder in use stands in for a stored one, so the folder must be set before this
// runs. An empty fallback tells settings_save_dirs that nothing was replaced.
void note_fallback(DirSetting *d)
{
    if (d->stored[0])
        buf_copy(d->fallback, d->folder);
    else
        buf_clear(d->fallback);
}

// senddir and pics: settings_resolve_folder.
void load_plain_folder(const char *key)
{
    DirSetting *d = dir_setting(key);
    read_key("dirs", key, "", d->stored);
    char path[BUF_PATH];
    buf_copy(path, d->stored);
    settings_resolve_folder(path);
    buf_copy(d->folder, BUF_PATH, path);
    char check[BUF_PATH];
    // Rebuilds the stored text the way settings_resolve_folder would have left it. With "D:\pics"
    // stored and missing, check is "D:\pics\" while path is the settings folder, and the
    // difference shows that a replacement was taken.
    buf_copy(check, d->stored);
    settings_make_absolute(check);
    path_add_trailing_slash(check);
    if (d->stored[0] && !text_equal_nocase(check, path))
        note_fallback(d);
}

// logdir, waves and the rest: a stored folder made absolute, else the named folder inside
// the settings folder, created. first_choice stands in for an empty stored value.
void load_default_folder(const char *key, const char *default_name, const char *first_choice)
{
    DirSetting *d = dir_setting(key);
    read_key("dirs", key, "", d->stored);
    char path[BUF_PATH];
    // An empty stored value takes first_choice, which is not the file's text; from_file keeps the
    // two apart so that only a stored folder is remembered.
    buf_copy(path, d->stored[0] ? d->stored : (first_choice ? first_choice : ""));
    bool from_file = d->stored[0] != 0;
    if (path[0]) {
        settings_make_absolute(path);
        path_add_trailing_slash(path);
    }
    // Nothing usable was stored or offered: "logs" becomes the settings folder plus "logs\".
    if (!path[0] || !file_exists(path, FILE_EXISTS_FOLDER)) {
        std::snprintf(path, sizeof path, "%s%s", settings_folder, default_name);
        path_add_trailing_slash(path);
        dir_create(path);
        buf_copy(d->folder, BUF_PATH, path);
        if (from_file)
            note_fallback(d);
        return;
    }
    buf_copy(d->folder, BUF_PATH, path);
}

void free_and_tokenize(TextLine **list, const char *text)
{
    list_free(list);
    char work[BUF_LINE];
    buf_copy(work, text);
    *list = script_tokenize(work, ',');
}

// The length is looked at after each append: the entry that brings the text to 1024 characters or
// more is the last one taken.
void join_list(const TextLine *list, char (&out)[BUF_LINE])
{
    buf_clear(out);
    for (const TextLine *n = list; n; n = n->next) {
        if (out[0])
            buf_append(out, ",");
        buf_append(out, n->text);
        if (std::strlen(out) >= 1024)
            break;
    }
}

// path_make_relative changes its argument and returns a pointer into it, so it works on a copy and
// the setting keeps its absolute form. With the settings folder "C:\Q\", "C:\Q\logs\" is written
// as "logs\" and the settings folder itself as empty text.
void write_relative(const char *section, const char *key, const char *path)
{
    char copy[BUF_PATH];
    buf_copy(copy, path);
    ini_write(section, key, path_make_relative(copy), main_file());
}

}  // namespace

void settings_take_old_default_port(int port)
{
    std::snprintf(settings_default_port, sizeof settings_default_port, "%d", port);
    if (!is_positive_number(settings_default_port))
        buf_copy(settings_default_port, "6667");
}

// -------------------------------------------------------------------------------------------
// Loading

// Each reads core's own keys; the program's start-up calls them at their places among the
// features' loaders.

void settings_load_texts()
{
    char text[BUF_LINE];
    read_key("text", "defport", "6667", settings_default_port);
    // The default passed to the read covers a missing key; this covers text such as "abc" or "0".
    if (!is_positive_number(settings_default_port))
        buf_copy(settings_default_port, "6667");
    read_key("text", "lastreset", "", settings_last_reset);
    read_key("text", "aptitle", "", settings_app_title);
    read_key("text", "commandchar", "/", settings_command_char);
    if (!settings_command_char[0])
        buf_copy(settings_command_char, "/");
    read_key("text", "accept", "", text);
    free_and_tokenize(&settings_dcc_accept, text[0] ? text : SETTINGS_DEFAULT_ACCEPT);
    read_key("text", "ignore", "", text);
    free_and_tokenize(&settings_dcc_ignore, text[0] ? text : SETTINGS_DEFAULT_IGNORE);
    read_key("text", "linesep", "-", settings_line_separator);
    if (text_equal_nocase(settings_line_separator, "none"))
        buf_clear(settings_line_separator);
    else if (text_equal_nocase(settings_line_separator, "space"))
        buf_copy(settings_line_separator, " ");
    read_key("text", "finger", "", settings_finger_reply);
    read_key("text", "quit", "", settings_quit_message);
    // The time stamp is settled before the log stamp, which falls back to it. Blanks are tidied
    // before the empty test, so a format of blanks alone counts as empty.
    read_key("text", "timestamp", "", settings_timestamp_format);
    tidy_blanks(settings_timestamp_format);
    if (!settings_timestamp_format[0])
        buf_copy(settings_timestamp_format, "[HH:nn]");
    read_key("text", "logstamp", "", settings_logstamp_format);
    tidy_blanks(settings_logstamp_format);
    if (!settings_logstamp_format[0])
        buf_copy(settings_logstamp_format, settings_timestamp_format);
}

// [fileserver] warning moved to [warn] fserve.
void settings_load_warnings()
{
    char text[BUF_LINE];
    read_key("fileserver", "homedir", "", settings_fserve_home);
    // An unset folder stays empty; made absolute, it would no longer read as unset.
    if (settings_fserve_home[0]) {
        settings_make_absolute(settings_fserve_home);
        path_add_trailing_slash(settings_fserve_home);
    }
    read_key("fileserver", "welcome", "", settings_fserve_welcome);
    if (settings_fserve_welcome[0])
        settings_make_absolute(settings_fserve_welcome);
    read_key("fileserver", "warning", "", text);
    if (text[0]) {
        // Only "off" switches a warning off; other text means on.
        settings_warn_fserve = text_equal_nocase(text, "off") ? 0 : 1;
        // The old key goes only after the new one was taken, so a failed write leaves the choice
        // where the next start finds it. An old warning=off becomes [warn] fserve=off, and later
        // starts take the else branch.
        if (ini_write("warn", "fserve", settings_warn_fserve ? "on" : "off", main_file()))
            ini_write("fileserver", "warning", nullptr, main_file());
    } else {
        read_key("warn", "fserve", "", text);
        settings_warn_fserve = text_equal_nocase(text, "off") ? 0 : 1;
    }
    read_key("warn", "dcc", "", text);
    settings_warn_dcc = text_equal_nocase(text, "off") ? 0 : 1;
    read_key("wizard", "warning", "", text);
    settings_wizard_warning = std::atoi(text);
}

// Written back at once.
void settings_load_folders()
{
    // note_fallback runs only when a folder was replaced, so a second load would otherwise keep
    // the fallback of the first.
    for (DirSetting &d : dir_settings) {
        buf_clear(d.stored);
        buf_clear(d.fallback);
    }
    load_plain_folder("senddir");
    load_plain_folder("pics");
    load_default_folder("logdir", "logs", nullptr);
    // waves comes before the four media folders below, which take settings_dir_waves when their
    // own key is empty: with waves in "S:\snd\", an empty midis loads as "S:\snd\" too.
    load_default_folder("waves", "sounds", nullptr);
    load_default_folder("midis", "sounds", settings_dir_waves);
    load_default_folder("mp3s", "sounds", settings_dir_waves);
    load_default_folder("wmas", "sounds", settings_dir_waves);
    load_default_folder("oggs", "sounds", settings_dir_waves);
    load_default_folder("chans", "channels", nullptr);
    settings_save_dirs();
}

// The old link section goes.
void settings_load_link_warning()
{
    char text[BUF_LINE];
    read_key("warn", "link", "", text);
    settings_warn_link = text_equal_nocase(text, "off") ? 0 : 1;
    // A null key drops the whole section, not just exe.
    read_key("quiblink", "exe", "", text);
    if (text[0])
        ini_write("quiblink", nullptr, nullptr, main_file());
}

void settings_load_window_mode()
{
    char text[BUF_LINE];
    read_key("mode", "state", "normal", text);
    settings_compact_mode = text_equal_nocase(text, "compact") ? 1 : 0;
    if (settings_compact_mode) {
        option_set(OPT_TREEBAR_SIDE, 1);
        option_set(OPT_TREEBAR_SHOWN, 1);
    }
}

// The version text of the running program.
void settings_load_version()
{
    char text[BUF_LINE];
    read_key("about", "version", "", text);
    if (std::strcmp(text, settings_version_text) != 0)
        ini_write("about", "version", settings_version_text, main_file());
}

// -------------------------------------------------------------------------------------------
// Saving

int settings_save_dirs()
{
    for (int i = 0; i < DIR_SAVED; i++) {
        DirSetting &d = dir_settings[i];
        // A stored folder that is missing in this run keeps its text until the user
        // chooses another one.
        if (d.fallback[0] && text_equal_nocase(d.fallback, d.folder)) {
            // With "D:\logs" stored but missing, folder and fallback both hold "C:\Q\logs\" and
            // "D:\logs" is written back untouched. Once the user picks "E:\logs\" the two differ
            // and the new folder is written.
            ini_write("dirs", d.key, d.stored, main_file());
            continue;
        }
        // Works on the setting itself: a folder that has gone since loading is replaced in the
        // global as well as in the file.
        settings_resolve_folder(d.folder);
        write_relative("dirs", d.key, d.folder);
    }
    return ini_flush(main_file());
}

int settings_save_text()
{
    const char *file = main_file();
    char text[BUF_LINE];
    ini_write("text", "defport", settings_default_port, file);
    ini_write("text", "lastreset", settings_last_reset, file);
    ini_write("text", "aptitle", settings_app_title, file);
    ini_write("text", "commandchar", settings_command_char, file);
    // The reverse of loading: empty text and a single blank go out as words, so that they come
    // back as they were.
    const char *sep = settings_line_separator;
    if (!sep[0])
        sep = "none";
    else if (std::strcmp(sep, " ") == 0)
        sep = "space";
    ini_write("text", "linesep", sep, file);
    ini_write("text", "finger", settings_finger_reply, file);
    ini_write("text", "quit", settings_quit_message, file);
    ini_write("text", "timestamp", settings_timestamp_format, file);
    ini_write("text", "logstamp", settings_logstamp_format, file);
    join_list(settings_dcc_accept, text);
    ini_write("text", "accept", text, file);
    join_list(settings_dcc_ignore, text);
    ini_write("text", "ignore", text, file);
    write_relative("files", "servers", settings_servers_file);
    write_relative("files", "trayicon", settings_tray_icon_file);
    write_relative("files", "finger", settings_finger_file);
    write_relative("files", "urls", settings_urls_file);
    write_relative("files", "addrbk", settings_addrbk_file);
    return ini_flush(file);
}

// -------------------------------------------------------------------------------------------
// control.ini

namespace {

struct ControlList {
    int flag;
    const char *old_section;  // where older versions kept the list in the main file
    const char *header;
    TextLine **list;
};

// The flags are separate bits whose sum, 15, stands for all lists in control_ini_save; a new row
// needs that number changed too.
const ControlList control_lists[] = {
    {1, "ignore", "[ignore]", &ignore_list},
    {2, "autoop", "[op]", &aop_list},
    {4, "voice", "[voice]", &avoice_list},
    {8, "protect", "[protect]", &protect_list},
};

void control_file(char (&out)[BUF_PATH]) { std::snprintf(out, sizeof out, "%scontrol.ini", settings_folder); }

}  // namespace

void control_ini_load()
{
    char control[BUF_PATH];
    control_file(control);
    for (const ControlList &c : control_lists) {
        list_free(c.list);
        TextLine *old = nullptr;
        old = ini_read_numbered_list(c.old_section, "n", &old, main_file(), 0);
        // An old list wins over what control.ini holds. If it cannot be written there, it is still
        // used in this run and its section stays for the next start to move. The list belongs to
        // the global either way.
        if (old) {
            // The old section leaves the main file only once control.ini holds the list.
            if (ini_file_write_section(control, c.header, old))
                ini_write(c.old_section, nullptr, nullptr, main_file());
            *c.list = old;
        } else {
            *c.list = ini_file_read_section(control, c.header, 0, 0);
        }
    }
    ini_flush(main_file());
}

int control_ini_save(int flags)
{
    if (flags == 0)
        flags = 15;
    char control[BUF_PATH];
    control_file(control);
    const char *headers[std::size(control_lists)];
    TextLine *lists[std::size(control_lists)];
    int count = 0;
    for (const ControlList &c : control_lists)
        if (flags & c.flag) {
            headers[count] = c.header;
            lists[count++] = *c.list;
        }
    // Flags without a known bit, 16 for instance, choose nothing and count as success with the
    // file untouched.
    const int ok = count == 0 || ini_file_write_sections(control, headers, lists, count);
    if (!ok)
        core_hooks.write_failed(control);
    return ok;
}
