// Receive rules: received files are sorted into folders by their names, and a rule may name
// a program or a command to run on a file once it is in. The list is read once at start-up
// (repairing the default rule, which must point at a real folder other than the settings
// folder, and seeding rules for the sound folders on a first start) and written back whole
// whenever something changes it, so the file never lags behind what the user set.
#include "net/dccrules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "net/dccchat.h"
#include "net/services.h"
#include "script/services.h"

// Keeps the receive rules as a linked list of single text lines and answers from it where a file
// goes and what runs on it. dccrules_split takes a text apart and makes its paths absolute;
// dccrules_build puts one together. The list in memory holds absolute paths, while dcc_rules_save
// writes them relative to the settings folder. dcc_rules_load puts the default rule at the head,
// and dcc_rule_lookup relies on that: it takes the default's answer first and lets a later
// matching rule replace it. The list calls return a new head, or null on failure, so the result is
// checked before dcc_rules is overwritten.
TextLine *dcc_rules = nullptr;

namespace {

constexpr int DCCRULES_DEFAULT_WORD = 1710;

// The markers in the order a rule is built; the masks come before the first.
const char *const dccrules_markers[] = {"EXTDIR:", "EXTAPP:", "EXTCOM:", "EXTOPT:"};

const char *dccrules_main_file()
{
    return settings_main_file;
}

// A folder made absolute with exactly one trailing '\'.
void dccrules_folder_form(char *folder)
{
    settings_make_absolute(folder);
    // Trimming comes before adding, so the backslash put on next is the single one whatever the
    // folder ended with. Comparing two folders as text needs this common form.
    path_trim_trailing(folder);
    path_add_trailing_slash(folder);
}

// masks + the four parts, each part only when present: 0 when it does not fit a rule.
int dccrules_build(char *out, const char *masks, const char *folder, const char *program, const char *command,
                   const char *options)
{
    // Same order as dccrules_markers, because one index picks both the marker and its value.
    const char *parts[] = {folder, program, command, options};
    std::snprintf(out, BUF_LINE, "%s", masks);
    for (int i = 0; i < 4; i++) {
        // The folder part is written even when it is empty, since "EXTDIR:" is what marks a text
        // as a rule. That also means folder must not be null here, while the other three may be.
        if (i > 0 && (!parts[i] || !parts[i][0]))
            continue;
        size_t used = std::strlen(out), add = std::strlen(dccrules_markers[i]) + std::strlen(parts[i]);
        // Checked before each append, so a part is added whole or not at all. "*.mp3" with the
        // folder "C:\mp3\" needs 5 + 7 + 7 = 19 characters; exactly TEXTLINE_MAX still fits. On 0,
        // out holds the parts added so far and must not be used as a rule.
        if (used + add > (size_t)TEXTLINE_MAX)
            return 0;
        buf_append(out, BUF_LINE, dccrules_markers[i]);
        buf_append(out, BUF_LINE, parts[i]);
    }
    return 1;
}

// The parts of a rule text, folder and program absolute; 0 when it is no rule.
struct DccRuleParts {
    char masks[BUF_LINE], folder[BUF_LINE], program[BUF_LINE], command[BUF_LINE], options[BUF_LINE];
};

int dccrules_split(const char *rule, DccRuleParts *p)
{
    if (!std::strstr(rule, "EXTDIR:"))
        return 0;
    dcc_rule_field_into(rule, DCC_RULE_MASKS, p->masks, BUF_LINE);
    dcc_rule_field_into(rule, DCC_RULE_FOLDER, p->folder, BUF_LINE);
    dcc_rule_field_into(rule, DCC_RULE_PROGRAM, p->program, BUF_LINE);
    dcc_rule_field_into(rule, DCC_RULE_COMMAND, p->command, BUF_LINE);
    dcc_rule_field_into(rule, DCC_RULE_OPTIONS, p->options, BUF_LINE);
    // Both paths are cut to what a path buffer holds, because dccrules_file_form and
    // dcc_rules_fix_default_folder copy them into buffers of that size.
    buf_truncate(p->folder, BUF_LINE, BUF_PATH_CAP);
    buf_truncate(p->program, BUF_LINE, BUF_PATH_CAP);
    // A rule with an empty folder part stands for the settings folder, so p->folder has content
    // after a successful split.
    if (!p->folder[0])
        buf_copy(p->folder, BUF_LINE, settings_folder);
    settings_make_absolute(p->folder);
    // An empty program means that there is none and has to stay empty: dccrules_build leaves out
    // "EXTAPP:" on that ground.
    if (p->program[0])
        settings_make_absolute(p->program);
    return 1;
}

int dccrules_options_number(const char *text)
{
    // Text without leading digits gives 0, so an absent options part and "0" mean the same.
    return (int)std::strtol(text, nullptr, 10);
}

// The file form of a rule: folder and program relative to the settings folder.
int dccrules_file_form(const char *rule, char *out)
{
    DccRuleParts p;
    if (!dccrules_split(rule, &p))
        return 0;
    char folder[BUF_PATH], program[BUF_PATH];
    buf_copy(folder, p.folder);
    buf_copy(program, p.program);
    // The empty program is passed on as "" instead of being made relative, which keeps "EXTAPP:"
    // out of the stored line.
    return dccrules_build(out, p.masks, path_make_relative(folder), program[0] ? path_make_relative(program) : "",
                          p.command, p.options);
}

TextLine *dccrules_default_rule()
{
    for (TextLine *r = dcc_rules; r; r = r->next)
        if (dcc_rule_is_default(dcc_rule_field(r->text, DCC_RULE_MASKS)))
            return r;
    return nullptr;
}

// "download" under the settings folder, or "downloads" when that does not exist.
void dccrules_fallback_folder(char *out)
{
    std::snprintf(out, BUF_PATH, "%sdownload\\", settings_folder);
    // The second name is not tested, so the result can be a folder that does not exist yet.
    // dcc_rules_fix_default_folder creates it; dcc_rule_lookup hands it out as it is.
    if (!file_exists(out, FILE_EXISTS_FOLDER))
        std::snprintf(out, BUF_PATH, "%sdownloads\\", settings_folder);
}

// A rule's folder when it exists, completed as a folder setting: 0 when it does not.
int dccrules_existing_folder(const char *rule, char *out)
{
    char folder[BUF_PATH];
    dcc_rule_field_into(rule, DCC_RULE_FOLDER, folder, BUF_PATH);
    if (!folder[0])
        buf_copy(folder, settings_folder);
    settings_make_absolute(folder);
    // out is written after this test, so on 0 the caller's buffer keeps what it held.
    if (!file_exists(folder, FILE_EXISTS_FOLDER))
        return 0;
    settings_resolve_folder(folder);
    buf_copy(out, BUF_LINE, folder);
    return 1;
}

// The program (absolute) or "/" and the command of a rule, else empty.
void dccrules_action(const char *rule, char *out)
{
    char part[BUF_LINE];
    dcc_rule_field_into(rule, DCC_RULE_PROGRAM, part, BUF_PATH);
    // A program wins over a command when a rule has both.
    if (part[0]) {
        settings_make_absolute(part);
        buf_copy(out, BUF_LINE, part);
        return;
    }
    dcc_rule_field_into(rule, DCC_RULE_COMMAND, part, BUF_LINE);
    // The leading "/" is how dcc_rule_run_after_get tells a command from a program path: the part
    // "play $1-" comes out as "/play $1-".
    if (part[0])
        std::snprintf(out, BUF_LINE, "/%s", part);
    else
        out[0] = 0;
}

int dccrules_masks_match(const char *masks, const char *name)
{
    char work[BUF_LINE];
    // strtok_r writes into the text it splits, so the masks are copied first. With "*.wav,*.mid"
    // and the name "a.mid" the first mask fails and the second gives 1.
    buf_copy(work, masks);
    for (char *save = nullptr, *m = strtok_r(work, ",", &save); m; m = strtok_r(nullptr, ",", &save))
        if (*m && text_match_wild(m, name, 0))
            return 1;
    return 0;
}

}  // namespace

