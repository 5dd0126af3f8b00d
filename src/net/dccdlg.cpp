// What the DCC prompts decide, apart from their windows: the recent nicks an OK leaves, the
// target a file offer starts with and what an accepted text makes of the get, what the
// existing-file question shows, and the warning switches they store.
#include "net/dccdlg.h"

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccrules.h"

// Turns what a DCC prompt holds or gets back into stored state, leaving the windows to the dialog
// functions behind the replaceable pointers. For a file offer, a receive rule looked up by file
// name gives the folder, dcc_get_dialog_target builds the starting path from it, and
// dcc_get_dialog_accept takes the edited text apart again and writes file and folder into the get.
// Both use the same helpers for the trailing backslash and the per-sender folder, so they agree on
// the path. The nick list and the warning switches go to the settings as soon as they are
// committed.
DccGet *dcc_get_asking = nullptr;
int (*dcc_get_accept_dialog_fn)(HWND owner, DccGet *get, int *minimised) = dcc_get_accept_dialog;
int (*dcc_get_exists_dialog_fn)(HWND owner, DccGet *get, char *target, double *resume) = dcc_get_exists_dialog;
int (*dcc_get_warning_dialog_fn)(HWND owner) = dcc_get_warning_dialog;
int (*dcc_fserve_warning_fn)(HWND window, const char *nick, const char *folder) = dcc_fserve_warning;
int dcc_get_dialog_minimised = 0;

// ---- Recent DCC nicks --------------------------------------------------------------------------

int dcc_nick_dialog_commit(TextLine *entries, const char *edit, char *nick)
{
    const char *t = edit ? edit : "";
    while (*t == ' ')
        t++;
    buf_copy(nick, BUF_NAME, t);
    text_trim_right_char(nick, ' ');
    // Takes ownership of entries, so the caller must not free it or pass the current dcc_nicks
    // list. The swap comes before the put-front because that works on the global list. A blank
    // nick still replaces and saves the list; only the result is 0.
    list_free(&dcc_nicks);
    dcc_nicks = entries;
    dcc_nick_history_put_front(nick);
    dcc_nick_history_save();
    ini_flush(settings_main_file);
    return nick[0] != 0;
}

// ---- File offer ------------------------------------------------------------------------------

