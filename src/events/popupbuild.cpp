// Menus from popup definitions: the reading of definition lines, the builder that turns
// them into menus, the merging of "menu" sections and the cleaning of built menus. Menus
// are made through PopupMenuOps, so that all of it also runs natively.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "identifiers/handler.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

// The other fields start at zero, so serial is 0 until the first top-level build makes it 1.
PopupState popup_state = [] {
    PopupState s{};
    s.kind = -1;
    return s;
}();

const PopupMenuOps *popup_menu_ops = popup_platform_menu_ops();

// --- Definition lines ----------------------------------------------------------------------

const char *popup_find_command_start(const char *text)
{
    for (const char *p = text; *p; p++) {
        if (*p == ':')
            return p;
        // A brace starts a command when a space or colon stands before it and a space or the end
        // follows. "Join { /join #a }" splits at the brace, while "x{1}" is plain caption text.
        if (*p == '{' && p > text && (p[-1] == ' ' || p[-1] == ':') && (p[1] == ' ' || p[1] == 0))
            return p;
    }
    return nullptr;
}

// Tells a menu's title from its first item. "Tools" followed by "Options:/opt" is a title, and the
// items start on the next line. Followed by ".Options:/opt" it is the caption of a submenu and
// stays an item, with *title null.
TextLine *popup_menubar_items(TextLine *lines, TextLine **title)
{
    TextLine *first = lines;
    while (first && !(line_comment_class(first) == LINE_CODE && first->text && first->text[strspn(first->text, " ")]))
        first = first->next;
    *title = nullptr;
    if (!first)
        return nullptr;
    const char *next = first->next && first->next->text ? first->next->text : "";
    if (!popup_find_command_start(first->text + strspn(first->text, " ")) && next[strspn(next, " ")] != '.') {
        *title = first;
        return first->next;
    }
    return first;
}

// Splits in place: text is cut to the caption and the result points at the command in the same
// buffer. On null, for a line with no command start, no caption or nothing after the colon, text
// is unchanged.
char *popup_split_item(char *text)
{
    char *start = const_cast<char *>(popup_find_command_start(text));
    if (!start)
        return nullptr;
    char *end = start;
    // Spaces before the command start don't belong to the caption: "Join  :/join" gives "Join".
    while (end > text && end[-1] == ' ')
        end--;
    if (end == text)
        return nullptr;
    if (*start == ':') {
        char *cmd = start + 1;
        cmd += strspn(cmd, " ");
        if (!*cmd)
            return nullptr;
        *end = 0;
        return cmd;
    }
    // The brace stays with the command: move it clear of the caption's end.
    if (end < start) {
        // With "Join  { /j }" the caption ends at 4 and the brace stands at 6, so the command
        // moves to 5. The ranges overlap, hence memmove, and the extra byte carries the
        // terminator.
        memmove(end + 1, start, strlen(start) + 1);
        *end = 0;
        return end + 1;
    }
    memmove(start + 1, start, strlen(start) + 1);
    *start = 0;
    return start + 1;
}

// Takes a "$style(n)" prefix off text in place and adds its bits to flags. "$style(3) Away" leaves
// "Away", checked and greyed. Text without the prefix keeps its flags and gives style 0.
unsigned popup_parse_style(char *text, unsigned flags, int *style)
{
    if (style)
        *style = 0;
    if (strncasecmp(text, "$style(", 7) != 0)
        return flags;
    const char *p = text + 7;
    long n = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits are dropped once n reaches 214748364. The largest value below that times ten plus
        // nine is 2147483639, so n stays within 32 signed bits.
        if (n < 0x7fffffff / 10)
            n = n * 10 + (*p - '0');
        p++;
    }
    if (n & 1)
        flags |= POPUP_MF_CHECKED;
    if (n & 2) {
        flags |= POPUP_MF_GRAYED;
        flags &= ~POPUP_MF_DISABLED;
    }
    // Cut to 16 bits because pb_data packs the style into the low half of the item data.
    if (style)
        *style = (int)(n & 0xffff);
    // Without a closing bracket the text keeps its prefix, though the flags read so far still
    // apply.
    if (const char *close = strchr(text + 7, ')')) {
        const char *rest = close + 1;
        rest += strspn(rest, " ");
        memmove(text, rest, strlen(rest) + 1);
    }
    return flags;
}

// The dots give the nesting depth of a line: " ..Sub" gives 2, a null text 0.
int popup_count_dots(const char *text)
{
    if (!text)
        return 0;
    text += strspn(text, " ");
    int n = 0;
    while (text[n] == '.')
        n++;
    return n;
}

