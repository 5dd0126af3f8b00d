// The built-in command names: handler and selector of each, looked up by first letter. The
// handlers of the folders above the interpreter are not named here: those rows are filled at
// start-up, by handler name, through script_register_command.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "display/cnick.h"
#include "media/mixer.h"
#include "media/play.h"
#include "media/sound.h"
#include "script/appearance.h"
#include "script/commands.h"
#include "script/wincmds.h"
#include "script/helpers.h"
#include "script/msgcmds.h"
#include "script/netcmds.h"
#include "script/deskcmds.h"
#include "script/progcmds.h"
#include "net/ports.h"

// Adapter that lets cmd_cnick sit in the table: it takes its window, words, buffers, show value
// and connection as separate arguments, while the rows call everything through a single
// CommandContext pointer. The result is passed back unchanged. The row still carries the name
// "cmd_cnick", so registering or unregistering goes by that name and not by this function's.
int cmd_cnick_entry(CommandContext *cmd)
{
    return cmd_cnick(cmd->window, cmd->words, cmd->buf1, cmd->buf2, cmd->show, cmd->conn);
}

// Each row holds the command name, the handler name, the handler function, a selector and flags.
// Commands sharing a handler can differ by selector: hadd, hinc and hdec all name cmd_hadd, with
// 0, 1 and 2. A null function beside a handler name waits for script_register_command, which is
// why the array is not const. A row without a handler name must carry CMD_EXECUTOR, or
// script_command_unfilled could return null for a row that is still empty. Names must start with a
// lower-case letter, because the lookup lowers only the typed name before using its first letter
// as an index.
static CommandEntry command_entries[] = {
    {"abook", "cmd_uwho", cmd_uwho, 0, 0},
    {"action", "cmd_me", cmd_me, 0, 0},
    {"ajinvite", "cmd_ajinvite", cmd_ajinvite, 0, 0},
    {"alias", "cmd_alias", nullptr, 0, 0},
    {"aline", "cmd_aline", cmd_aline, 0, 0},
    {"ame", "cmd_amsg", cmd_amsg, 3, 0},
    {"amsg", "cmd_amsg", cmd_amsg, 1, 0},
    {"anick", "cmd_nick", cmd_nick, 0, 0},
    {"aop", "cmd_aop", cmd_aop, 0, 0},
    {"auser", "cmd_auser", cmd_auser, 0, 0},
    {"auto", "cmd_aop", cmd_aop, 0, 0},
    {"autojoin", "cmd_autojoin", cmd_autojoin, 0, 0},
    {"avoice", "cmd_avoice", cmd_avoice, 0, 0},
    {"background", "cmd_background", cmd_background, 0, 0},
    {"ban", "cmd_ban", cmd_ban, 0, 0},
    {"bcopy", "cmd_bset", nullptr, 1, 0},
    {"beep", "cmd_beep", cmd_beep, 0, 0},
    {"bindip", "cmd_bindip", cmd_bindip, 0, 0},
    {"bread", "cmd_bread", nullptr, 0, 0},
    {"break", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"breplace", "cmd_breplace", nullptr, 0, 0},
    {"bset", "cmd_bset", nullptr, 0, 0},
    {"btrunc", "cmd_btrunc", nullptr, 0, 0},
    {"bunset", "cmd_bunset", nullptr, 0, 0},
    {"bwrite", "cmd_bwrite", nullptr, 0, 0},
    {"channel", "cmd_channel", cmd_channel, 0, 0},
    {"clear", "cmd_clear", cmd_clear, 0, 0},
    {"clearall", "cmd_clear", cmd_clear, 1, 0},
    {"clearial", "cmd_ial", cmd_ial, 2, 0},
    {"cline", "cmd_aline", cmd_aline, 5, 0},
    {"clipboard", "cmd_clipboard", cmd_clipboard, 0, 0},
    {"close", "cmd_close", cmd_close, 0, 0},
    {"closemsg", "cmd_close", cmd_close, 0, 0},
    {"cnick", "cmd_cnick", cmd_cnick_entry, 0, 0},
    {"color", "cmd_color", cmd_color, 0, 0},
    {"colour", "cmd_color", cmd_color, 0, 0},
    {"comclose", "cmd_comclose", nullptr, 0, 0},
    {"comopen", "cmd_comopen", nullptr, 0, 0},
    {"comreg", "cmd_comreg", nullptr, 0, 0},
    {"continue", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"copy", "cmd_copy", cmd_copy, 0, 0},
    {"creq", "cmd_creq", cmd_creq, 0, 0},
    {"ctcp", "cmd_ctcp", cmd_ctcp, 0, 0},
    {"ctcpreply", "cmd_ctcpreply", cmd_ctcpreply, 0, 0},
    {"ctcps", "cmd_ctcps", cmd_ctcps, 0, 0},
    {"dde", "cmd_dde", nullptr, 0, 0},
    {"ddeserver", "cmd_ddeserver", nullptr, 0, 0},
    {"debug", "cmd_debug", cmd_debug, 0, 0},
    {"dec", "cmd_inc", cmd_inc, 0, 0},
    {"describe", "cmd_describe", cmd_describe, 0, 0},
    {"dialog", "cmd_dialog", nullptr, 0, 0},
    {"did", "cmd_did", nullptr, 0, 0},
    {"didtok", "cmd_did", nullptr, 1, 0},
    {"disable", "cmd_enable", nullptr, 0, 0},
    {"disconnect", "cmd_disconnect", cmd_disconnect, 0, 0},
    {"dlevel", "cmd_dlevel", cmd_dlevel, 0, 0},
    {"dline", "cmd_aline", cmd_aline, 1, 0},
    {"dll", "cmd_dll", nullptr, 0, 0},
    {"dns", "cmd_dns", cmd_dns, 0, 0},
    {"dqwindow", "cmd_dqwindow", cmd_dqwindow, 0, 0},
    {"drawcopy", "cmd_drawcopy", nullptr, 0, 0},
    {"drawdot", "cmd_draw_shape", nullptr, 1, 0},
    {"drawfill", "cmd_draw_shape", nullptr, 4, 0},
    {"drawline", "cmd_draw_shape", nullptr, 2, 0},
    {"drawpic", "cmd_drawpic", nullptr, 0, 0},
    {"drawrect", "cmd_draw_shape", nullptr, 3, 0},
    {"drawreplace", "cmd_draw_shape", nullptr, 5, 0},
    {"drawrot", "cmd_drawrot", nullptr, 0, 0},
    {"drawsave", "cmd_drawsave", nullptr, 0, 0},
    {"drawscroll", "cmd_drawscroll", nullptr, 0, 0},
    {"drawtext", "cmd_drawtext", nullptr, 0, 0},
    {"dcc", "cmd_dcc", cmd_dcc, 0, CMD_PREFIX},
    {"ebeeps", "cmd_ebeeps", cmd_ebeeps, 0, 0},
    {"echo", "cmd_echo", cmd_echo, 0, 0},
    {"editbox", "cmd_editbox", cmd_editbox, 0, 0},
    {"else", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"elseif", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"emailaddr", "cmd_fullname", cmd_fullname, 1, 0},
    {"enable", "cmd_enable", nullptr, 0, 0},
    {"events", "cmd_events", nullptr, 0, 0},
    {"exit", "cmd_exit", cmd_exit, 0, 0},
    {"fclose", "cmd_fclose", nullptr, 0, 0},
    {"filter", "cmd_filter", nullptr, 0, 0},
    {"findtext", "cmd_findtext", cmd_findtext, 0, 0},
    {"finger", "cmd_finger", cmd_finger, 0, 0},
    {"firewall", "cmd_firewall", cmd_firewall, 0, 0},
    {"flash", "cmd_flash", cmd_flash, 0, 0},
    {"flist", "cmd_flist", nullptr, 0, 0},
    {"flood", "cmd_flood", cmd_flood, 0, 0},
    {"flush", "cmd_flush", cmd_flush, 0, 0},
    {"flushini", "cmd_flushini", cmd_flushini, 0, 0},
    {"font", "cmd_font", cmd_font_entry, 0, 0},
    {"fopen", "cmd_fopen", nullptr, 0, 0},
    {"fseek", "cmd_fseek", nullptr, 0, 0},
    {"fsend", "cmd_fsend", cmd_fsend, 0, 0},
    {"fserve", "cmd_fserve", cmd_fserve, 0, 0},
    {"fullname", "cmd_fullname", cmd_fullname, 0, 0},
    {"fwrite", "cmd_fwrite", nullptr, 0, 0},
    {"ghide", "cmd_agent", cmd_agent, 4, 0},
    {"gload", "cmd_agent", cmd_agent, 1, 0},
    {"gmove", "cmd_agent", cmd_agent, 5, 0},
    {"gopts", "cmd_agent", cmd_agent, 11, 0},
    {"goto", "cmd_goto", nullptr, 0, CMD_EXECUTOR},
    {"gplay", "cmd_agent", cmd_agent, 8, 0},
    {"gpoint", "cmd_agent", cmd_agent, 9, 0},
    {"gqreq", "cmd_agent", cmd_agent, 12, 0},
    {"groups", "cmd_groups", nullptr, 0, 0},
    {"gshow", "cmd_agent", cmd_agent, 3, 0},
    {"gsize", "cmd_agent", cmd_agent, 6, 0},
    {"gstop", "cmd_agent", cmd_agent, 10, 0},
    {"gtalk", "cmd_agent", cmd_agent, 7, 0},
    {"gunload", "cmd_agent", cmd_agent, 2, 0},
    {"guser", "cmd_auser", cmd_auser, 1, 0},
    {"hadd", "cmd_hadd", nullptr, 0, 0},
    {"halt", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"haltdef", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"hdec", "cmd_hadd", nullptr, 2, 0},
    {"hdel", "cmd_hdel", nullptr, 0, 0},
    {"help", "cmd_help", cmd_help, 0, 0},
    {"hfree", "cmd_hfree", nullptr, 0, 0},
    {"hinc", "cmd_hadd", nullptr, 1, 0},
    {"hload", "cmd_hload", nullptr, 0, 0},
    {"hmake", "cmd_hmake", nullptr, 0, 0},
    {"hop", "cmd_join", cmd_join, 0, 0},
    {"hsave", "cmd_hsave", nullptr, 0, 0},
    {"ial", "cmd_ial", cmd_ial, 0, 0},
    {"ialclear", "cmd_ial", cmd_ial, 2, 0},
    {"ialmark", "cmd_ial", cmd_ial, 1, 0},
    {"identd", "cmd_identd", cmd_identd, 0, 0},
    {"if", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"ignore", "cmd_ignore", cmd_ignore, 0, 0},
    {"iline", "cmd_aline", cmd_aline, 2, 0},
    {"inc", "cmd_inc", cmd_inc, 1, 0},
    {"iuser", "cmd_auser", cmd_auser, 2, 0},
    {"join", "cmd_join", cmd_join, 0, 0},
    {"leave", "cmd_part", cmd_part, 0, 0},
    {"linesep", "cmd_linesep", cmd_linesep, 0, 0},
    {"list", "cmd_list", cmd_list, 0, 0},
    {"load", "cmd_load", nullptr, 0, 0},
    {"loadbuf", "cmd_loadbuf", cmd_loadbuf, 0, 0},
    {"localinfo", "cmd_localinfo", cmd_localinfo, 0, 0},
    {"log", "cmd_log", cmd_log, 0, 0},
    {"mdi", "cmd_mdi", cmd_mdi, 0, 0},
    {"me", "cmd_me", cmd_me, 0, 0},
    {"menubar", "cmd_menubar", cmd_menubar, 0, 0},
    {"mkdir", "cmd_mkdir", cmd_mkdir, 0, 0},
    {"mnick", "cmd_nick", cmd_nick, 0, 0},
    {"msg", "cmd_msg", cmd_msg, 0, 0},
    {"nick", "cmd_nick", cmd_nick, 0, 0},
    {"noop", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"notice", "cmd_notice", cmd_notice, 0, 0},
    {"notify", "cmd_notify", cmd_notify, 0, 0},
    {"omsg", "cmd_omsg", cmd_omsg, 0, 0},
    {"onotice", "cmd_omsg", cmd_omsg, 0, 0},
    {"part", "cmd_part", cmd_part, 0, 0},
    {"partall", "cmd_partall", cmd_partall, 0, 0},
    {"pdcc", "cmd_pdcc", cmd_pdcc, 0, 0},
    {"perform", "cmd_perform", cmd_perform, 0, 0},
    {"play", "cmd_play", cmd_play, 0, 0},
    {"playctrl", "cmd_play", cmd_play, 0, 0},
    {"plumk", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"pop", "cmd_pop", cmd_pop, 0, 0},
    {"protect", "cmd_protect", cmd_protect, 0, 0},
    {"pvoice", "cmd_pop", cmd_pop, 1, 0},
    {"qme", "cmd_amsg", cmd_amsg, 12, 0},
    {"qmsg", "cmd_amsg", cmd_amsg, 4, 0},
    {"quamp", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"query", "cmd_msg", cmd_msg, 0, 0},
    {"queryrn", "cmd_msg", cmd_msg, 0, 0},
    {"quit", "cmd_quit", cmd_quit, 0, 0},
    {"quote", "cmd_quote", cmd_quote, 0, 0},
    {"raw", "cmd_quote", cmd_quote, 0, 0},
    {"reload", "cmd_load", nullptr, 0, 0},
    {"remini", "cmd_writeini", nullptr, 0, 0},
    {"remote", "cmd_remote", nullptr, 0, 0},
    {"remove", "cmd_remove", cmd_remove, 0, 0},
    {"rename", "cmd_rename", cmd_rename, 0, 0},
    {"renwin", "cmd_renwin", cmd_renwin, 0, 0},
    {"reseterror", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"resetidle", "cmd_resetidle", cmd_resetidle, 0, 0},
    {"return", "cmd_return", cmd_return, 0, 0},
    {"returnex", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"rlevel", "cmd_rlevel", cmd_rlevel, 0, 0},
    {"rline", "cmd_aline", cmd_aline, 3, 0},
    {"rmdir", "cmd_mkdir", cmd_mkdir, 1, 0},
    {"run", "cmd_run", cmd_run, 0, 0},
    {"ruser", "cmd_ruser", cmd_ruser, 0, 0},
    {"save", "cmd_save", nullptr, 0, 0},
    {"savebuf", "cmd_savebuf", cmd_savebuf, 0, 0},
    {"saveini", "cmd_saveini", nullptr, 0, 0},
    {"say", "cmd_say", cmd_say, 0, 0},
    {"scid", "cmd_scon_scid", cmd_scon_scid, 1, 0},
    {"scon", "cmd_scon_scid", cmd_scon_scid, 0, 0},
    {"server", "cmd_server", cmd_server, 0, 0},
    {"set", "cmd_set", cmd_set, 0, 0},
    {"setlayer", "cmd_setlayer", cmd_setlayer, 0, 0},
    {"showquib", "cmd_show_app", cmd_show_app, 0, 0},
    {"signal", "cmd_signal", nullptr, 0, 0},
    {"sline", "cmd_aline", cmd_aline, 4, 0},
    {"sockaccept", "cmd_sockaccept", nullptr, 0, 0},
    {"sockclose", "cmd_sockclose", nullptr, 0, 0},
    {"socklist", "cmd_socklist", nullptr, 0, 0},
    {"socklisten", "cmd_socklisten", nullptr, 0, 0},
    {"sockmark", "cmd_sockmark", nullptr, 0, 0},
    {"sockopen", "cmd_sockopen", nullptr, 0, 0},
    {"sockpause", "cmd_sockpause", nullptr, 0, 0},
    {"sockread", "cmd_sockread", nullptr, 0, 0},
    {"sockrename", "cmd_sockrename", nullptr, 0, 0},
    {"sockudp", "cmd_sockudp", nullptr, 0, 0},
    {"sockwrite", "cmd_sockwrite", nullptr, 0, 0},
    {"sound", "cmd_sound", cmd_sound, 0, 0},
    {"speak", "cmd_speak", nullptr, 0, 0},
    {"splay", "cmd_splay", cmd_splay, 0, 0},
    {"sreq", "cmd_sreq", cmd_sreq, 0, 0},
    {"strip", "cmd_strip", cmd_strip, 0, 0},
    {"switchbar", "cmd_switchbar", cmd_switchbar, 0, 0},
    {"timestamp", "cmd_timestamp", cmd_timestamp, 0, 0},
    {"tip", "cmd_tip", nullptr, 0, 0},
    {"tips", "cmd_tip", nullptr, 0, 0},
    {"titlebar", "cmd_titlebar", cmd_titlebar, 0, 0},
    {"tnick", "cmd_nick", cmd_nick, 0, 0},
    {"tokenize", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"toolbar", "cmd_toolbar", nullptr, 0, 0},
    {"tray", "cmd_tray", cmd_tray, 0, 0},
    {"treebar", "cmd_treebar", cmd_treebar, 0, 0},
    {"timer", "cmd_timer", nullptr, 0, CMD_PREFIX},
    {"ulist", "cmd_ulist", cmd_ulist, 0, 0},
    {"unload", "cmd_unload", nullptr, 0, 0},
    {"unset", "cmd_unset", cmd_unset, 0, 0},
    {"unsetall", "cmd_unset", cmd_unset, 1, 0},
    {"updatenl", "cmd_updatenl", cmd_updatenl, 0, 0},
    {"url", "cmd_url", cmd_url, 0, 0},
    {"username", "cmd_fullname", cmd_fullname, 0, 0},
    {"uwho", "cmd_uwho", cmd_uwho, 0, 0},
    {"var", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"vcadd", "cmd_vcmd", cmd_vcmd, 1, 0},
    {"vcmd", "cmd_vcmd", cmd_vcmd, 0, 0},
    {"vcrem", "cmd_vcmd", cmd_vcmd, 2, 0},
    {"vol", "cmd_vol", cmd_vol, 0, 0},
    {"while", nullptr, nullptr, 0, CMD_EXECUTOR},
    {"window", "cmd_window", cmd_window, 0, 0},
    {"winhelp", "cmd_help", cmd_help, 1, 0},
    {"write", "cmd_write", nullptr, 0, 0},
    {"writeini", "cmd_writeini", nullptr, 0, 0},
};