void dcc_rule_field_into(const char *rule, int field, char *out, int size)
{
    // Emptied before any test, so each early return leaves an empty field and not an old value.
    out[0] = 0;
    if (!rule || field < 0 || field > 4 || !std::strstr(rule, "EXTDIR:"))
        return;
    // Each part runs to the nearest marker after it: a marker followed at once by another
    // one (or the end) leaves its part empty, which counts as absent.
    const char *at[4];
    const char *first = nullptr;
    for (int i = 0; i < 4; i++) {
        at[i] = std::strstr(rule, dccrules_markers[i]);
        // Remembers the marker that stands first in the text, whatever its kind; the masks end
        // there. It is not null after the loop, because "EXTDIR:" was found above.
        if (at[i] && (!first || at[i] < first))
            first = at[i];
    }
    const char *start, *end;
    if (field == DCC_RULE_MASKS) {
        start = rule;
        end = first;
        while (start < end && *start == ' ')
            start++;
        // The masks are one word: from " *.mp3,*.wav notesEXTDIR:C:\x\" the leading blank is
        // skipped and the text is cut at the next one, leaving "*.mp3,*.wav".
        const char *blank = (const char *)std::memchr(start, ' ', (size_t)(end - start));
        if (blank)
            end = blank;
    } else {
        const char *m = at[field - 1];
        if (!m)
            return;
        start = m + std::strlen(dccrules_markers[field - 1]);
        end = start + std::strlen(start);
        // Pulls the end back to the closest marker behind the start, so the parts may stand in any
        // order. In "defaultEXTDIR:C:\dl\EXTOPT:1" field 1 runs from after "EXTDIR:" to "EXTOPT:"
        // and gives "C:\dl\", field 4 gives "1", and field 2 has no marker and stays empty.
        for (int i = 0; i < 4; i++)
            if (at[i] && at[i] >= start && at[i] < end)
                end = at[i];
    }
    size_t n = (size_t)(end - start);
    // A longer part is cut to the buffer. With a size of BUF_UNKNOWN_SIZE or less nothing is cut,
    // and the caller must know that out is large enough.
    if (size > BUF_UNKNOWN_SIZE && n > (size_t)buf_capacity(out, size))
        n = (size_t)buf_capacity(out, size);
    std::memcpy(out, start, n);
    out[n] = 0;
}

