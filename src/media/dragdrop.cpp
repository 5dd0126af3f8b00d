// The rules for dropped files: read and written with the main settings, matched by file name,
// and run once per file. The drop target and the pointer's position are dragdrop_win.cpp's.
#include "media/dragdrop.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/services.h"

// Turns dropped file paths into script commands. Two lists of "mask:command" lines, one plain and
// one for Shift, are filled by dragdrop_read_settings and searched by dragdrop_find_rule;
// dragdrop_run_files then builds the arguments and passes command and arguments to the seam. Both
// lists are globals that start null, and a search in a null list finds nothing, so the settings
// have to be read before a drop can run a rule.
TextLine *dragdrop_rules = nullptr;
TextLine *dragdrop_shift_rules = nullptr;

static int dragdrop_run_script(HWND window, const char *command, const char *args, ServerConnection *conn)
{
    return script_run_command(window, command, args, 1, nullptr, nullptr, conn);
}

DragDropSeam dragdrop_seam = {dragdrop_run_script};

void dragdrop_read_settings()
{
    dragdrop_rules = ini_read_numbered_list("dragdrop", "n", &dragdrop_rules, settings_main_file, 0);
    dragdrop_shift_rules = ini_read_numbered_list("dragdrop", "s", &dragdrop_shift_rules, settings_main_file, 0);
    // The two lists fall back to their defaults separately. The *.wav rule has to stand before
    // *.*, because the first match wins and *.* would take sound files too.
    if (!dragdrop_rules) {
        dragdrop_rules = list_append(nullptr, "*.wav:/sound $1 $2-", 0);
        if (dragdrop_rules)
            list_append(dragdrop_rules, "*.*:/dcc send $1 $2-", 0);
    }
    if (!dragdrop_shift_rules)
        dragdrop_shift_rules = list_append(nullptr, "*.*:/dcc send $1 $2-", 0);
}

// Defaults put in by dragdrop_read_settings are in the same lists, so they are written out like
// rules read from the settings.
void dragdrop_write_settings()
{
    ini_write_numbered_list(dragdrop_rules, "dragdrop", "n", 0, settings_main_file);
    ini_write_numbered_list(dragdrop_shift_rules, "dragdrop", "s", 0, settings_main_file);
}

// For C:\a\b.wav the name is b.wav; the rule "*.wav:/sound $1 $2-" splits at its first colon into
// the mask *.wav and the command /sound $1 $2-. Later colons stay in the command, so a mask cannot
// contain one.
int dragdrop_find_rule(const char *path, char *command, size_t size, int shift)
{
    if (size)
        command[0] = 0;
    if (!path)
        return 0;
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    for (TextLine *r = shift ? dragdrop_shift_rules : dragdrop_rules; r; r = r->next) {
        const char *colon = r->text ? strchr(r->text, ':') : nullptr;
        if (!colon || colon == r->text)
            continue;
        const char *run = colon + 1;
        while (*run == ' ')
            run++;
        if (!*run)
            continue;
        char mask[BUF_LINE];
        snprintf(mask, sizeof mask, "%.*s", (int)(colon - r->text), r->text);
        if (!text_match_wild(mask, name, 0))
            continue;
        snprintf(command, size, "%s", run);
        return 1;
    }
    return 0;
}

unsigned dragdrop_effect(unsigned keys, unsigned allowed)
{
    const unsigned copy = 1, move = 2;  // DROPEFFECT_COPY, DROPEFFECT_MOVE
    // A key whose effect the source does not allow falls through: Shift with copy alone allowed
    // (keys 4, allowed 1) gives 1, copy. Ctrl with Shift counts as Ctrl while copy is allowed.
    if ((keys & 0x0008) && (allowed & copy))  // MK_CONTROL
        return copy;
    if (!(keys & 0x0008) && (keys & 0x0004) && (allowed & move))  // MK_SHIFT
        return move;
    if (allowed & move)
        return move;
    return allowed & copy;
}

int dragdrop_run_files(HWND window, ServerConnection *conn, const char *target, const char *const *paths,
                       int count, int shift)
{
    if (!target || !*target) {
        sound_error_beep(0);
        return 0;
    }
    int ran = 0;
    char command[BUF_LINE], args[BUF_LINE];
    // Each rule runs script that may close the connection; one made anew at its address is
    // not it.
    const int conn_id = conn ? conn->id : 0;
    for (int i = 0; i < count; i++) {
        if (!paths[i] || !dragdrop_find_rule(paths[i], command, sizeof command, shift))
            continue;
        // The first run uses the connection as the caller passed it; the check matters only once a
        // rule has run.
        if (ran && conn && conn_posted((WPARAM)conn_id, (LPARAM)conn) != conn)
            break;
        // A path with blanks stays one word for $2.
        snprintf(args, sizeof args, strchr(paths[i], ' ') ? "%s \"%s\"" : "%s %s", target, paths[i]);
        // Counted before the run, so a run that answers 0 and ends the loop is still in the
        // result.
        ran++;
        if (!dragdrop_seam.run(window, command, args, conn))
            break;
    }
    if (!ran)
        sound_error_beep(0);
    return ran;
}