// A new command starting with "dr" needs an entry here as well as a table row;
// script_find_command_entry turns away other "dr" names before it looks at the table.
static const char *const draw_names[] = {"drawdot", "drawline", "drawrect", "drawfill", "drawreplace", "drawtext",
                                         "drawscroll", "drawcopy", "drawpic", "drawrot", "drawsave"};

// Whole names are found through a hash of their lower-cased letters; the first row of a
// name wins, as a walk of the table would find it.
constexpr unsigned CMDTAB_SLOTS = 2048;
// Open-addressed slots pointing into command_entries; null means free and also ends a probe. Since
// they point at the rows themselves, a handler registered later is seen without rebuilding. The
// slot count must stay a power of two for the masking below to work.
static const CommandEntry *cmdtab_slots[CMDTAB_SLOTS];
// Remains 0 until cmdtab_build has run. The lookup tests for a value above 0, so both 0 and -1
// lead to the walk.
static int cmdtab_hashed;  // 1 ready, -1 the table outgrew the slots: walk it instead

// Folds A to Z while hashing, so that names which strcasecmp calls equal start at the same slot:
// 'A' is 65 and goes in as 97, the same as 'a'. The multiplication is unsigned, so overflow simply
// wraps.
static unsigned cmdtab_hash(const char *name)
{
    unsigned h = 2166136261u;
    for (const char *p = name; *p; p++)
        h = (h ^ (unsigned char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p)) * 16777619u;
    return h;
}

