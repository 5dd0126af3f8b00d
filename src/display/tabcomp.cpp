/*
 * Works out what a Tab press completes to, using text and lists alone. Two recent-target lists per
 * connection run oldest to newest, and a node's tag marks where cycling has got to, so code that
 * adds or removes nodes has to look after that mark. Other functions find the word at the caret,
 * take a status symbol off it, and search nick rows or channel names from a position the caller
 * keeps. The result is then spliced back between the text before and after the word.
 */
#include "display/tabcomp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/match.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "irc/services.h"

namespace {

bool has_wild(const char *text)
{
    return std::strpbrk(text, "*?") != nullptr;
}

TextLine *find_nick(TextLine *list, const char *nick)
{
    for (TextLine *n = list; n; n = n->next)
        if (text_equal_nocase(n->text, nick))
            return n;
    return nullptr;
}

// Removes the node, handing its mark on to the node after it when asked.
void remove_node(TextLine **list, TextLine *node, bool pass_mark)
{
    // Cycling next takes the node before the marked one, so the newer neighbour inherits the mark:
    // in a, b, c with b marked, removing b marks c and the next step still gives a. Without a
    // newer neighbour the mark can go, since an unmarked list starts from its newest node anyway.
    if (pass_mark && node->tag && node->next)
        node->next->tag = 1;
    *list = list_remove(*list, node);
}

}  // namespace

int tabcomp_add_target(const char *nick, int list, ServerConnection *conn)
{
    // list is 1 or 2 and becomes index 0 or 1 below.
    if (!conn || !nick || !*nick || (list != 1 && list != 2))
        return 0;
    if (std::strchr(nick, '.') || text_equal_nocase(nick, conn_nick(conn)) ||
        (conn->server_host[0] && text_equal_nocase(nick, conn->server_host)) ||
        (conn->server_name[0] && text_equal_nocase(nick, conn->server_name)))
        return 0;
    if (std::strlen(nick) > (size_t)BUF_NAME_CAP)
        return 0;
    TextLine **head = &conn->recent_targets[list - 1];
    intptr_t mark = 0;
    if (TextLine *same = find_nick(*head, nick)) {
        // A nick already listed moves to the newest end and keeps its mark, so no nick is added
        // twice.
        mark = same->tag;
        *head = list_remove(*head, same);
    }
    // Drops the oldest entries first, leaving room for one more before the append.
    while (list_count(*head) >= TABCOMP_TARGETS_MAX)
        *head = list_pop_front(*head);
    TextLine *now = list_append(*head, nick, mark);
    if (!now)
        return 0;
    *head = now;
    return 1;
}

void tabcomp_rename_target(const char *old_nick, const char *new_nick, ServerConnection *conn)
{
    if (!conn || !old_nick || !new_nick)
        return;
    // head is a reference, so removing the first node updates the connection's own list pointer.
    for (TextLine *&head : conn->recent_targets) {
        TextLine *node = find_nick(head, old_nick);
        if (!node)
            continue;
        // Copied before the old text is freed; a renamed node keeps its place and its mark. A name
        // that is too long or cannot be copied drops the node instead.
        char *text = strdup(new_nick);
        if (!text || std::strlen(text) > (size_t)BUF_NAME_CAP) {
            free(text);
            head = list_remove(head, node);
            continue;
        }
        free(node->text);
        node->text = text;
    }
}

int tabcomp_remove_target(const char *nick, ServerConnection *conn)
{
    if (!conn || !nick || !*nick)
        return 0;
    int removed = 0;
    for (TextLine *&head : conn->recent_targets) {
        if (TextLine *node = find_nick(head, nick)) {
            remove_node(&head, node, true);
            removed = 1;
        }
    }
    return removed;
}

void tabcomp_reset(ServerConnection *conn)
{
    if (!conn)
        return;
    conn->tab_pattern[0] = 0;
    conn->tab_cycled_msg = 0;
    conn->tab_channel_index = 0;
    // The row search keeps the last match and starts one after it, so -1 means row 0; the channel
    // search keeps the next index to try, so its start is 0.
    conn->tab_nick_index = -1;
    conn->tab_notify_index = 0;
    for (TextLine *n = conn->recent_targets[0]; n; n = n->next)
        n->tag = 0;
}