// The next call overwrites the result, and dcc_rule_lookup makes such calls itself, so use or copy
// the value at once.
const char *dcc_rule_field(const char *rule, int field)
{
    static char value[BUF_LINE];
    dcc_rule_field_into(rule, field, value, sizeof value);
    return value;
}

int dcc_rule_build(char *out, const char *masks, const char *folder, const char *program, const char *command,
                   const char *options)
{
    // Null is accepted for the three optional parts and counts as absent; masks and folder must be
    // given.
    return dccrules_build(out, masks, folder, program ? program : "", command ? command : "", options ? options : "");
}

int dcc_rule_is_default(const char *masks)
{
    if (!masks || !masks[0])
        return 0;
    // The English word is accepted under any language, so a default rule written as "default" is
    // recognised whatever the localised word is.
    if (text_equal_nocase(masks, "default"))
        return 1;
    char word[BUF_LINE];
    res_string(DCCRULES_DEFAULT_WORD, word);
    return word[0] && text_equal_nocase(masks, word);
}

void dcc_rules_load()
{
    const char *file = dccrules_main_file();
    char text[BUF_LINE];
    int seeded = 0;
    ini_read("extensions", "n0", "", text, sizeof text, file);
    if (!text[0]) {
        // An older single get folder becomes the default rule's.
        char folder[BUF_PATH];
        ini_read("dirs", "getdir", "", folder, sizeof folder, file);
        if (folder[0])
            ini_write("dirs", "getdir", nullptr, file);
        else
            buf_copy(folder, settings_folder);
        std::snprintf(text, sizeof text, "defaultEXTDIR:%s", folder);
        // Has to be on disk before the loop below, which reads n0 from the file again like all
        // other entries.
        ini_write("extensions", "n0", text, file);
        seeded = 1;
    }

    list_free(&dcc_rules);
    int have_default = 0;
    for (int i = 0;; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "n%d", i);
        ini_read("extensions", key, "", text, sizeof text, file);
        // The first empty entry ends the list, so the numbers must run without a gap: with n0, n1
        // and n3 stored, n3 is not read. dcc_rules_save keeps them dense.
        if (!text[0])
            break;
        DccRuleParts p;
        if (!dccrules_split(text, &p))
            continue;
        char rule[BUF_LINE];
        if (!dccrules_build(rule, p.masks, p.folder, p.program, p.command, p.options))
            break;
        TextLine *head;
        if (dcc_rule_is_default(p.masks)) {
            // The first default rule in the file counts; further ones are dropped so that the list
            // holds one.
            if (have_default)
                continue;
            // Put at the front wherever it stood in the file, which gives dcc_rule_lookup the
            // default before the other rules.
            head = list_push_front(dcc_rules, rule, 0, 0);
            have_default = head != nullptr;
        } else {
            head = list_append(dcc_rules, rule, 0);
        }
        if (!head)
            break;
        dcc_rules = head;
    }
    if (!have_default) {
        std::snprintf(text, sizeof text, "defaultEXTDIR:%s", settings_folder);
        if (TextLine *head = list_push_front(dcc_rules, text, 0, 0))
            dcc_rules = head;
        seeded = 1;
    }
    // The default folder is settled before the sound rules are added, so a save made by the latter
    // stores the repaired rule.
    dcc_rules_fix_default_folder();
    if (seeded)
        dcc_rules_add_sound_defaults();
    ini_flush(file);
}