// Matches a whole header line "menu <names> {" with nothing after the brace. Names are separated
// by commas and may hold wildcards.
int popup_menu_header_matches(const char *line, const char *name)
{
    const char *t = line + strspn(line, " ");
    if (strncasecmp(t, "menu", 4) != 0 || t[4] != ' ')
        return 0;
    t += 4;
    t += strspn(t, " ");
    // The list ends at the first space, so "menu a,b {" matches while "menu a, b {" fails: a name
    // stands where the brace is expected.
    size_t n = strcspn(t, " ");
    if (!n)
        return 0;
    const char *after = t + n;
    after += strspn(after, " ");
    if (*after != '{')
        return 0;
    after++;
    after += strspn(after, " ");
    if (*after)
        return 0;
    char list[BUF_LINE];
    if (n > BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    memcpy(list, t, n);
    list[n] = 0;
    // The list is tried whole before strtok_r cuts it up, since the cutting overwrites the commas.
    if (strcasecmp(list, name) == 0 || text_match_wild(list, name, 0))
        return 1;
    for (char *save = nullptr, *one = strtok_r(list, ",", &save); one; one = strtok_r(nullptr, ",", &save))
        if (strcasecmp(one, name) == 0 || text_match_wild(one, name, 0))
            return 1;
    return 0;
}

// Gives the code of an event item such as "dclick:/whois $1" (1), or 0 for an ordinary line.
// *command is set on a match alone and points at the colon or brace itself.
int popup_event_item_code(const char *text, const char **command)
{
    static const struct {
        const char *word;
        int code;
    } words[] = {{"dclick", 1}, {"sclick", 3}, {"mouse", 4}, {"drop", 5},
                 {"uclick", 6}, {"lbclick", 7}, {"leave", 8}, {"rclick", 9}};
    const char *t = text ? text + strspn(text, " ") : "";
    for (const auto &w : words) {
        size_t n = strlen(w.word);
        if (strncasecmp(t, w.word, n) != 0)
            continue;
        const char *p = t + n;
        p += strspn(p, " ");
        // The word must be followed directly by its command, so a caption like "Drop file:/x"
        // stays an ordinary item.
        if (*p == ':' || *p == '{') {
            if (command)
                *command = p;
            return w.code;
        }
    }
    return 0;
}

// --- Evaluation ----------------------------------------------------------------------------

// The lines being read belong to this file as it was when the build began: an evaluation
// that unloads or reloads it ends the build.
static ScriptFile *pb_file;
static unsigned pb_generation;

// A null line, or one without an owner, watches nothing, and pb_alive then stays true.
static void pb_watch(TextLine *line)
{
    pb_file = line ? line_owner(line) : nullptr;
    pb_generation = pb_file ? pb_file->generation : 0;
}

// Validity is tested before the generation is read, because an unloaded file must not be
// dereferenced.
static int pb_alive()
{
    return !pb_file || (scriptfile_is_valid(pb_file) && pb_file->generation == pb_generation);
}

// Evaluates a caption in the popup's context: its $1- is the item text. 0 when empty.
static int pb_eval_caption(char *text, ScriptFile *file)
{
    PopupState &st = popup_state;
    // An unclosed style prefix is no identifier call: the caption stays as written.
    if (strncasecmp(text, "$style(", 7) == 0 && !strchr(text, ')'))
        return text[0] != 0;
    char args[BUF_LINE];
    // Split on a copy: strtok_r writes into its input, and later captions need st.args whole.
    buf_copy(args, st.args);
    char *words[BUF_LINE / 2 + 2];
    int count = 1;
    // Slot 0 is a blank filler so that the first word lands at index 1: "bob al" gives words[1]
    // "bob", words[2] "al" and count 3.
    words[0] = (char *)"";
    // The bound leaves one slot for the closing null.
    for (char *save = nullptr, *w = strtok_r(args, " ", &save); w && count < (int)(sizeof words / sizeof *words) - 1;
         w = strtok_r(nullptr, " ", &save))
        words[count++] = w;
    words[count] = nullptr;
    if (file && !scriptfile_is_valid(file))
        file = nullptr;
    // A failed evaluation empties the caption, which the callers take as an entry to leave out.
    if (!script_eval_text_words(st.target, text, words, count, 0, 0, 0, file, st.conn))
        text[0] = 0;
    return text[0] != 0;
}

// The builder evaluates captions through this pointer. A replacement has to rewrite text in place
// and return nonzero when the entry is to be kept.
int (*popup_eval_hook)(char *text, ScriptFile *file) = pb_eval_caption;

static int pb_eval(char *text, ScriptFile *file)
{
    return popup_eval_hook(text, file);
}

// --- The builder ---------------------------------------------------------------------------

static uintptr_t pb_data(int style)
{
    // Serial 5 with style 3 gives 0x50003. menu_clean tells builds apart by the upper part and
    // reads the style bits from the lower. Serials stop at 9999, so the value fits 32 bits.
    return ((uintptr_t)(unsigned)popup_state.serial << 16) | (uintptr_t)(style & 0xffff);
}

// An empty menu, or a count that fails with a negative number, does not end with a separator.
static int pb_ends_with_separator(HMENU menu)
{
    int n = popup_menu_ops->count(menu);
    if (n <= 0)
        return 0;
    PopupEntry e{};
    return popup_menu_ops->get(menu, n - 1, &e) && e.separator;
}

static void pb_separator(HMENU menu)
{
    // Keeps separators from standing first or doubling. One left at the end is taken off by
    // menu_clean.
    if (popup_menu_ops->count(menu) > 0 && !pb_ends_with_separator(menu))
        popup_menu_ops->append_separator(menu);
}

// Shows a caption that has neither a command nor deeper lines as a submenu that is empty and
// greyed.
static void pb_greyed_submenu(HMENU menu, char *text)
{
    int style;
    unsigned flags = popup_parse_style(text, POPUP_MF_POPUP | POPUP_MF_GRAYED, &style);
    HMENU sub = popup_menu_ops->create();
    if (!sub)
        return;
    // The submenu passes to the parent when the append succeeds. Until then it has to be destroyed
    // here.
    if (!popup_menu_ops->append_submenu(menu, sub, text, flags, pb_data(style)))
        popup_menu_ops->destroy(sub);
}

// One entry: text is the caption with dots taken off, command its command or null.
// Generated lines are not evaluated again and open no block.
static void pb_entry(HMENU menu, TextLine *line, char *text, char *command, int generated)
{
    // The file is read from the line before any evaluation, since evaluating may free the line.
    PopupState &st = popup_state;
    ScriptFile *file = line_owner(line);
    if (strcmp(text, "-") == 0 && !command) {
        pb_separator(menu);
        return;
    }
    if (command) {
        // The block depth is set before the caption is evaluated. If the entry is then dropped,
        // pb_build still skips the body of its block instead of reading it as items.
        if (!generated && command[0] == '{' && (command[1] == ' ' || command[1] == 0)) {
            st.block_depth = script_update_brace_depth(command, 0, 0);
            if (st.block_depth < 0)
                st.block_depth = 0;
        }
        // Item 12 of the build gets id 7012.
        int id = 7000 + st.item_number;
        if (!generated && !pb_eval(text, file))
            return;
        // Checked before line is touched again: the evaluation may have reloaded its file and
        // freed it.
        if (!text[0] || !pb_alive())
            return;
        int style;
        unsigned flags = popup_parse_style(text, 0, &style);
        // The line gets its id after a successful append, so an id set here has an item in the
        // menu.
        if (popup_menu_ops->append_item(menu, id, text, flags, pb_data(style)))
            pline_item_id(line) = id;
        return;
    }
    // A colon left without a command, as in "Name:", makes no entry.
    if (strchr(text, ':'))
        return;
    if (!generated && !pb_eval(text, file))
        return;
    if (!text[0] || !pb_alive())
        return;
    // A caption may also evaluate to a dash, so this is tested again after evaluation.
    if (strcmp(text, "-") == 0)
        pb_separator(menu);
    else
        pb_greyed_submenu(menu, text);
}

// Runs a "$submenu(" line and reads the lines it produced as entries of this level.
static void pb_submenu_line(HMENU menu, TextLine *line, char *text)
{
    PopupState &st = popup_state;
    // Lines left from an earlier run would otherwise be read as this one's.
    list_free(&st.pending);
    st.pending_owner = line_owner(line);
    // idf_submenu produces lines just while this count is nonzero. Elsewhere it gives an empty
    // value.
    st.in_submenu++;
    // The resulting text is not used: what counts is the lines collected in st.pending.
    pb_eval(text, line_owner(line));
    st.in_submenu--;
    TextLine *made = st.pending;
    st.pending = nullptr;
    if (!made || !pb_alive()) {
        list_free(&made);
        return;
    }
    TextLine *first = made;
    // The lines join st.generated and are not freed here, because their ids are stored on them.
    st.generated = st.generated ? list_splice(st.generated, nullptr, made) : made;
    int number = st.item_number;
    char buf[BUF_LINE];
    for (TextLine *g = first; g; g = g->next) {
        // Each generated line takes a number of its own. From 10, two lines get 11 and 12, and
        // pb_build goes on at 13, so ids don't clash.
        st.item_number = ++number;
        pline_item_id(g) = 0;
        const char *t = g->text ? g->text : "";
        // Leading dots are dropped, so generated lines stay on this level.
        t += strspn(t, " .");
        buf_copy(buf, t);
        char *cmd = popup_split_item(buf);
        pb_entry(menu, g, buf, cmd, 1);
    }
    st.item_number = number;
}

// Section depth of a "menu" section: the line that closes its brace ends the merge.
static TextLine *pb_section_seen;

// Follows the braces of a merged section. At section depth 1 a line "}" brings the count to 0 and
// ends the section, and it is not read as an item.
static int pb_section_closes(TextLine *l)
{
    PopupState &st = popup_state;
    // A nested build that stops at a line leaves it for its parent, which meets it again. Counting
    // its braces twice would spoil the depth.
    if (st.merge_mode != 1 || l == pb_section_seen)
        return 0;
    pb_section_seen = l;
    if (line_comment_class(l) != LINE_CODE)
        return 0;
    int d = script_update_brace_depth(l->text, st.section_depth, 0);
    if (d <= 0)
        return 1;
    st.section_depth = d;
    return 0;
}

static TextLine *pb_look_ahead(TextLine *l)
{
    TextLine *n = l->next;
    while (n && line_comment_class(n) != LINE_CODE)
        n = n->next;
    return n;
}

static HMENU pb_build(int level);

// A count and not a flag, so that it stays nonzero when a build runs inside another.
HMENU popup_build(int level)
{
    popup_state.building++;
    HMENU menu = pb_build(level);
    popup_state.building--;
    return menu;
}

// Reads lines from the shared cursor into one menu and calls itself for deeper dots. A nested call
// stops at the first line with fewer dots than its level and leaves the cursor on it, so the
// parent carries on there. Gives null when no menu can be made.
static HMENU pb_build(int level)
{
    PopupState &st = popup_state;
    const PopupMenuOps &ops = *popup_menu_ops;
    if (level == 0) {
        if (st.hotlink_word[0])
            buf_copy(st.args, st.hotlink_word);
        else
            script_get_selected_item(st.target, st.args, st.conn);
        // The serial runs from 1 to 9999 and starts over. A new one per top-level build lets
        // menu_clean tell which build an entry came from.
        st.serial = st.serial >= 9999 || st.serial < 1 ? 1 : st.serial + 1;
        pb_watch(st.cursor);
        pb_section_seen = nullptr;
    }
    HMENU menu;
    // A merge or the menu bar adds to the given root, which is made here when there is none.
    // Nested levels get a menu of their own.
    if (level == 0 && (st.merge_mode || st.menubar_mode)) {
        if (!st.root)
            st.root = ops.create();
        menu = st.root;
    } else {
        menu = ops.create();
    }
    if (!menu)
        return nullptr;
    if (st.menubar_mode == 1)
        st.menubar_mode = 2;
    char buf[BUF_LINE], whole[BUF_LINE];
    while (TextLine *l = st.cursor) {
        // For the menu bar each line gets its id as it is passed. Otherwise an old id is cleared,
        // and pb_entry sets a new one if the line makes an item.
        pline_item_id(l) = st.menubar_mode ? 7000 + st.item_number : 0;
        line_brace_depth(l) = st.block_depth;
        // The next definition has begun. Mode 2 tells the outer levels to stop as well.
        if (st.merge_mode && rline_kind(l)) {
            st.merge_mode = 2;
            return menu;
        }
        if (pb_section_closes(l)) {
            st.merge_mode = 2;
            return menu;
        }
        const char *t = l->text ? l->text : "";
        t += strspn(t, " ");
        // Blank and comment lines met here still count, which keeps the numbers in step with the
        // lines.
        if (line_comment_class(l) != LINE_CODE || !*t) {
            st.item_number++;
            st.cursor = l->next;
            continue;
        }
        // Inside a command block, lines are counted and their braces followed, but they make no
        // entries.
        if (st.block_depth != 0) {
            st.block_depth = script_update_brace_depth(l->text, st.block_depth, 0);
            if (st.block_depth < 0)
                st.block_depth = 0;
            st.item_number++;
            st.cursor = l->next;
            continue;
        }
        // A line with fewer dots than this level belongs to an outer one.
        if (level > 0 && popup_count_dots(t) < level)
            return menu;
        TextLine *look = pb_look_ahead(l);
        // The last code line before another definition closes this section, so it is not read as
        // an item.
        if (st.merge_mode && look && rline_kind(look)) {
            st.merge_mode = 2;
            return menu;
        }
        t += strspn(t, " .");
        buf_copy(whole, t);
        buf_copy(buf, t);
        char *cmd = popup_split_item(buf);
        // A submenu needs a caption without a command and a next code line at least one dot
        // deeper: "Away" followed by ".Set:/away" at level 0. At the maximum level the recursion
        // stops.
        if (!cmd && buf[0] && strcmp(buf, "-") != 0 && strncasecmp(buf, "$submenu(", 9) != 0 && look &&
            level < POPUP_MAX_LEVEL && popup_count_dots(look->text) >= level + 1) {
            // Kept now, since building the submenu evaluates captions and may free l.
            ScriptFile *file = line_owner(l);
            st.item_number++;
            st.cursor = look;
            HMENU sub = pb_build(level + 1);
            if (!pb_alive()) {
                if (sub)
                    ops.destroy(sub);
                // A null cursor keeps the other levels from reading freed lines. The unfinished
                // submenu is not attached yet, so it is destroyed here.
                st.cursor = nullptr;
                return menu;
            }
            if (sub) {
                // The caption is evaluated after its items are built. If it comes out empty, the
                // whole submenu goes.
                if (!pb_eval(buf, file) || !pb_alive()) {
                    ops.destroy(sub);
                } else {
                    int style;
                    unsigned flags = popup_parse_style(buf, POPUP_MF_POPUP, &style);
                    // A submenu whose items all dropped out is shown greyed.
                    if (ops.count(sub) == 0)
                        flags |= POPUP_MF_GRAYED;
                    if (!ops.append_submenu(menu, sub, buf, flags, pb_data(style)))
                        ops.destroy(sub);
                }
                if (!pb_alive()) {
                    st.cursor = nullptr;
                    return menu;
                }
            }
            // The section ended inside the submenu, so this level ends too.
            if (st.merge_mode == 2)
                return menu;
            // The cursor isn't moved on: the nested build left it at the first line it did not
            // take.
            continue;
        }
        if (!cmd && strncasecmp(buf, "$submenu(", 9) == 0)
            pb_submenu_line(menu, l, whole);
        else
            pb_entry(menu, l, buf, cmd, 0);
        if (!pb_alive()) {
            st.cursor = nullptr;
            return menu;
        }
        st.item_number++;
        st.cursor = l->next;
    }
    return menu;
}

// Generated lines carry the ids of their items, so free them once the menu made from them is
// finished with.
void popup_free_generated()
{
    list_free(&popup_state.generated);
}

// Ids repeat from build to build, so one left on a line could match an item of a later menu.
void popup_clear_item_ids()
{
    for (ScriptFile *f = popup_files; f; f = f->next)
        for (TextLine *l = f->lines; l; l = l->next)
            pline_item_id(l) = 0;
    for (ScriptFile *f = remote_files; f; f = f->next)
        if (f->kind == 2)
            for (TextLine *l = f->lines; l; l = l->next)
                pline_item_id(l) = 0;
}

// --- "menu" sections -----------------------------------------------------------------------

TextLine *popup_find_window_event_item(ScriptFile *file, TextLine *first, int code, int *status)
{
    // Steps over the event items at the start of a section and returns the first ordinary line, or
    // null at the end of the list. Given a code and a status, it also copies the commands of the
    // first item with that code into st.commands and sets *status to 1.
    PopupState &st = popup_state;
    if (status)
        *status = 0;
    TextLine *l = first;
    while (l) {
        if (line_comment_class(l) != LINE_CODE || !*(l->text + strspn(l->text, " "))) {
            l = l->next;
            continue;
        }
        const char *cmd = nullptr;
        int c = popup_event_item_code(l->text, &cmd);
        if (!c)
            return l;
        // A status already set blocks a second copy, so the first matching item wins.
        int collect = code && c == code && status && !*status;
        const char *part = cmd;
        // The colon is dropped but a brace is kept, because the depth count below needs it.
        if (*part == ':') {
            part++;
            part += strspn(part, " ");
        }
        if (collect) {
            list_free(&st.commands);
            st.file = file;
        }
        int depth = 0;
        // A one-line command ends at once with depth 0. A block runs on until its braces close.
        // The first line gives just the part after the event word, the others their whole text.
        for (int first_line = 1; l; first_line = 0) {
            const char *text = first_line ? part : l->text;
            if (collect) {
                TextLine *h = list_append(st.commands, text, 0);
                if (h) {
                    st.commands = h;
                    // The list's head has its last node as prev, so this is the line just added.
                    // It records the depth before its own braces.
                    TextLine *node = h->prev;
                    line_brace_depth(node) = depth;
                    line_set_owner(node, file);
                    line_comment_class(node) = line_comment_class(l);
                }
            }
            depth = script_update_brace_depth(text, depth, 0);
            l = l->next;
            if (depth <= 0)
                break;
        }
        if (collect)
            *status = 1;
    }
    return nullptr;
}

// A section's first ordinary line, or null when the section has none; *depth the section
// depth before it.
static TextLine *pm_first_ordinary(TextLine *menu_line, int *depth)
{
    TextLine *l = popup_find_window_event_item(line_owner(menu_line), menu_line->next, 0, nullptr);
    // The header's brace gives 1, and the event items stepped over are added, so the merge starts
    // with the right section depth.
    int d = script_update_brace_depth(menu_line->text, 0, 0);
    for (TextLine *s = menu_line->next; s && s != l; s = s->next)
        if (line_comment_class(s) == LINE_CODE)
            d = script_update_brace_depth(s->text, d, 0);
    *depth = d;
    // The next definition, or the brace that closes the section: no ordinary items.
    if (!l || rline_kind(l) || d <= 0 || script_update_brace_depth(l->text, d, 0) <= 0)
        return nullptr;
    return l;
}

int popup_add_script_menus(HMENU menu, const char *name, int mode, ScriptFile *preferred, int *counter,
                           HWND window)
{
    // Mode 0 adds the ordinary items of matching sections to menu, mode 2 returns 1 if any section
    // matches, and another mode is an event code whose commands are collected. That last mode
    // returns 0, and the caller finds its result in popup_state.
    PopupState &st = popup_state;
    if (preferred && !scriptfile_is_valid(preferred))
        preferred = nullptr;
    unsigned generation = event_index_generation;
    int separated = 0;
    char wanted[BUF_NAME];
    buf_copy(wanted, name ? name : "");
    // Pass 0 takes the preferred file's sections and pass 1 those of the others, so the preferred
    // file's items come first. Without one, pass 1 takes them all.
    for (int pass = preferred ? 0 : 1; pass < 2; pass++) {
        for (TextLine *e = event_lists[0]; e; e = e->next) {
            if (!ientry_enabled(e))
                continue;
            TextLine *line = ientry_source(e);
            ScriptFile *file = line_owner(line);
            if (pass == 0 ? file != preferred : (preferred && file == preferred))
                continue;
            if (!popup_menu_header_matches(line->text, wanted))
                continue;
            if (mode == 2)
                return 1;
            // Picks the match by number: a counter of 3 skips two sections and uses the third.
            if (counter && --*counter > 0)
                continue;
            if (mode != 0) {
                int status = 0;
                popup_find_window_event_item(file, line->next, mode, &status);
                if (status)
                    st.file = file;
                return 0;
            }
            int depth = 0;
            TextLine *first = pm_first_ordinary(line, &depth);
            if (first && menu) {
                // One separator sets off everything this call adds, and none is put in when no
                // section has ordinary items.
                if (!separated) {
                    pb_separator(menu);
                    separated = 1;
                }
                // Mode 1 with the root set makes pb_build append to the caller's menu and stop at
                // the section's end. The item number is not reset, so ids run on from one section
                // to the next.
                st.merge_mode = 1;
                st.root = menu;
                st.block_depth = 0;
                st.section_depth = depth;
                st.cursor = first;
                st.file = file;
                buf_copy(st.name, wanted);
                st.target = window;
                // Without a window (the menu bar with none open) the current connection serves.
                if (ServerConnection *c = conn_of_window(window); conn_is_valid(c))
                    st.conn = c;
                else if (!conn_is_valid(st.conn))
                    st.conn = conn_get_current();
                popup_build(0);
                // Cleared so that the next ordinary build makes its own menu instead of adding to
                // this one.
                st.merge_mode = 0;
                st.root = nullptr;
                st.file = nullptr;
                st.cursor = nullptr;
            }
            if (counter)
                return mode == 0 ? 1 : 0;
            // A section that loaded or unloaded scripts leaves the index rebuilt under us.
            if (generation != event_index_generation)
                return mode == 0 ? 1 : 0;
        }
    }
    // Mode 0 reports 1 for a given menu even when no section matched.
    return mode == 0 && menu ? 1 : 0;
}

// --- Cleaning ------------------------------------------------------------------------------

static int mc_separator_at(HMENU menu, int position)
{
    // Positions outside the menu give 0, so callers may probe one before or after the entries.
    PopupEntry e{};
    return position >= 0 && popup_menu_ops->get(menu, position, &e) && e.separator;
}

static void mc_trim_end(HMENU menu)
{
    for (int n = popup_menu_ops->count(menu); n > 0 && mc_separator_at(menu, n - 1); n--)
        popup_menu_ops->remove(menu, n - 1);
}

// Moves the entries over, leaving source empty but not destroyed.
void menu_append_items_of(HMENU target, HMENU source)
{
    const PopupMenuOps &ops = *popup_menu_ops;
    if (ops.count(source) > 0)
        pb_separator(target);
    PopupEntry e{};
    // Position 0 is read each time because removing it shifts the rest down.
    while (ops.count(source) > 0 && ops.get(source, 0, &e)) {
        if (e.separator)
            pb_separator(target);
        else if (e.submenu)
            ops.append_submenu(target, e.submenu, e.text, e.flags, e.data);
        else
            ops.append_item(target, e.id, e.text, e.flags, e.data);
        // Removing detaches an entry without destroying its submenu, which now belongs to target.
        ops.remove(source, 0);
    }
}

void menu_clean(HMENU menu)
{
    const PopupMenuOps &ops = *popup_menu_ops;
    if (!menu)
        return;
    int n = ops.count(menu);
    for (int i = 0; i < n; i++) {
        PopupEntry e{};
        // Submenus are cleaned before the entries of this level are compared.
        if (ops.get(menu, i, &e) && e.submenu)
            menu_clean(e.submenu);
    }
    mc_trim_end(menu);
    // Each submenu takes in the later ones of its name from other builds. One pass in order
    // serves: an earlier entry had no partner, and taking partners out makes none.
    for (int i = 0; i < ops.count(menu); i++) {
        PopupEntry a{};
        if (!ops.get(menu, i, &a) || !a.submenu)
            continue;
        int merged = 0;
        for (int j = i + 1; j < ops.count(menu);) {
            PopupEntry b{};
            // Names match without regard to case over 250 characters. Two entries with the same
            // serial come from one build and stay apart, even with equal names.
            if (!ops.get(menu, j, &b) || !b.submenu || strncasecmp(a.text, b.text, 250) != 0 ||
                (a.data >> 16) == (b.data >> 16)) {
                j++;
                continue;
            }
            // Items move first, then the entry goes, then the emptied submenu is destroyed.
            // Destroying it earlier would take its nested submenus along.
            menu_append_items_of(a.submenu, b.submenu);
            ops.remove(menu, j);
            ops.destroy(b.submenu);
            // Taking out an entry that stood between two separators leaves them side by side, so
            // one is removed.
            while (mc_separator_at(menu, j) && mc_separator_at(menu, j - 1))
                ops.remove(menu, j);
            // A submenu greyed for being empty now has items and is enabled. Style bit 2 means the
            // definition asked for grey, so that stays.
            if (!(a.data & 2))
                ops.set_flags(menu, i, a.flags & ~(POPUP_MF_GRAYED | POPUP_MF_DISABLED));
            merged = 1;
        }
        // What came over may hold names of its own that now meet.
        if (merged)
            menu_clean(a.submenu);
    }
    // A merged entry may have been the last one and left a separator behind it at the end.
    mc_trim_end(menu);
}

// --- $style and $submenu --------------------------------------------------------------------

int idf_style(IdfCall *call)
{
    // Called twice: first to take one or two arguments and have them evaluated, then to make the
    // value.
    if (token_arg_count(call->ident) == 0) {
        int r = idf_begin(call, 99);
        if (r == IDF_EVAL_ARGS && (idf_arg_count(call) < 1 || idf_arg_count(call) > 2)) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        return r;
    }
    if (idf_begin(call, 99))
        return IDF_EVAL_ARGS;
    // An empty second argument gives an empty value, so no style prefix is written.
    if (idf_arg_count(call) == 2 && !*idf_arg_text(call, 1))
        call->value[0] = 0;
    else
        snprintf(call->value, 40, "$style(%ld)", strtol(idf_arg_text(call, 0), nullptr, 10));
    return idf_done(call);
}

// Runs "return <text>" with $1 set to param: the executor's result, the value in out.
static int sm_return(IdfCall *call, const char *statement, const char *param, char *out)
{
    EvalContext *ctx = call->ctx;
    // The line needs writable text of its own, freed once the executor is done.
    char *copy = strdup(statement);
    if (!copy)
        return -1;
    TextLine one{};
    one.text = copy;
    // A list of one line: its prev points to itself as the tail.
    one.prev = &one;
    ScriptFile *file = call->file && scriptfile_is_valid(call->file) ? call->file : nullptr;
    line_set_owner(&one, file);
    out[0] = 0;
    ExecArgs a{};
    a.window = call->window;
    a.lines = &one;
    a.params = param;
    a.mode = ctx && ctx->event_flag ? 2 : 1;
    a.depth = (ctx ? ctx->depth : 0) + 1;
    a.statement = out;
    a.show = ctx ? ctx->show : 1;
    a.ident_call = 1;
    a.event = ctx ? ctx->event : nullptr;
    a.owns_locals = 1;
    a.file = file;
    a.text_holder = ctx ? ctx->bang_text : nullptr;
    a.compare = ctx ? ctx->compare : nullptr;
    a.return_holder = ctx ? ctx->result : nullptr;
    a.invocation = call->invocation;
    a.conn = call->conn;
    int r = script_exec_lines(&a);
    free(copy);
    // A value is kept for result 3 alone. For the others out is emptied, so callers don't read
    // leftover text.
    if (r != 3)
        out[0] = 0;
    return r;
}

// Adds a line marked as code and owned by the file of the "$submenu(" line. Gives 0 when the list
// can't grow.
static int sm_append(const char *text)
{
    TextLine *h = list_append(popup_state.pending, text, 0);
    if (!h)
        return 0;
    popup_state.pending = h;
    line_set_owner(h->prev, popup_state.pending_owner);
    line_comment_class(h->prev) = LINE_CODE;
    return 1;
}

// Runs its argument with "begin", then 1, 2, 3 and so on, then "end", and collects the returned
// lines in popup_state.pending, where pb_submenu_line picks them up. Its own value is empty.
int idf_submenu(IdfCall *call)
{
    if (token_arg_count(call->ident) == 0) {
        int r = idf_begin(call, 99);
        if (r != IDF_EVAL_ARGS)
            return r;
        if (idf_arg_count(call) != 1) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        // The argument runs once per item: it is not evaluated here.
        token_state(idf_arg(call, 0)) = TOKEN_EVALUATED;
        return r;
    }
    if (idf_begin(call, 99))
        return IDF_EVAL_ARGS;
    static int sm_running;
    PopupState &st = popup_state;
    // Outside a popup build, or when called from its own argument, it gives nothing. The second
    // case would otherwise recurse.
    if (!st.in_submenu || sm_running) {
        call->value[0] = 0;
        return idf_done(call);
    }
    char statement[BUF_LINE], value[BUF_LINE], line[BUF_LINE];
    snprintf(statement, sizeof statement, "return %s", idf_arg_text(call, 0));
    // Without $1 each number would return the same text, so the numbered runs are skipped.
    int numbered = strstr(idf_arg_text(call, 0), "$1") != nullptr;
    sm_running = 1;
    int added = 0, failed = 0, oom = 0;
    int r = sm_return(call, statement, "begin", value);
    if (r == 0 || r == 2 || r < 0)
        failed = 1;
    else if (value[0] && !sm_append(value))
        oom = 1;
    int ended = 0;
    // At most 250 numbered runs, in case the argument never returns an ending value.
    for (int n = 1; numbered && !failed && !oom && n <= 250; n++) {
        char number[16];
        snprintf(number, sizeof number, "%d", n);
        r = sm_return(call, statement, number, value);
        if (r == 0 || r == 2 || r < 0) {
            failed = 1;
            break;
        }
        char *colon = strchr(value, ':');
        // "Bob:/query Bob" is an item and "-" a separator. An empty value, or text without a
        // colon, ends the list.
        if (!value[0] || (strcmp(value, "-") != 0 && !colon)) {
            ended = 1;
            break;
        }
        if (colon) {
            char label[BUF_LINE];
            snprintf(label, sizeof label, "%.*s", (int)(colon - value), value);
            // The label is evaluated now and the command is left as returned. An empty label skips
            // this number but does not end the list.
            if (!pb_eval(label, st.pending_owner))
                continue;
            snprintf(line, sizeof line, "%s:%s", label, colon + 1);
        } else {
            buf_copy(line, value);
        }
        if (!sm_append(line)) {
            oom = 1;
            break;
        }
        added++;
    }
    // "end" runs after a proper ending value, not when the 250 runs are used up.
    if (ended && !failed && !oom) {
        r = sm_return(call, statement, "end", value);
        if (r == 0 || r == 2 || r < 0)
            failed = 1;
        else if (value[0] && !sm_append(value))
            oom = 1;
    }
    sm_running = 0;
    // The "begin" and "end" lines are dropped too when no numbered run gave an entry.
    if (!added || failed || oom)
        list_free(&st.pending);
    call->value[0] = 0;
    idf_done(call);
    if (oom)
        return idf_fail(call, IDF_ERR_MEMORY);
    // A failure without an error text counts as an empty value.
    return failed && script_error_text[0] ? IDF_ERROR : IDF_VALUE;
}

#ifndef _WIN32
// --- Menus as records (no window system) ----------------------------------------------------

#include <vector>

namespace {

struct RecordMenu {
    std::vector<PopupEntry> entries;
};

RecordMenu *rm_of(HMENU menu)
{
    // Handles here are plain pointers, so only those made by rm_create may be passed in.
    return reinterpret_cast<RecordMenu *>(menu);
}

HMENU rm_create()
{
    // Without memory this gives null, which the builder checks for, and not an exception.
    return reinterpret_cast<HMENU>(new (std::nothrow) RecordMenu());
}

void rm_destroy(HMENU menu)
{
    RecordMenu *m = rm_of(menu);
    if (!m)
        return;
    // Takes the whole tree: plain items hold a null submenu, which returns at once. A submenu to
    // be kept has to be removed from its parent first.
    for (PopupEntry &e : m->entries)
        rm_destroy(e.submenu);
    delete m;
}

int rm_count(HMENU menu)
{
    // A null menu gives -1, so callers test for a count above 0.
    return rm_of(menu) ? (int)rm_of(menu)->entries.size() : -1;
}

int rm_get(HMENU menu, int position, PopupEntry *out)
{
    RecordMenu *m = rm_of(menu);
    if (!m || position < 0 || position >= (int)m->entries.size())
        return 0;
    *out = m->entries[(size_t)position];
    return 1;
}

int rm_add(HMENU menu, const PopupEntry &e)
{
    if (!rm_of(menu))
        return 0;
    rm_of(menu)->entries.push_back(e);
    return 1;
}

int rm_append_item(HMENU menu, int id, const char *text, unsigned flags, uintptr_t data)
{
    PopupEntry e{};
    e.id = id;
    e.flags = flags;
    e.data = data;
    buf_copy(e.text, text);
    return rm_add(menu, e);
}

int rm_append_submenu(HMENU menu, HMENU sub, const char *text, unsigned flags, uintptr_t data)
{
    PopupEntry e{};
    e.submenu = sub;
    // The popup flag is added even if the caller left it out.
    e.flags = flags | POPUP_MF_POPUP;
    e.data = data;
    buf_copy(e.text, text);
    return rm_add(menu, e);
}

int rm_append_separator(HMENU menu)
{
    PopupEntry e{};
    e.separator = 1;
    return rm_add(menu, e);
}

int rm_remove(HMENU menu, int position)
{
    RecordMenu *m = rm_of(menu);
    if (!m || position < 0 || position >= (int)m->entries.size())
        return 0;
    // Erases the record alone. The submenu it pointed to lives on, which the merging code relies
    // on.
    m->entries.erase(m->entries.begin() + position);
    return 1;
}

int rm_set_flags(HMENU menu, int position, unsigned flags)
{
    RecordMenu *m = rm_of(menu);
    if (!m || position < 0 || position >= (int)m->entries.size())
        return 0;
    m->entries[(size_t)position].flags = flags;
    return 1;
}

// Filled by position, in the order of the PopupMenuOps fields.
const PopupMenuOps record_ops = {rm_create, rm_destroy,  rm_count,  rm_get,      rm_append_item,
                                 rm_append_submenu, rm_append_separator, rm_remove, rm_set_flags};

}  // namespace

const PopupMenuOps *popup_platform_menu_ops()
{
    return &record_ops;
}
#endif
