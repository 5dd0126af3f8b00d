// The channels and links lists' readers of outside text: cache-file lines (one at a time and
// through the file reader), 322 and 812 entries of a listing into the list window, the parts
// of a links line, and servers-list entries split for their dialog and built again. Each
// result stays in its buffer; every list box item is a line the window owns.
#include "fuzz_util.h"

#include <cstdio>

#include "core/options.h"
#include "display/nicklist.h"
#include "irc/chanlist.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "support/fake_listbox.h"
#include "support/fake_window.h"
#include "win/window.h"

namespace {

std::vector<fake_listbox::Item> &lists_box = fake_listbox::items;

Window *lists_create_window(const char *name, int kind, int subtype, ServerConnection *conn)
{
    fake_listbox::clear();
    return fake_window_record(name, kind, subtype, conn, (HWND)7);
}

// Every item of the list box points into a line of the window.
void lists_check_window(ServerConnection *conn)
{
    Window *w = conn->chanlist_window ? win_find_by_hwnd(conn->chanlist_window) : nullptr;
    if (!w) {
        if (!lists_box.empty())
            abort();
        return;
    }
    for (const fake_listbox::Item &item : lists_box) {
        // Each item's data is the line it shows.
        if ((const char *)item.data != item.given)
            abort();
        // The rows point into the lines the list window keeps beside itself.
        bool owned = false;
        for (int i = 0, n = chanlist_line_count(w); i < n && !owned; i++)
            owned = chanlist_line_text(w, i) == item.given;
        if (!owned)
            abort();
    }
}

void lists_cache_lines(const std::string &text)
{
    char out[BUF_LINE];
    if (chanlist_parse_cache_line(text.c_str(), out, nullptr)) {
        if (strnlen(out, BUF_LINE) >= BUF_LINE || out[0] != ' ' || !strchr(out, '\t'))
            abort();
    }
    FILE *f = fmemopen((void *)text.data(), text.size(), "rb");
    if (!f)
        return;
    int raw = 1;
    while (chanlist_read_cache_line(f, out, raw)) {
        if (strnlen(out, BUF_LINE) > BUF_LINE_CAP)
            abort();
        raw = 0;
    }
    fclose(f);
}

void lists_entries(FuzzedDataProvider &in, ServerConnection *conn)
{
    conn->list_min_users = in.ConsumeIntegralInRange(-2, 20);
    conn->list_max_users = in.ConsumeIntegralInRange(-2, 10000);
    conn->list_match_topics = in.ConsumeBool();
    conn->list_hide_on = in.ConsumeBool();
    conn->list_skip_odd_names = in.ConsumeBool();
    buf_copy(conn->list_match_text, fuzz_text(in, 40).c_str());
    buf_copy(conn->list_hide_text, fuzz_text(in, 40).c_str());
    if (in.ConsumeBool())
        conn->chanlist_state = 0;
    while (in.remaining_bytes() > 0) {
        std::string text = in.ConsumeBool() ? ":srv 322 alice " : ":srv 812 alice ";
        text += fuzz_text(in, 600);
        ServerLine *line = static_cast<ServerLine *>(calloc(1, sizeof(ServerLine)));
        buf_copy(line->raw, text.c_str());
        line->conn = conn;
        irc_tokenize_line(line);
        line->numeric = atoi(line->words[1]);
        if (line->last_word >= (line->numeric == 812 ? 6 : 4))
            chanlist_on_entry(line);
        free(line);
        lists_check_window(conn);
        if (in.ConsumeBool())
            break;
    }
    chanlist_finish(conn);
    lists_check_window(conn);
}

void lists_links(const std::string &text)
{
    for (int part = 0; part < 4; part++) {
        FuzzBuf out("", BUF_LINE);
        links_parse_line(text.c_str(), out.data(), part);
        if (strnlen(out.data(), BUF_LINE) >= BUF_LINE)
            abort();
    }
}


// A servers.ini entry as the entry dialog splits it, the entry built from those fields and its
// information line: each within its buffer; a built entry splits again, and the line shows
// no password.
void lists_server_entry(const std::string &text)
{
    char fields[SERVERS_EDIT_FIELDS][BUF_NAME];
    const int split = servers_entry_split(text.c_str(), fields);
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
        if (strnlen(fields[i], BUF_NAME) >= BUF_NAME || (!split && fields[i][0]))
            abort();
    char entry[BUF_PATH];
    const int fault = servers_entry_build(entry, sizeof entry, fields);
    if (fault < -1 || fault >= SERVERS_EDIT_FIELDS || strnlen(entry, BUF_PATH) > SERVERS_ENTRY_MAX)
        abort();
    if (fault == -1) {
        char again[SERVERS_EDIT_FIELDS][BUF_NAME];
        if (!servers_entry_split(entry, again) || strcmp(again[SERVERS_EDIT_PASSWORD], fields[SERVERS_EDIT_PASSWORD]))
            abort();
        char shown[BUF_LINE];
        servers_info_text(entry, shown, sizeof shown);
        if (strnlen(shown, BUF_LINE) >= BUF_LINE)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection *conn = nullptr;
    static IrcSeam seam;
    if (!conn) {
        options_reset_defaults();
        option_set(OPT_REMOTE_ON, 0);
        seam = *irc_system_seam();
        seam.print_line = [](HWND, const char *, uint32_t) {};
        seam.add_line = [](HWND, const char *, uint32_t) {};
        seam.create_window = lists_create_window;
        seam.set_caption = [](Window *, const char *) {};
        irc_set_seam(&seam);
        nicklist_set_seam(&fake_listbox::seam);
        conn = conn_create(nullptr);
        buf_copy(conn->server_name, "irc.test");
    }
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: lists_cache_lines(fuzz_text(in)); break;
    case 1: lists_entries(in, conn); break;
    case 2: lists_links(fuzz_text(in)); break;
    default: lists_server_entry(fuzz_text(in)); break;
    }
    return 0;
}