void dcc_rules_fix_default_folder()
{
    TextLine *def = dccrules_default_rule();
    if (!def)
        return;
    DccRuleParts p;
    if (!dccrules_split(def->text, &p))
        return;
    char folder[BUF_PATH];
    buf_copy(folder, p.folder);
    dccrules_folder_form(folder);
    // The folder was brought into its slash-ended form above, or the comparison with the settings
    // folder would miss a folder typed without the backslash.
    if (text_equal_nocase(folder, settings_folder) || !file_exists(folder, FILE_EXISTS_FOLDER)) {
        dccrules_fallback_folder(folder);
        // When no folder can be made the old rule stays in the list unchanged.
        if (!dir_create(folder))
            return;
    }
    char rule[BUF_LINE];
    if (!dccrules_build(rule, "default", folder, p.program, p.command, p.options))
        return;
    // The new rule goes in before the old one is taken out, so a failed allocation does not leave
    // the list without a default. It is built with the word "default", which also replaces a
    // localised word.
    TextLine *fresh = list_push_front(dcc_rules, rule, 0, 0);
    if (!fresh)
        return;
    dcc_rules = list_remove(fresh, def);
    // Writing only n0 over another rule stored there would lose that rule on disk.
    char stored[BUF_LINE], was[BUF_LINE];
    ini_read("extensions", "n0", "", was, sizeof was, dccrules_main_file());
    if (!dcc_rule_is_default(dcc_rule_field(was, DCC_RULE_MASKS)))
        dcc_rules_save();
    else if (dccrules_file_form(dcc_rules->text, stored))
        ini_write("extensions", "n0", stored, dccrules_main_file());
}