// Fills the slots once, on the first call to script_find_command_entry. Rows go in by table order,
// which is what makes the first row of a repeated name win.
static void cmdtab_build()
{
    int n = (int)(sizeof command_entries / sizeof command_entries[0]);
    // Using at most half of the slots, here up to 1024 rows, guarantees that there are free ones.
    // The probe loops rely on that: with a full table, a search for an absent name would never
    // end.
    cmdtab_hashed = n * 2 <= (int)CMDTAB_SLOTS ? 1 : -1;
    if (cmdtab_hashed < 0)
        return;
    for (int i = 0; i < n; i++) {
        const CommandEntry *e = &command_entries[i];
        // Prefix rows match names longer than their own, and "timer5" hashes differently from
        // "timer", so a slot for them would be of no use. The last loop of the lookup handles
        // them.
        if (e->flags & CMD_PREFIX)
            continue;
        // The mask 2047 keeps the low bits of the hash, giving a slot from 0 to 2047.
        unsigned k = cmdtab_hash(e->name) & (CMDTAB_SLOTS - 1);
        // Steps past slots taken by other names, wrapping from 2047 back to 0, and stops at a free
        // slot or at one already holding this name.
        while (cmdtab_slots[k] && strcasecmp(cmdtab_slots[k]->name, e->name) != 0)
            k = (k + 1) & (CMDTAB_SLOTS - 1);
        // If the slot is taken here, an earlier row has the same name and keeps its place.
        if (!cmdtab_slots[k])
            cmdtab_slots[k] = e;
    }
}

