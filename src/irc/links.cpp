// The links list window: a LINKS reply drawn as a tree of servers, connecting to a server
// named in one of its lines, and the parts of such a line for $link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/match.h"
#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "identifiers/handler.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "win/window.h"

namespace {

const int links_depth_colours[5] = {COLOUR_NORMAL, COLOUR_INFO, COLOUR_INFO2, COLOUR_CTCP, COLOUR_OTHER};

// "server,hub,hops information": the server, and the hub when there is one.
bool links_fields(const char *text, std::string *server, std::string *hub, std::string *rest)
{
    const char *comma = strchr(text, ',');
    if (!comma)
        return false;
    server->assign(text, comma - text);
    const char *after = comma + 1;
    const char *second = strchr(after, ',');
    hub->assign(after, second ? (size_t)(second - after) : strlen(after));
    rest->assign(second ? second + 1 : "");
    return true;
}

// Draws the node at the depth into the window; the node leaves the list.
void links_draw(TextLine *node, int depth, Window *w, ServerConnection *conn, std::string *server)
{
    std::string hub, rest;
    links_fields(node->text, server, &hub, &rest);
    conn->links_lines = list_remove(conn->links_lines, node);
    std::string hops, info;
    size_t blank = rest.find(' ');
    hops = rest.substr(0, blank);
    if (blank != std::string::npos)
        info = rest.substr(blank + 1);
    std::string text(depth, '\t');
    text += *server;
    if (!hops.empty()) {
        text += " (" + hops + ")";
        if (!info.empty())
            text += " " + info;
    }
    if (text.size() > BUF_LINE_CAP)
        text.resize(BUF_LINE_CAP);
    uint32_t colour = colour_ref(links_depth_colours[depth % 5]);
    if (const NickListSeam *box = nicklist_seam())
        box->insert(w->listHwnd, -1, text.c_str(), (intptr_t)colour);
    char copy[BUF_LINE];
    buf_copy(copy, text.c_str());
    for (char *p = copy; *p; p++)
        if (*p == '\t')
            *p = ' ';
    text_trim_left_char(copy, ' ');
    text_trim_right_char(copy, ' ');
    text_collapse_char(copy, ' ');
    if (TextLine *head = list_append(w->lines, copy, (intptr_t)colour))
        w->lines = head;
    linebuf_changes++;
}

// The lines not yet drawn, by hub: the children of a server named without wildcards are the
// lines whose hub equals its name (case aside), found without rescanning the whole list. Each
// line keeps its place in the list, so that the first child found is the first in list order.
struct LinksIndex {
    bool usable = false;
    std::vector<TextLine *> lines;  // by place
    std::vector<char> drawn;
    std::unordered_map<std::string, std::vector<int>> by_hub;  // places, in order
    std::unordered_map<std::string, size_t> next;              // first place not yet looked at
    std::unordered_map<TextLine *, int> place;
};

std::string links_key(const std::string &name)
{
    std::string key(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return key;
}

// A name the wildcard match compares character by character: none of its special characters.
bool links_literal(const std::string &name)
{
    return name.find_first_of("*?&") == std::string::npos;
}

void links_index_build(LinksIndex *index, TextLine *lines)
{
    *index = LinksIndex{};
    for (TextLine *t = lines; t; t = t->next) {
        std::string server, hub, rest;
        // The walk stops at a line without fields; so does the index, by not being used.
        if (!links_fields(t->text, &server, &hub, &rest))
            return;
        int at = (int)index->lines.size();
        index->lines.push_back(t);
        index->place[t] = at;
        index->by_hub[links_key(hub)].push_back(at);
    }
    index->drawn.assign(index->lines.size(), 0);
    index->usable = true;
}

void links_index_drawn(LinksIndex *index, TextLine *node)
{
    if (!index || !index->usable)
        return;
    auto it = index->place.find(node);
    if (it == index->place.end())
        return;
    index->drawn[it->second] = 1;
    index->place.erase(it);
}

// The first line not yet drawn whose hub the server name matches.
TextLine *links_first_child(LinksIndex *index, TextLine *lines, const std::string &server)
{
    if (index && index->usable && links_literal(server)) {
        std::string key = links_key(server);
        auto found = index->by_hub.find(key);
        if (found == index->by_hub.end())
            return nullptr;
        size_t &next = index->next[key];
        const std::vector<int> &places = found->second;
        while (next < places.size() && index->drawn[places[next]])
            next++;
        return next < places.size() ? index->lines[places[next]] : nullptr;
    }
    for (TextLine *t = lines; t; t = t->next) {
        std::string name, hub, rest;
        if (!links_fields(t->text, &name, &hub, &rest))
            break;
        if (text_match_wild(server.c_str(), hub.c_str(), 0))
            return t;
    }
    return nullptr;
}

int links_add_tree(TextLine *node, int depth, Window *w, ServerLine *line, LinksIndex *index)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    if (!win_is_live_record(w) || !conn_is_valid(conn))
        return 0;
    if (!strchr(node->text, ',')) {
        links_index_drawn(index, node);
        conn->links_lines = list_remove(conn->links_lines, node);
        return 1;
    }
    std::vector<std::string> path(1);
    links_index_drawn(index, node);
    links_draw(node, depth, w, conn, &path[0]);
    while (!path.empty()) {
        TextLine *child = links_first_child(index, conn->links_lines, path.back());
        if (!child) {
            path.pop_back();
            continue;
        }
        path.emplace_back();
        links_index_drawn(index, child);
        links_draw(child, depth + (int)path.size() - 1, w, conn, &path.back());
    }
    return 1;
}

}  // namespace