// A folder from the drive or the network root on.
static int dccdlg_is_absolute(const char *path)
{
    // A drive without a separator, such as "C:" or "C:dl", does not count, since it depends on the
    // drive's current folder.
    return (path[0] && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (path[0] == '\\' && path[1] == '\\');
}

static void dccdlg_add_slash(char *folder)
{
    size_t n = strlen(folder);
    // An empty folder stays empty: a lone backslash would turn "no folder" into the root of the
    // drive.
    if (n && folder[n - 1] != '\\' && folder[n - 1] != '/' && n + 1 < BUF_PATH) {
        folder[n] = '\\';
        folder[n + 1] = 0;
    }
}

// The receive rule's folder for the name (with a trailing backslash) and whether it wants a
// folder per sender.
static int dccdlg_rule_folder(const char *name, char *out)
{
    char folder[BUF_LINE];
    int options = 0;
    dcc_rule_lookup(name, folder, 0, &options);
    buf_copy(out, BUF_PATH, folder);
    dccdlg_add_slash(out);
    return options != 0;
}
// The sender's nick as a folder name: 0 when nothing usable is left.
static int dccdlg_nick_folder(const DccGet *get, char *out)
{
    buf_copy(out, BUF_NAME, get->nick);
    return dcc_server_clean_nick(out);
}

void dcc_get_dialog_who(const DccGet *get, char *out, int size)
{
    snprintf(out, size, "%s (%s)", get->nick, get->address[0] ? get->address : get->peer_address);
}

void dcc_get_dialog_size_text(double size, char *out)
{
    num_format_bytes(size, out, 1, 1, 0, 1, 1);
}

void dcc_get_dialog_target(const DccGet *get, char *out)
{
    char folder[BUF_PATH];
    if (get->folder_chosen && get->folder[0]) {
        buf_copy(folder, get->folder);
        dccdlg_add_slash(folder);
    } else {
        int per_nick = dccdlg_rule_folder(get->file, folder);
        char nick[BUF_NAME];
        // With rule folder "D:\in", sender Bob and file a.zip, the target becomes
        // "D:\in\Bob\a.zip", provided the cleaner leaves the nick as it is.
        if (per_nick && folder[0] && dccdlg_nick_folder(get, nick)) {
            buf_append(folder, nick);
            buf_append(folder, "\\");
        }
    }
    snprintf(out, BUF_PATH, "%s%s", folder, get->file);
}

TextLine *dcc_get_dialog_folders()
{
    TextLine *list = nullptr;
    char folder[BUF_PATH];
    for (int i = 0; dcc_rule_get_field(i, 1, folder); i++) {
        dccdlg_add_slash(folder);
        // The slash is added first so that "C:" passes as "C:\", and so that "D:\in" and "D:\in\"
        // count as duplicates below.
        if (!dccdlg_is_absolute(folder) || !file_exists(folder, 2))
            continue;
        int seen = 0;
        for (TextLine *l = list; l && !seen; l = l->next)
            seen = text_equal_nocase(l->text, folder);
        if (!seen)
            if (TextLine *h = list_append(list, folder, 0))
                list = h;
    }
    return list;
}

void dcc_get_dialog_pick_folder(const char *text, const char *folder, char *out)
{
    const char *slash = strrchr(text, '\\');
    const char *name = slash ? slash + 1 : text;
    char with_slash[BUF_PATH];
    buf_copy(with_slash, folder);
    dccdlg_add_slash(with_slash);
    snprintf(out, BUF_PATH, "%s%s", with_slash, name);
}

// Returns 0 with the get unchanged when the text is too long, has no file name or leads to no
// existing absolute folder; its fields are written only after every check.
int dcc_get_dialog_accept(DccGet *get, const char *text)
{
    // A text cut to fit would name another file.
    if (strlen(text) >= BUF_PATH)
        return 0;
    char path[BUF_PATH];
    buf_copy(path, text);
    text_trim_left_char(path, ' ');
    text_trim_right_char(path, ' ');
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    const char *slash = strrchr(path, '\\');
    const char *colon = strchr(path, ':');
    // "C:\dl\a.txt" gives the name a.txt and the folder "C:\dl\". "C:a.txt" gives a.txt and "C:",
    // which the absolute test below refuses.
    const char *name = slash ? slash + 1 : colon ? colon + 1 : path;
    if (!*name)
        return 0;
    char folder[BUF_PATH];
    // The rule is looked up by the name as typed, so renaming the file can select another rule
    // than the offered name did.
    int per_nick = dccdlg_rule_folder(name, folder);
    char nick[BUF_NAME];
    if (name == path && per_nick && folder[0] && dccdlg_nick_folder(get, nick)) {
        buf_append(folder, nick);
        buf_append(folder, "\\");
    }
    // A typed folder replaces the rule's folder, and the copied part keeps its trailing separator.
    if (name != path) {
        size_t n = (size_t)(name - path);
        if (n >= sizeof folder)
            return 0;
        memcpy(folder, path, n);
        folder[n] = 0;
    }
    // Must come before the existence test, or the first file from a new sender would be refused
    // for want of its folder.
    if (per_nick)
        dir_create(folder);
    if (!dccdlg_is_absolute(folder) || !file_exists(folder, 2))
        return 0;
    buf_copy(get->file, name);
    buf_copy(get->folder, folder);
    // Makes dcc_get_dialog_target use the stored folder from now on instead of working it out from
    // the rule again.
    if (per_nick)
        get->folder_chosen = 1;
    return 1;
}

// ---- Existing file ---------------------------------------------------------------------------

int dcc_get_exists_view(const DccGet *get, const char *target, DccExistsView *view)
{
    memset(view, 0, sizeof *view);
    dcc_get_dialog_who(get, view->who, sizeof view->who);
    const char *slash = strrchr(target, '\\');
    buf_copy(view->name, slash && slash[1] ? slash + 1 : target);
    // What a resume would continue: a cut overwrite's partial file, else the file itself.
    char resume_file[BUF_PATH];
    dcc_get_resume_file(target, resume_file);
    uint64_t size = 0;
    // When the size can't be read, the view still has who and name, shows a resource text as its
    // size, and keeps readable at 0.
    if (!fsys_size64(resume_file, &size)) {
        res_string(1903, view->size);
        return 0;
    }
    view->existing = (double)size;
    dcc_get_dialog_size_text(view->existing, view->size);
    // A negative offered size adds no "(of ...)" part.
    if (get->size >= 0) {
        char offered[64], of[BUF_LINE];
        dcc_get_dialog_size_text(get->size, offered);
        snprintf(of, sizeof of, " (of %s)", offered);
        buf_append(view->size, of);
    }
    view->readable = 1;
    return 1;
}

int dcc_get_exists_resumes_by_itself()
{
    return option_get(OPT_DCC_SEND_REQUESTS) == 1 && option_get(OPT_DCC_GET_TARGET_SWITCH) == 1;
}

// ---- Warnings --------------------------------------------------------------------------------

int dcc_warn_store(const char *key, int on)
{
    if (!strcmp(key, "fserve"))
        settings_warn_fserve = on ? 1 : 0;
    else if (!strcmp(key, "dcc"))
        settings_warn_dcc = on ? 1 : 0;
    else
        return 0;
    // The switch in memory is already changed here, even if the write fails; an unknown key has
    // returned 0 before touching anything.
    return ini_write("warn", key, on ? "on" : "off", settings_main_file) && ini_flush(settings_main_file);
}

int dcc_filetype_warning_store(int on)
{
    option_set(OPT_DCC_TYPE_WARNING, on ? 1 : 0);
    return settings_save_options();
}