// Must probe exactly as cmdtab_build does, with the same hash, mask and step, or stored rows would
// be missed. The hash only picks where to start; the name comparison decides. Reaching a free slot
// proves that the name was not stored.
static const CommandEntry *cmdtab_find_whole(const char *name)
{
    unsigned k = cmdtab_hash(name) & (CMDTAB_SLOTS - 1);
    for (; cmdtab_slots[k]; k = (k + 1) & (CMDTAB_SLOTS - 1))
        if (script_same_name(cmdtab_slots[k]->name, name, (size_t)-1))
            return cmdtab_slots[k];
    return nullptr;
}

// Finds the row for a typed command name, ignoring case, or returns null. Whole names are tried
// before prefix rows, so an exact command beats a prefix that also fits. The row returned may have
// a null function, either because it is a CMD_EXECUTOR row or because its handler is not
// registered, so callers must check.
const CommandEntry *script_find_command_entry(const char *name)
{
    // For each first letter, the rows from start up to but not including end; a start of -1 means
    // that no row begins with it. Built on the first call and kept, as names and row order do not
    // change at run time.
    static int start[256], end[256], ready;
    if (!ready) {
        cmdtab_build();
        for (int i = 0; i < 256; i++)
            start[i] = end[i] = -1;
        int n = (int)(sizeof command_entries / sizeof command_entries[0]);
        for (int i = 0; i < n; i++) {
            unsigned char g = (unsigned char)command_entries[i].name[0];
            // Only the first row of a letter sets start, while each one moves end. Rows need not
            // be sorted: a stray row of another letter inside the range costs one more comparison
            // and cannot match wrongly.
            if (start[g] < 0)
                start[g] = i;
            end[g] = i + 1;
        }
        ready = 1;
    }
    if (!name || !*name)
        return nullptr;
    // The casts keep bytes above 127 from becoming negative, which tolower does not accept and
    // which would index outside the arrays.
    unsigned char g = (unsigned char)tolower((unsigned char)name[0]);
    if (start[g] < 0)
        return nullptr;
    // Names like "drop" are no command of ours: only the drawing family begins "dr".
    if (g == 'd' && (name[1] == 'r' || name[1] == 'R')) {
        int known = 0;
        // The whole name has to match, in either case: "DrawDot" passes, "drawd" does not.
        for (const char *d : draw_names)
            if (strcasecmp(name, d) == 0)
                known = 1;
        if (!known)
            return nullptr;
    }
    // A miss in the hash does not end the search, since the name may still belong to a prefix row.
    if (cmdtab_hashed > 0) {
        if (const CommandEntry *e = cmdtab_find_whole(name))
            return e;
    } else {
        // Gives the same answer as the hash: the first row with this whole name, prefix rows left
        // out.
        for (int i = start[g]; i < end[g]; i++)
            if (!(command_entries[i].flags & CMD_PREFIX) && strcasecmp(name, command_entries[i].name) == 0)
                return &command_entries[i];
    }
    // Compares only as many letters as the row's name has. "timer12" matches "timer" on its first
    // 5, and so does plain "timer", but "time" fails at its end. The rest of the name is not
    // handed back; the caller has to take it from what it passed in.
    for (int i = start[g]; i < end[g]; i++)
        if ((command_entries[i].flags & CMD_PREFIX) && strncasecmp(name, command_entries[i].name, strlen(command_entries[i].name)) == 0)
            return &command_entries[i];
    return nullptr;
}