// Draws the node and, under it, every server linked to it. The tree is walked with a stack of
// its own: a hostile reply could chain thousands of servers.
int links_add_tree_line(TextLine *node, int depth, Window *w, ServerLine *line)
{
    return links_add_tree(node, depth, w, line, nullptr);
}

void links_fill_window(ServerLine *line)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    if (!conn_is_valid(conn))
        return;
    const IrcSeam *seam = irc_seam();
    Window *w = conn->links_window ? win_find_by_hwnd(conn->links_window) : nullptr;
    if (!w) {
        w = seam->create_window("Links List", WIN_KIND_LINKS, 0, conn);
        if (!conn_is_valid(conn))
            return;
        conn->links_window = w ? w->hwnd : nullptr;
    }
    if (!w || !win_is_live_record(w)) {
        list_free(&conn->links_lines);
        return;
    }
    w->connection = conn;
    const int show = conn->links_show_mode;
    conn->links_show_mode = 0;
    if (show == 1)
        seam->minimize_window(w->hwnd);
    else
        seam->activate_window(w->hwnd, show == 2 ? 2 : 0);
    w = win_find_by_hwnd(conn_is_valid(conn) ? conn->links_window : nullptr);
    if (!w) {
        if (conn_is_valid(conn))
            list_free(&conn->links_lines);
        return;
    }
    seam->wait_cursor(1);
    list_free(&w->lines);
    linebuf_changes++;
    const NickListSeam *box = nicklist_seam();
    for (int n = box ? box->count(w->listHwnd) : 0; n > 0; n--)
        box->remove(w->listHwnd, n - 1);
    print_opts.wrap_column = 0;
    print_opts.indent = 0;

    TextLine *root = nullptr;
    for (TextLine *t = conn->links_lines; t && !root; t = t->next) {
        std::string server, hub, rest;
        if (links_fields(t->text, &server, &hub, &rest) && strcasecmp(server.c_str(), hub.c_str()) == 0)
            root = t;
    }
    // The box is drawn once, at the end: row by row a large reply took minutes.
    HWND box_hwnd = w->listHwnd;
    if (box)
        box->redraw(box_hwnd, 0);
    LinksIndex index;
    links_index_build(&index, conn->links_lines);
    if (root)
        links_add_tree(root, 0, w, line, &index);
    while (conn->links_lines && links_add_tree(conn->links_lines, 0, w, line, &index))
        ;
    if (box && win_is_live_record(w) && w->listHwnd == box_hwnd)
        box->redraw(box_hwnd, 1);

    // A drawing stopped early (the window went) still restores the cursor.
    w = win_find_by_hwnd(conn_is_valid(conn) ? conn->links_window : nullptr);
    if (!w) {
        seam->wait_cursor(0);
        if (conn_is_valid(conn))
            list_free(&conn->links_lines);
        return;
    }
    seam->list_window_steps(w, LIST_WIN_SCROLL | LIST_WIN_EXTENT | LIST_WIN_ATTENTION);
    int count = box ? box->count(w->listHwnd) : -1;
    if (count > 0)
        box->set_sel(w->listHwnd, 0, 1);
    seam->list_window_steps(w, LIST_WIN_REACTIVATE);
    seam->wait_cursor(0);
    seam->list_window_steps(w, LIST_WIN_LAYOUT);
    char caption[BUF_LINE];
    if (count >= 0)
        snprintf(caption, sizeof caption, res_string(3603, nullptr), count);
    else
        buf_copy(caption, res_string(3602, nullptr));
    seam->set_caption(w, caption);
    list_free(&conn->links_lines);
}