void dcc_rules_add_sound_defaults()
{
    struct Sound {
        const char *extension;
        const char *folder;
        int needed;
    } sounds[] = {
        {".wav", settings_dir_waves, 0}, {".mid", settings_dir_midis, 0}, {".mp3", settings_dir_mp3s, 0},
        {".wma", settings_dir_wmas, 0},  {".ogg", settings_dir_oggs, 0},
    };
    int needed = 0, same = 1;
    for (Sound &s : sounds) {
        int covered = 0;
        // Looks through the whole rule text, so an extension found anywhere in it counts as
        // covered and the user's own rule is not doubled.
        for (TextLine *r = dcc_rules; r && !covered; r = r->next)
            covered = text_find_nocase(r->text, s.extension) != nullptr;
        char folder[BUF_PATH];
        buf_copy(folder, s.folder);
        if (folder[0])
            dccrules_folder_form(folder);
        // A sound folder gets a rule when no rule mentions its extension and it exists apart from
        // the settings folder.
        s.needed = !covered && folder[0] && !text_equal_nocase(folder, settings_folder) &&
                   file_exists(folder, FILE_EXISTS_FOLDER);
        needed += s.needed;
        if (!text_equal_nocase(s.folder, sounds[0].folder))
            same = 0;
    }
    if (!needed)
        return;
    char rule[BUF_LINE];
    int added = 0;
    // All five kinds are missing and share one folder, so a single rule with five masks does;
    // otherwise each missing kind gets its own. With .wav already covered, needed is 4 and four
    // rules are added.
    if (needed == 5 && same) {
        std::snprintf(rule, sizeof rule, "*.wav,*.mid,*.mp3,*.wma,*.oggEXTDIR:%s", sounds[0].folder);
        if (TextLine *head = list_append(dcc_rules, rule, 0)) {
            dcc_rules = head;
            added = 1;
        }
    } else {
        for (const Sound &s : sounds) {
            if (!s.needed)
                continue;
            std::snprintf(rule, sizeof rule, "*%sEXTDIR:%s", s.extension, s.folder);
            if (TextLine *head = list_append(dcc_rules, rule, 0)) {
                dcc_rules = head;
                added = 1;
            }
        }
    }
    if (added)
        dcc_rules_save();
}

void dcc_rules_save()
{
    const char *file = dccrules_main_file();
    int n = 0;
    for (TextLine *r = dcc_rules; r; r = r->next) {
        char stored[BUF_LINE], key[16];
        if (!dccrules_file_form(r->text, stored))
            continue;
        // n moves on for stored rules alone, so a text that cannot be stored leaves no hole at
        // which dcc_rules_load would stop.
        std::snprintf(key, sizeof key, "n%d", n++);
        ini_write("extensions", key, stored, file);
    }
    // Removes what a longer list left behind: after going from five rules to three, n0 to n2 are
    // rewritten and the entries from n3 on are deleted.
    ini_delete_numbered_from("extensions", "n", n, file);
    ini_flush(file);
}

void dcc_rule_lookup(const char *name, char *out, int what, int *options)
{
    if (!name)
        name = "";
    int dummy;
    if (!options)
        options = &dummy;
restart:
    // The answer when no rule decides: nothing to run, or the settings folder. It stands after the
    // label so that a restart also drops what the first pass wrote.
    if (what == 1)
        out[0] = 0;
    else
        buf_copy(out, BUF_LINE, settings_folder);
    *options = 0;
    for (TextLine *r = dcc_rules; r; r = r->next) {
        char masks[BUF_LINE];
        if (!std::strstr(r->text, "EXTDIR:"))
            continue;
        dcc_rule_field_into(r->text, DCC_RULE_MASKS, masks, sizeof masks);
        if (dcc_rule_is_default(masks)) {
            if (what == 1) {
                dccrules_action(r->text, out);
            } else if (!dccrules_existing_folder(r->text, out)) {
                dccrules_fallback_folder(out);
                return;
            }
            *options = dccrules_options_number(dcc_rule_field(r->text, DCC_RULE_OPTIONS));
            // Without a name no mask is tried, so the default's answer is final. With a name it is
            // provisional, and the walk goes on to the specific rules.
            if (!name[0])
                return;
            continue;
        }
        if (what == 2 || !dccrules_masks_match(masks, name))
            continue;
        // The first matching rule decides alone. If it has neither program nor command, out
        // becomes empty and the default rule's action is not run.
        if (what == 1) {
            dccrules_action(r->text, out);
        } else if (!dccrules_existing_folder(r->text, out)) {
            // The matching rule names a folder that is gone, so the lookup starts again for the
            // default folder. It cannot loop, because mask rules are skipped when what is 2.
            what = 2;
            goto restart;
        }
        *options = dccrules_options_number(dcc_rule_field(r->text, DCC_RULE_OPTIONS));
        return;
    }
}