// Steps from newest to oldest: a, b, c gives c, b, a, then returns 1 with an empty nick and no
// mark, and the call after that gives c again. Returns 0 only for an empty list.
int tabcomp_cycle_step(TextLine *list, char *nick, int size)
{
    if (size > 0)
        nick[0] = 0;
    if (!list)
        return 0;
    TextLine *take = nullptr;
    TextLine *marked = nullptr;
    for (TextLine *n = list; n; n = n->next)
        if (n->tag) {
            marked = n;
            break;
        }
    if (!marked) {
        // The head's prev is the newest node, which is also why a marked head has to end the cycle
        // before prev is followed.
        take = list->prev;
    } else {
        marked->tag = 0;
        if (marked == list)
            return 1;  // past the oldest: the cycle ends
        take = marked->prev;
    }
    take->tag = 1;
    buf_copy(nick, size, take->text);
    return 1;
}

// True while nothing follows the target: "/msg " and "/msg bob " pass, "/msg bob hi" does not, nor
// does a target starting with $ or %.
int tabcomp_is_bare_msg(const char *text)
{
    if (!text || !text_starts_nocase(text, "/msg "))
        return 0;
    const char *p = text + 5;
    while (*p == ' ')
        p++;
    if (!*p)
        return 1;
    if (*p == '$' || *p == '%')
        return 0;
    while (*p && *p != ' ')
        p++;
    while (*p == ' ')
        p++;
    return *p == 0;
}

int tabcomp_text_wants_tab(const char *text, int caret)
{
    if (!text || !*text)
        return 0;
    if (text_starts_nocase(text, "/msg "))
        return 1;
    int len = (int)std::strlen(text);
    if (caret > len)
        caret = len;
    // With the caret at the start there is no character before it, so the first one is judged.
    char before = caret <= 0 ? text[0] : text[caret - 1];
    return before != ' ';
}

int tabcomp_msg_nick(const char *text, char *nick, int size)
{
    if (size > 0)
        nick[0] = 0;
    if (!text)
        return 0;
    while (*text == ' ')
        text++;
    if (!text_starts_nocase(text, "/msg "))
        return 0;
    const char *p = text + 5;
    while (*p == ' ')
        p++;
    size_t n = std::strcspn(p, " ");
    if (!n)
        return 0;
    buf_copy(nick, size, std::string(p, n).c_str());
    return 1;
}

int tabcomp_word_span(const char *text, int caret, int *start, int *end)
{
    if (!text)
        return 0;
    int len = (int)std::strlen(text);
    if (caret < 0)
        caret = 0;
    if (caret > len)
        caret = len;
    int e = caret;
    while (e < len && text[e] != ' ')
        e++;
    int s = caret;
    while (s > 0 && text[s - 1] != ' ')
        s--;
    if (s == e)
        return 0;
    // The last comma outside parentheses starts a new word (a comma-separated list, or
    // the argument being typed inside an identifier's brackets).
    int depth = 0;
    // Scanning backwards, a closing bracket hides commas up to its opening one: "$f(a,b" yields
    // "b", while "$f(a,b)" stays whole. A word ending in a comma leaves nothing, and start and end
    // are then not written.
    for (int i = e - 1; i >= s; i--) {
        if (text[i] == ')')
            depth++;
        else if (text[i] == '(' && depth > 0)
            depth--;
        else if (text[i] == ',' && depth == 0) {
            s = i + 1;
            break;
        }
    }
    if (s < e && text[s] == '=')
        s++;
    if (s >= e)
        return 0;
    *start = s;
    *end = e;
    return 1;
}