// Counts rows, not usable commands: executor, prefix and still unfilled rows are included.
// Together with script_command_table_entry it lets a caller walk the table from 0 to size - 1.
int script_command_table_size()
{
    return (int)(sizeof command_entries / sizeof command_entries[0]);
}

// An index below 0 or at the table size or beyond gives null. The pointer is to the live row, so a
// later registration shows through it.
const CommandEntry *script_command_table_entry(int index)
{
    return index >= 0 && index < script_command_table_size() ? &command_entries[index] : nullptr;
}

// Sets the function of rows by handler name, compared with case, and not by command name. A
// function already present is replaced. Returns 1 if some row names the handler, and 0 if none
// does or an argument is null; clearing is left to script_unregister_command.
int script_register_command(const char *handler, CommandHandler fn)
{
    if (!handler || !fn)
        return 0;
    int found = 0;
    // Runs through the whole table without stopping at a match, because several commands may share
    // a handler: "cmd_hadd" fills hadd, hinc and hdec. Rows such as "if" have no handler name and
    // must be skipped before strcmp.
    for (CommandEntry &e : command_entries)
        if (e.handler && strcmp(e.handler, handler) == 0) {
            e.fn = fn;
            found = 1;
        }
    return found;
}

// Empties the rows naming this handler, including ones whose function was set in the table itself.
// The rows stay and can still be found, but with a null function.
int script_unregister_command(const char *handler)
{
    int found = 0;
    // Testing the function first makes the result mean that something was really cleared: a second
    // call for the same handler returns 0, as does a null name.
    for (CommandEntry &e : command_entries)
        if (e.fn && handler && e.handler && strcmp(e.handler, handler) == 0) {
            e.fn = nullptr;
            found = 1;
        }
    return found;
}

// Start-up check: gives the handler name of the first row, in table order, that still has no
// function, or null when none is left. With nothing registered yet that is "cmd_alias".
const char *script_command_unfilled()
{
    // CMD_EXECUTOR rows are expected to have no function and are passed over, even "goto", which
    // does carry a handler name.
    for (const CommandEntry &e : command_entries)
        if (!e.fn && !(e.flags & CMD_EXECUTOR))
            return e.handler;
    return nullptr;
}