void dcc_rule_default_folder(char *out)
{
    // The lookup writes up to a line's length, more than the caller's path buffer is declared for,
    // so it goes through a local one.
    char folder[BUF_LINE];
    dcc_rule_lookup("", folder, 2, nullptr);
    buf_copy(out, BUF_PATH, folder);
}

void dcc_rule_for_file(const char *name, char *out)
{
    char folder[BUF_LINE];
    dcc_rule_lookup(name, folder, 0, nullptr);
    buf_copy(out, BUF_PATH, folder);
}

int dcc_rule_get_field(int index, int field, char *out)
{
    out[0] = 0;
    int i = 0;
    for (TextLine *r = dcc_rules; r; r = r->next) {
        if (!std::strstr(r->text, "EXTDIR:"))
            continue;
        // Texts that are not rules are left out of the count, so index 0 is the first real rule.
        // An index past the end gives 0 and an empty out.
        if (i++ == index) {
            dcc_rule_field_into(r->text, field, out, BUF_PATH);
            return 1;
        }
    }
    return 0;
}

int dcc_rule_target_folder(const char *file, const char *nick, char *out)
{
    char folder[BUF_LINE];
    int options = 0;
    dcc_rule_lookup(file, folder, 0, &options);
    // Copied before the nick is looked at, so each return of 0 below still leaves the rule's
    // folder in out.
    buf_copy(out, BUF_PATH, folder);
    if (!options || !out[0])
        return 0;
    char clean[BUF_NAME];
    buf_copy(clean, nick ? nick : "");
    if (!dcc_server_clean_nick(clean))
        return 0;
    path_add_trailing_slash(out);
    // The extra 1 is the closing backslash. A name that does not fit gives up the subfolder
    // instead of being cut to another nick.
    if (std::strlen(out) + std::strlen(clean) + 1 > (size_t)BUF_PATH_CAP)
        return 0;
    buf_append(out, BUF_PATH, clean);
    buf_append(out, BUF_PATH, "\\");
    dir_create(out);
    return 1;
}

int dcc_rule_run_after_get(HWND window, ServerConnection *conn, const char *path, char *failed)
{
    if (!path || !path[0])
        return 0;
    // Rules are matched against the bare file name, so the folder is stripped at the last
    // separator of either kind.
    const char *base = path;
    for (const char *q = path; *q; q++)
        if (*q == '\\' || *q == '/')
            base = q + 1;
    char action[BUF_LINE];
    dcc_rule_lookup(base, action, 1, nullptr);
    if (!action[0])
        return 0;
    const char cc = settings_command_char[0];
    if (action[0] == '/' || (cc && action[0] == cc)) {
        // The path is data: it reaches the command as $1- and is never evaluated itself.
        script_run_command(window, action, path, 1, nullptr, nullptr, conn);
        return 1;
    }
    // Two characters more than a path, for the quotes that keep a path with blanks one argument.
    char quoted[BUF_PATH + 2];
    std::snprintf(quoted, sizeof quoted, "\"%s\"", path);
    // Follows the ShellExecute convention, in which values up to 32 are errors.
    if (shell_seam()->execute("open", action, quoted, settings_folder) > 32)
        return 1;
    if (failed)
        buf_copy(failed, BUF_PATH, action);
    return -1;
}