char tabcomp_take_symbol(std::string &word, const char *prefixes, int *lone)
{
    if (lone)
        *lone = 0;
    // Words starting with $ or % keep that character even when it is listed as a prefix.
    if (word.empty() || !prefixes || word[0] == '$' || word[0] == '%' || !std::strchr(prefixes, word[0]))
        return 0;
    char symbol = word[0];
    word.erase(0, 1);
    if (word.empty() && lone)
        *lone = 1;
    return symbol;
}

int tabcomp_keeps_pattern(const char *saved, const char *word)
{
    if (!saved || !*saved || !word)
        return 0;
    const bool evaluated = saved[0] == '$' || saved[0] == '%';
    // Evaluated text must match by exact case, a plain pattern in any case.
    if (evaluated ? std::strncmp(word, saved, std::strlen(saved)) == 0 : text_starts_nocase(word, saved))
        return 1;
    // A completed word need not begin with its wildcard pattern: "*ob" still holds for "Bob", but
    // a word with wildcards of its own counts as newly typed.
    return !evaluated && has_wild(saved) && !has_wild(word) && text_match_wild(saved, word, 0);
}

std::string tabcomp_row_match(const char *row, const char *pattern, char symbol, const char *prefixes)
{
    char text[BUF_LINE];
    buf_copy(text, row ? row : "");
    text_strip_codes(text, 31);
    const char *p = text;
    // Only the row's first character is compared with the symbol; the loop below then skips all
    // leading prefixes, so "@+bob" is matched and returned as "bob".
    if (symbol && *p != symbol)
        return "";
    while (*p && prefixes && std::strchr(prefixes, *p))
        p++;
    if (!*p)
        return "";
    bool hit = has_wild(pattern) ? text_match_wild(pattern, p, 0) != 0 : text_starts_nocase(p, pattern);
    return hit ? std::string(p) : std::string();
}

std::string tabcomp_search_rows(const std::vector<std::string> &rows, int *index, const char *pattern,
                                char symbol, const char *prefixes)
{
    const int count = (int)rows.size();
    int from = *index < 0 ? 0 : *index + 1;
    // The second pass covers every row again, so a sole match is found repeatedly. With index 2 of
    // 5 rows the order is 3, 4, then 0 to 4; index stays unchanged when nothing matches.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = pass ? 0 : from; i < count; i++) {
            std::string nick = tabcomp_row_match(rows[i].c_str(), pattern, symbol, prefixes);
            if (!nick.empty()) {
                *index = i;
                return nick;
            }
        }
    }
    return "";
}

std::vector<std::string> tabcomp_channel_candidates(std::vector<std::string> names, const char *current)
{
    auto less = [](const std::string &a, const std::string &b) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; i++) {
            int x = text_lower_ascii(a[i]), y = text_lower_ascii(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    };
    // Stable, so of names differing only in case the earliest given survives the duplicate check;
    // current goes first whatever its order.
    std::stable_sort(names.begin(), names.end(), less);
    std::vector<std::string> out;
    if (current && *current)
        out.push_back(current);
    for (const std::string &n : names) {
        if (n.empty())
            continue;
        bool seen = false;
        for (const std::string &o : out)
            seen = seen || text_equal_nocase(o.c_str(), n.c_str());
        if (!seen)
            out.push_back(n);
    }
    return out;
}

std::string tabcomp_search_channels(const std::vector<std::string> &names, int *index, const char *pattern)
{
    const int count = (int)names.size();
    if (!count)
        return "";
    // A match on the last name stores index == count, which wraps to 0 here.
    int start = *index < 0 || *index >= count ? 0 : *index;
    for (int k = 0; k < count; k++) {
        int i = (start + k) % count;
        if (text_starts_nocase(names[i].c_str(), pattern)) {
            *index = i + 1;
            return names[i];
        }
    }
    return "";
}

std::string tabcomp_build_text(const std::string &before, const std::string &completion, const std::string &after)
{
    std::string out;
    // A part that would pass the cap is left out whole, never cut, and a shorter later part may
    // still be added.
    for (const std::string *part : {&before, &completion, &after})
        if (out.size() + part->size() <= (size_t)BUF_LINE_CAP)
            out += *part;
    return out;
}