int links_parse_line(const char *source, char *out, int part)
{
    out[0] = 0;
    if (!source)
        return 0;
    switch (part) {
    case 0: {
        const char *p = source;
        while (*p == '\t' || *p == ' ')
            p++;
        const char *end = strchr(p, ' ');
        if (end)
            snprintf(out, BUF_LINE, "%.*s", (int)(end - p), p);
        break;
    }
    case 1: {
        const char *open = strchr(source, '[');
        const char *close = open ? strchr(open + 1, ']') : nullptr;
        if (close && close > open + 1) {
            std::string inside(open + 1, close - open - 1);
            if (inside.find('.') != std::string::npos && atof(inside.c_str()) > 0)
                buf_copy(out, BUF_LINE, inside.c_str());
        }
        break;
    }
    case 2: {
        const char *open = strchr(source, '(');
        const char *close = open ? strchr(open + 1, ')') : nullptr;
        if (close && open[1] >= '0' && open[1] <= '9')
            snprintf(out, BUF_LINE, "%.*s", (int)(close - open - 1), open + 1);
        break;
    }
    case 3: {
        const char *mark = strchr(source, ']');
        if (!mark)
            mark = strchr(source, ')');
        if (mark)
            buf_copy(out, BUF_LINE, mark + 1);
        break;
    }
    default: break;
    }
    return out[0] != 0;
}

int links_connect_from_line(const char *line, ServerConnection *conn)
{
    if (!line || !line[0] || !conn_is_valid(conn))
        return 0;
    const char *p = line;
    while (*p == '\t')
        p++;
    // The server is one word and never a switch: the reply's text cannot add switches,
    // ports or passwords to the command.
    char word[BUF_LINE];
    word[0] = 0;
    char inside[BUF_LINE];
    const char *open = strchr(line, '[');
    const char *close = open ? strchr(open + 1, ']') : nullptr;
    if (close && close > open + 1) {
        snprintf(inside, sizeof inside, "%.*s", (int)(close - open - 1), open + 1);
        if (strchr(inside, '.') && (atof(inside) > 0 || *p == '*'))
            snprintf(word, sizeof word, "%.*s", (int)strcspn(inside, " \t"), inside);
    }
    if (!word[0]) {
        if (*p == '*') {
            irc_seam()->print_line(conn->status_window, res_string(3601, nullptr), colour_ref(COLOUR_INFO));
            return 0;
        }
        const char *blank = strchr(p, ' ');
        if (!blank)
            return 0;
        snprintf(word, sizeof word, "%.*s", (int)(blank - p), p);
    }
    if (!word[0] || word[0] == '-') {
        irc_seam()->print_line(conn->status_window, res_string(3601, nullptr), colour_ref(COLOUR_INFO));
        return 0;
    }
    const char *command = irc_seam()->key_down(0x10) ? "/!.server -m $1" : "/!.server $1";
    return irc_seam()->run_command(conn->status_window, command, word, conn);
}

int idf_link(IdfCall *call)
{
    int r = idf_begin(call, 1);
    if (r != 0)
        return r;
    if (idf_arg_count(call) != 1)
        return idf_fail(call, IDF_ERR_INVALID);
    call->value[0] = 0;
    ServerConnection *conn = idf_connection(call);
    Window *w = conn_is_valid(conn) && conn->links_window ? win_find_by_hwnd(conn->links_window) : nullptr;
    if (!w)
        return idf_done(call);
    long long n = atoll(idf_arg_text(call, 0));
    if (n <= 0) {
        int count = 0;
        for (TextLine *t = w->lines; t; t = t->next)
            count++;
        snprintf(call->value, BUF_LINE, "%d", count);
        return idf_done(call);
    }
    TextLine *t = w->lines;
    for (long long i = 1; t && i < n; i++)
        t = t->next;
    if (!t)
        return idf_done(call);
    const char *prop = idf_property(call);
    int part = 0;
    if (strcasecmp(prop, "ip") == 0)
        part = 1;
    else if (strcasecmp(prop, "level") == 0)
        part = 2;
    else if (strcasecmp(prop, "info") == 0)
        part = 3;
    links_parse_line(t->text, call->value, part);
    return idf_done(call);
}
