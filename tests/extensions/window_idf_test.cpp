// The window and line identifiers read a window's text buffer (wrapped pieces joined again),
// its list items and their selection, query windows, the clipboard and the palette.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "support/clipboard_text.h"
#endif

#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "extensions/data_fixture.h"
#include "extensions/filter.h"
#include "identifiers/services.h"
#include "irc/chanlist.h"
#include "irc/services.h"
#include "media/picture_fixtures.h"
#include "script/records.h"
#include "script/services.h"
#include "win/desktop.h"

namespace {

// Checks script identifiers by evaluating text such as $line(@w,2) against window records built by
// hand and comparing the string that comes back. The tests share the WindowIdf fixture: its
// window() and line() build records and their text, and table() runs eval() over pairs of input
// and wanted answer. List boxes have no control behind them; winidf_items holds their rows under a
// made-up handle, and the replaced control calls read from there, so a test fills the map before
// it evaluates. Globals such as the palette, the connection list and the notify rows are changed
// inside single tests, which put them back at their end.
struct WinIdfItem {
    std::string text;
    intptr_t data;
    int selected;
};
// Keyed by list handle and read by the calls from winidf_ops(). SetUp empties it, so rows of one
// test do not reach the next.
std::map<HWND, std::vector<WinIdfItem>> winidf_items;

// Starts from the system's table and replaces four calls, so the remaining ones keep their usual
// behaviour. The lambdas capture nothing and reach the rows through the global map.
FilterControlOps winidf_ops()
{
    FilterControlOps ops = filter_system_controls();
    // Looks the handle up before indexing, because operator[] would add an entry for a handle that
    // has none. An unknown handle has 0 rows.
    ops.count = [](HWND h, int) { return winidf_items.count(h) ? (int)winidf_items[h].size() : 0; };
    // Rows count from 0 here, while the identifiers count from 1. at() throws on a row outside the
    // list, so a wrong index ends the test instead of reading stray memory. The caller's buffer
    // must hold BUF_LINE bytes.
    ops.get = [](HWND h, int, int i, char *out) {
        buf_copy(out, BUF_LINE, winidf_items[h].at((size_t)i).text.c_str());
        return 1;
    };
    ops.data = [](HWND h, int i) { return winidf_items[h].at((size_t)i).data; };
    ops.selected = [](HWND h, int i) { return winidf_items[h].at((size_t)i).selected; };
    return ops;
}

// Puts UTF-8 text on the clipboard as Unicode text (the system makes the other forms).
void winidf_clipboard(const char *text)
{
#ifdef _WIN32
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The length -1 makes the count include the closing null, so it is 1 even for empty text. That
    // is why the next line tests *text as well: empty text leaves the clipboard with no data at
    // all.
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (*text && units > 0) {
        // The clipboard takes movable global memory, which has to be locked to get an address to
        // write to and unlocked before it is handed over.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (size_t)units * sizeof(wchar_t));
        ASSERT_NE(nullptr, memory);
        MultiByteToWideChar(CP_UTF8, 0, text, -1, (wchar_t *)GlobalLock(memory), units);
        GlobalUnlock(memory);
        // Once this succeeds the memory belongs to the system, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
#else
    clipboard_set_text(nullptr, text, 0);
#endif
}

struct WindowIdf : data_test::ScriptData {
    // Every record made by window(), kept so that TearDown can free those a test has not freed
    // itself.
    std::vector<Window *> made;

    void SetUp() override
    {
        ScriptData::SetUp();
        winidf_items.clear();
        filter_controls = winidf_ops();
    }
    void TearDown() override
    {
        // The channels list test frees some of its records early, so each pointer is checked
        // against the live records first; freeing one twice would corrupt the heap.
        for (Window *w : made)
            if (win_is_live_record(w))
                win_free_record(w);
        filter_controls = filter_system_controls();
        // The clipboard outlives the test, so its text is dropped here.
        winidf_clipboard("");
        ScriptData::TearDown();
    }
    // Makes a record on the fixture's connection without creating a real window. A test that needs
    // another owner changes the connection afterwards.
    Window *window(const char *name, int kind = WIN_KIND_CUSTOM, int subtype = 0)
    {
        Window *w = win_alloc_record(1);
        // The handle is built from the record's id, so different ids give different handles: id 3
        // gets 0x9403, and its list, if it has one, 0x19403.
        w->hwnd = (HWND)(uintptr_t)(0x9400 + w->id);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        buf_copy(w->name, name);
        // Only custom windows get a list here. For a query window the subtype tells a query (1)
        // from a chat (3), so it must not create one.
        if (subtype && kind == WIN_KIND_CUSTOM) {
            w->listHwnd = (HWND)(uintptr_t)(0x19400 + w->id);
            // Indexing without assigning adds an empty vector, which makes it a list with 0 rows
            // until the test fills it.
            winidf_items[w->listHwnd];
        }
        made.push_back(w);
        return w;
    }
    // One logical line of the given pieces (as wrapping stores it) with its colour.
    static void line(Window *w, std::initializer_list<const char *> pieces, intptr_t colour = 1)
    {
        // One id is drawn for the whole line and put on each piece. Equal ids are what mark
        // neighbouring nodes as one logical line; an id for each piece would make three lines out
        // of three pieces.
        int id = line_id_next();
        for (const char *p : pieces) {
            w->lines = list_append(w->lines, p, colour);
            // The head's prev is the last node, so this marks the piece that was just appended.
            w->lines->prev->num1 = id;
        }
    }
    // Evaluates as if typed in the status window of the fixture's connection. A null result
    // becomes "<failed>", which keeps a failed evaluation apart from an identifier that answers
    // with empty text.
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        // The evaluator takes a writable buffer, so it gets a copy of the text.
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        // Drops the error a failed evaluation leaves, so that the next one starts without it.
        script_clear_error();
        return r ? r : "<failed>";
    }
    struct Case {
        std::string text, want;
    };
    // Uses EXPECT, so one wrong answer does not stop the rest, and prints the evaluated text to
    // tell which row it was.
    void table(const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(c.want, eval(c.text)) << c.text;
    }
};

TEST_F(WindowIdf, LinesJoinWrappedPiecesAndListsGiveTheirItems)
{
    Window *w = window("@w");
    line(w, {"first error line"});
    line(w, {"a wrapped ", "line joined ", "whole"}, 4);
    line(w, {"\x02" "ERROR" "\x02 in bold"});
    line(w, {"errand"});
    line(w, {"nothing"});
    // Subtype 1 is a list alone, so $line reads its rows without a third argument. Subtype 2 below
    // has text and a side list, and there the third argument 1 picks the list.
    Window *list = window("@list", WIN_KIND_CUSTOM, 1);
    winidf_items[list->listHwnd] = {{"apple", 5, 0}, {"berry", 99, 1}, {"cherry", 7, 1}};
    Window *side = window("@side", WIN_KIND_CUSTOM, 2);
    line(side, {"side text"});
    winidf_items[side->listHwnd] = {{"item", 3, 0}};
    table({
        {"$line(@w,0)", "5"},
        {"$line(@w,2)", "a wrapped line joined whole"},
        {"$line(@w,2).color", "4"},
        {"$line(@w,2).state", "0"},
        {"$line(@w,6)", ""},
        {"$line(@w,1,1)", ""},
        {"$line(@nowhere,1)", ""},
        {"$line(@list,0)", "3"},
        {"$line(@list,1)", "apple"},
        {"$line(@list,2).state", "1"},
        {"$line(@list,1).state", "0"},
        {"$line(@list,1).color", "5"},
        {"$line(@list,4)", ""},
        {"$line(@side,1)", "side text"},
        {"$line(@side,1,1)", "item"},
        {"$line(@side,0,1)", "1"},
        {"$fline(@w,*error*,0)", "2"},
        {"$fline(@w,*ERROR*,2)", "3"},
        {"$fline(@w,*error*,2).text", "\x02" "ERROR" "\x02 in bold"},
        {"$fline(@w,*joined*)", "2"},
        {"$fline(@w,err*,0)", "2"},
        {"$fline(@w,^err,1,2)", "4"},
        {"$fline(@w,^err,1,2).text", "errand"},
        {"$fline(@w,^ERR,0,2)", "1"},
        {"$fline(@w,*zzz*,1)", ""},
        {"$fline(@w,*e*,1,1)", ""},
        {"$fline(@list,*rr*,0,1)", "2"},
        {"$fline(@list,c*,1,1)", "3"},
        {"$fline(@list,c*,1,1).text", "cherry"},
        // A custom list window searches its list whatever the fourth argument asks.
        {"$fline(@list,*rr*,0)", "2"},
        {"$fline(@list,c*)", "3"},
        {"$fline(@list,^c,1,2).text", "cherry"},
        {"$fline(@side,item)", ""},
        {"$fline(@side,item,1,1)", "1"},
        {"$fline(@side,side*)", "1"},
        {"$sline(@list,0)", "2"},
        {"$sline(@list,2)", "cherry"},
        {"$sline(@list,1).ln", "2"},
        {"$sline(@side,0)", ""},
        {"$sline(@w,1)", ""},
    });
    // Codes in the search text: lines are compared with their codes.
    table({{"$fline(@w,\x02*,0)", "1"}});
    // A wrong number of arguments fails the evaluation, whereas a line that does not exist gives
    // empty text.
    for (const char *bad : {"$line(@w)", "$fline(@w)", "$line(@w,1,2,3)"})
        EXPECT_EQ("<failed>", eval(bad)) << bad;
}

// The channels list keeps its lines packed, apart from the window's text: $line and $fline
// answer from them as they answered when each line was a window line, which the links list
// still keeps (one node a line). Both windows hold the same cache files here.
TEST_F(WindowIdf, ChannelsListLinesAnswerAsTheSameLinesKeptAsWindowLines)
{
    // Since 37 and 301 share no factor, the 300 names are all different and out of order: #c0,
    // #c37, #c74 and so on. Every seventh count is "+3", which does not start with a digit, and
    // every eleventh topic carries a colour code for the *RED* search.
    std::string many = "irc.test Tue\r\n";
    for (int i = 0; i < 300; i++)
        many += "#c" + std::to_string(i * 37 % 301) + " " + (i % 7 ? std::to_string(i % 50) : "+3") + " topic " +
                std::to_string(i) + (i % 11 ? "" : " \x03" "4red\x03") + "\r\n";
    const struct {
        const char *name;
        std::string file;
    } cases[] = {
        {"bad lines passed over",
         "irc.test Mon\r\n#one 7 first\r\n#bad x topic\r\nnoblank\r\n  #two   -3  \r\n#three 4\r\n&srv 0 \x02" "bold\x02 t"},
        {"a header alone", "irc.test Mon\r\n"},
        {"three hundred lines", many},
    };
    char saved_chans[BUF_PATH];
    buf_copy(saved_chans, settings_dir_chans);
    // Points the cache folder at the test's own one, so that chanlist_load_cache() reads the file
    // written below. The old path is put back at the end.
    buf_copy(settings_dir_chans, temp.folder.c_str());
    Window *list = window("Channels List", WIN_KIND_CHANLIST);
    // Ties the record to the connection's channels list; this is what sends $line and $fline to
    // the packed lines.
    conn.chanlist_window = list->hwnd;
    buf_copy(conn.chanlist_file_name, "lines.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write("lines.txt", c.file);
        ASSERT_EQ(1, chanlist_load_cache(&conn));
        // The same lines as window lines, each with the colour tag a refill gave it.
        Window *old = window("Links List", WIN_KIND_LINKS);
        // Opened as binary so that the reader meets the line ends as they stand in the file.
        FILE *f = fopen((temp.root / "lines.txt").string().c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char text[BUF_LINE];
        // The first call, with 1 as its last argument, takes the header line, which is no list
        // line. The calls in the loop pass 0 and go on until the reader returns 0.
        chanlist_read_cache_line(f, text, 1);
        while (chanlist_read_cache_line(f, text, 0)) {
            const char *tab = strchr(text, '\t');
            // The colour is the number after the first tab if a digit follows it, otherwise 1. So
            // a count of 7 gives colour 7, while "+3" and "-3" give 1. The cast keeps isdigit()
            // within its range for bytes above 127.
            old->lines = list_append(old->lines, text, tab && isdigit((unsigned char)tab[1]) ? atoi(tab + 1) : 1);
        }
        fclose(f);
        const int count = list_count(old->lines);
        EXPECT_EQ(count, chanlist_line_count(list));
        // The @ stands for the window name, which is filled in later. These ask for the count, a
        // negative line, a list the window lacks, and searches by wildcard and by regular
        // expression.
        std::vector<std::string> asks = {"$line(@,0)", "$line(@,-1)", "$line(@,1,1)", "$fline(@,*o*,0)",
                                         "$fline(@,*o*,2)", "$fline(@,*o*,2).text", "$fline(@,*RED*,0)",
                                         "$fline(@,/^ #c1/,3,2).text", "$fline(@,*,0,1)"};
        for (int n = 1; n <= count + 1; n++)
            for (const char *form : {"$line(@,%d)", "$line(@,%d).color", "$line(@,%d).state", "$fline(@,*,%d)"}) {
                char ask[64];
                snprintf(ask, sizeof ask, form, n);
                asks.push_back(ask);
            }
        for (const std::string &ask : asks) {
            // Puts the name in place of the first @ in a copy, as the same question is asked of
            // both windows.
            auto with = [&](const char *name) {
                std::string text = ask;
                text.replace(text.find('@'), 1, name);
                return eval(text);
            };
            EXPECT_EQ(with("Links List"), with("Channels List")) << ask;
        }
        // Freed in each round so that the next "Links List" is the only window of that name.
        win_free_record(old);
    }
    // Past the end, or in a window of another kind, there is no line.
    EXPECT_EQ(nullptr, chanlist_line_text(list, chanlist_line_count(list)));
    // The index counts from 0, so the count itself is already past the end and -1 is before the
    // start.
    EXPECT_EQ(nullptr, chanlist_line_text(list, -1));
    EXPECT_EQ(0, chanlist_line_count(status));
    // The connection must not keep the handle of a record that TearDown is about to free.
    conn.chanlist_window = nullptr;
    buf_copy(settings_dir_chans, saved_chans);
}

TEST_F(WindowIdf, RecordedClicksOldestFirst)
{
    // Clicks are kept as "x,y" text in the order they were appended, and the identifier gives them
    // back with a blank in place of the comma. A missing window answers empty, not 0.
    Window *pic = window("@pic");
    for (const char *xy : {"10,20", "30,40", "50,60"})
        pic->clicks = list_append(pic->clicks, xy, 0);
    table({
        {"$click(@pic,0)", "3"},
        {"$click(@pic,1)", "10 20"},
        {"$click(@pic,1).x", "10"},
        {"$click(@pic,1).y", "20"},
        {"$click(@pic,3).y", "60"},
        {"$click(@pic,4)", ""},
        {"$click(@pic,1).z", ""},
        {"$click(@none,0)", ""},
    });
    EXPECT_EQ("<failed>", eval("$click(@pic)"));
}

TEST_F(WindowIdf, QueryWindowsOfTheConnection)
{
    // Subtype 1 is a query and 3 a chat. $query counts only the first sort, so three windows give
    // 2 and "dave" is not found. A name matches in any case and comes back as stored.
    Window *q = window("bob", WIN_KIND_QUERY, 1);
    buf_copy(q->address, "~bob@127.0.0.1");
    window("carol", WIN_KIND_QUERY, 1);
    window("=dave", WIN_KIND_QUERY, 3);
    table({
        {"$query(0)", "2"},
        {"$query(1)", "bob"},
        {"$query(BOB)", "bob"},
        {"$query(bob).addr", "~bob@127.0.0.1"},
        {"$query(bob).address", "~bob@127.0.0.1"},
        {"$query(bob).wid", std::to_string(q->id)},
        {"$query(dave)", ""},
        {"$query(3)", ""},
    });
}

TEST_F(WindowIdf, ClipboardLines)
{
    // The closing line break starts no third line, so the count is 2, while .len takes in the
    // breaks: 1 + 2 + 2 + 2 = 7.
    winidf_clipboard("a\r\nbc\r\n");
    table({
        {"$cb(0)", "2"},
        {"$cb(1)", "a"},
        {"$cb(2)", "bc"},
        {"$cb(3)", ""},
        {"$cb", "a"},
        {"$cb(0).len", "7"},
        {"$cb(2).len", "2"},
        {"$cb(-1)", ""},
        {"$cb(1).other", ""},
    });
    // Bare line feeds split lines as well, and the empty line in the middle keeps its number,
    // which makes z the fourth.
    winidf_clipboard("x\ny\n\nz");
    table({{"$cb(0)", "4"}, {"$cb(3)", ""}, {"$cb(4)", "z"}});
    winidf_clipboard("\xC3\xA9");
    EXPECT_EQ("\xC3\xA9", eval("$cb(1,u)"));
    // With nothing on the clipboard the line count is empty text, but the length is 0.
    winidf_clipboard("");
    table({{"$cb(0)", ""}, {"$cb(0).len", "0"}, {"$cb", ""}});
}

// Where text is shown as UTF-8, the plain clipboard reads come back as the UTF-8 the program
// put there; otherwise they are the system's ANSI text. Rich text falls back to the ANSI text.
TEST_F(WindowIdf, ClipboardKindsInAndOutOfUtf8)
{
#ifndef _WIN32
    GTEST_SKIP() << "the native clipboard keeps one text of every kind";
#else
    TwoEncodings text;
    // The helper can fail in its own assertions, which return only from the helper; this stops the
    // test as well, before the two texts are used.
    ASSERT_NO_FATAL_FAILURE(two_encodings(text));
    const char *utf8 = text.utf8, *ansi = text.ansi;
    const int saved = g_lang_utf;
    // Each row is a read, the value of g_lang_utf and the text wanted. Only the plain reads change
    // with the flag; u gives UTF-8 and r the ANSI text under both values.
    struct {
        const char *read;
        int utf;
        const char *want;
    } cases[] = {
        {"$cb", 0, ansi},      {"$cb(1)", 0, ansi},      {"$cb(1,u)", 0, utf8},      {"$cb(1,r)", 0, ansi},
        {"$cb", 1, utf8},      {"$cb(1)", 1, utf8},      {"$cb(1,u)", 1, utf8},      {"$cb(1,r)", 1, ansi},
    };
    winidf_clipboard(utf8);
    for (const auto &c : cases) {
        g_lang_utf = c.utf;
        EXPECT_EQ(c.want, eval(c.read)) << c.read << " utf " << c.utf;
    }
    g_lang_utf = 1;
    // The length is in bytes of the UTF-8 form, not in characters.
    EXPECT_EQ(std::to_string(strlen(utf8)), eval("$cb(1).len"));
    g_lang_utf = saved;
#endif
}

TEST_F(WindowIdf, PaletteEntriesAndColourItems)
{
    int saved_item = colour_items[COLOUR_NICK].current;
    // Sends the nick item to palette entry 3, so the answers do not depend on the user's colours.
    // A number asks for the entry's value in decimal, 0x123456 being 1193046; an item name asks
    // for its entry number, which .dd pads to 03. An unknown name falls back to the normal text
    // colour.
    colour_items[COLOUR_NICK].current = 3;
    COLORREF saved = colour_palette[3];
    colour_palette[3] = 0x123456;
    table({
        {"$color(3)", std::to_string(0x123456)},
        {"$color(nick)", "3"},
        {"$colour(NICK).dd", "03"},
        {"$color(bogus)", std::to_string(colour_resolve(colour_ref(COLOUR_NORMAL)))},
    });
    colour_palette[3] = saved;
    colour_items[COLOUR_NICK].current = saved_item;
}


TEST_F(WindowIdf, WindowsByNameNumberMaskAndId)
{
    // A second connection, linked at the head of the list, shows which lookups stay within one
    // connection.
    ServerConnection other{};
    other.id = 77;
    other.next = conn_list;
    conn_list = &other;
    Window *chan = window("#t", WIN_KIND_CHANNEL);
    Window *q = window("bob", WIN_KIND_QUERY, 1);
    Window *chat = window("Chat dave", WIN_KIND_QUERY, 3);
    Window *a = window("@a");
    window("@b", WIN_KIND_CUSTOM, 1);
    Window *pic = window("@p");
    pic->isPicture = 1;
    Window *u = window("#u", WIN_KIND_CHANNEL);
    u->connection = &other;
    Window *theirs = window("@theirs");
    theirs->connection = &other;
    Window *their_query = window("carol", WIN_KIND_QUERY, 1);
    their_query->connection = &other;
    // The fields below are read back through properties in the table: activity 2 is "highlight",
    // weight 700 is bold, and log handle -1 means no log, so .logfile is empty.
    a->activity = 2;
    a->followsActive = 1;
    a->fontWeight = 700;
    a->fontSize = 12;
    buf_copy(a->fontName, "Arial");
    a->encoding = 2;
    a->timestampOption = 1;
    a->logFile = -1;
    q->logFile = 3;
    buf_copy(q->logPath, "C:\\logs\\bob.log");
    std::string uid = std::to_string(u->id);
    // The four custom windows are @a, @b, @p and @theirs. The mask * gives 8: status, #t, bob, the
    // chat, @a, @b and @p of this connection, plus @theirs. Names such as #u and carol on the
    // other connection are not found, but an id after @ reaches any connection.
    table({
        // The custom windows of every connection; every window of this connection plus the
        // custom windows of the others.
        {"$window(0)", "4"},
        {"$window(*,0)", "8"},
        {"$window(#*,0)", "1"},
        {"$window(@*,3)", "@p"},
        {"$window(2)", "@b"},
        {"$window(4)", "@theirs"},
        {"$window(5)", ""},
        {"$window(-5)", ""},
        {"$window(#T)", "#t"},
        {"$window(#u)", ""},
        {"$window(carol)", ""},
        {"$window(@" + uid + ")", "#u"},
        {"$window(@" + uid + ").cid", "77"},
        {"$window(=dave)", "=dave"},
        {"$window(=dave).type", "chat"},
        {"$window(#t).type", "channel"},
        {"$window(bob).type", "query"},
        {"$window(@a).type", "custom"},
        {"$window(@b).type", "listbox"},
        {"$window(@p).type", "picture"},
        {"$window(Status Window).type", "status"},
        {"$window(@a).wid", std::to_string(a->id)},
        {"$window(@a).hwnd", std::to_string((uintptr_t)a->hwnd)},
        {"$window(@a).sbcolor", "highlight"},
        {"$window(#t).sbcolor", ""},
        {"$window(@a).anysc", "$true"},
        {"$window(#t).anysc", "$false"},
        {"$window(@a).fontbold", "$true"},
        {"$window(@a).fontsize", "12"},
        {"$window(@a).font", "Arial"},
        {"$window(@a).utf", "2"},
        {"$window(@a).stamp", "$true"},
        {"$window(@a).logfile", ""},
        {"$window(bob).logfile", "C:\\logs\\bob.log"},
        {"$window(@a).bogus", ""},
        {"$window($null)", ""},
    });
    (void)chan;
    (void)chat;
    EXPECT_EQ("<failed>", eval("$window(a,1,2)"));
    // The second connection lives on the stack, so it has to leave the list before the test
    // returns.
    conn_list = other.next;
}

TEST_F(WindowIdf, EditBoxesAndPreviousWindowWithoutControls)
{
    // The record has no editHwnd, so there is no control to ask.
    Window *chan = window("#t", WIN_KIND_CHANNEL);
    // No edit control behind the record: empty, whatever the box number.
    table({{"$editbox(#t)", ""},
           {"$editbox(#t,5).selstart", ""},
           {"$editbox(@" + std::to_string(chan->id) + ")", ""},
           {"$editbox(#nowhere)", ""}});
    EXPECT_EQ("<failed>", eval("$editbox(#t,1,2)"));
}

TEST_F(WindowIdf, PictureSizesFromTheFileHeader)
{
    // A bitmap header: "BM", then width 40 at byte 18 and height -30 (top-down) at 22.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 40;
    // -30 is FFFFFFE2 in hex, stored lowest byte first: E2 at byte 22 and FF in the next three.
    // The width needs only byte 18, as the rest is zero already.
    bmp[22] = (char)0xE2;
    bmp[23] = bmp[24] = bmp[25] = (char)0xFF;
    write("p.bmp", bmp);
    // Long enough to cover the size fields, which end at byte 26, so it is turned down for its
    // missing "BM" and not for its length.
    write("fake.bmp", "not a picture at all, more than twenty-six bytes long");
    write("x.png", "not a png either");
    auto bytes = [](const picfix::Bytes &b) { return std::string(b.begin(), b.end()); };
    const std::string png = bytes(picfix::png_solid(37, 21, 1, 2, 3)), jpeg = bytes(picfix::jpeg_solid(9, 4, 3, {1, 2, 3}));
    write("p.png", png);
    // JPEG data under a .png name: the contents must fit the ending, so the width is 0.
    write("j.png", jpeg);
    write("p.jpeg", jpeg);
    write("p.gif", bytes(picfix::gif(6, 5, {0, 0, 0}, {{0, 0, 1, 1, {0}}})));
    std::string folder = settings_folder;
    // The plain form gives the file's size in bytes, or 0 if the file is missing or its header
    // does not fit. The bitmap's height keeps its sign, and an unknown property is empty.
    table({
        {"$pic(" + folder + "p.png).width", "37"},
        {"$pic(" + folder + "p.png).height", "21"},
        {"$pic(" + folder + "p.png)", std::to_string(png.size())},
        {"$pic(" + folder + "j.png).width", "0"},
        {"$pic(" + folder + "p.jpeg).width", "9"},
        {"$pic(" + folder + "p.gif).height", "5"},
        {"$pic(" + folder + "p.bmp)", "54"},
        {"$pic(" + folder + "p.bmp).size", "54"},
        {"$pic(" + folder + "p.bmp).width", "40"},
        {"$pic(" + folder + "p.bmp).height", "-30"},
        {"$pic(" + folder + "p.bmp).other", ""},
        {"$pic(" + folder + "fake.bmp)", "0"},
        {"$pic(" + folder + "fake.bmp).width", "0"},
        {"$pic(" + folder + "x.png).width", "0"},
        {"$pic(" + folder + "missing.png)", "0"},
        {"$pic(" + folder + "p.txt)", "0"},
        {"$pic(nul.bmp)", "0"},
    });
    EXPECT_EQ("", eval("$pic($null)"));
}

TEST_F(WindowIdf, PixelsOnlyOfPictureWindows)
{
    window("@text");
    Window *pic = window("@pic");
    pic->isPicture = 1;
    // Neither has a back buffer here.
    table({{"$getdot(@text,1,1)", ""}, {"$getdot(@pic,1,1)", ""}, {"$getdot(@none,1,1)", ""}});
    // The pixel, width and height identifiers fail outright when arguments are too few or too
    // many.
    EXPECT_EQ("<failed>", eval("$getdot(@pic,1)"));
    EXPECT_EQ("<failed>", eval("$width(abc,Arial)"));
    EXPECT_EQ("<failed>", eval("$width(abc,Arial,10,1,1,1)"));
    EXPECT_EQ("<failed>", eval("$height(abc,Arial,10,1)"));
}

TEST_F(WindowIdf, SelectedNotifyRowOfThisConnection)
{
    ServerConnection other{};
    other.next = conn_list;
    conn_list = &other;
    // One entry on each connection, so that the owner of the selected row decides the answer.
    ASSERT_TRUE(notify_add_entry("bob", "", "", "", 0, "", &conn));
    ASSERT_TRUE(notify_add_entry("carol", "", "", "", 0, "", &other));
    NotifyEntry *bob = notify_find_entry("bob", 0, &conn), *carol = notify_find_entry("carol", 0, &other);
    ASSERT_TRUE(bob && carol);
    Window *list = window("Notify List", WIN_KIND_NOTIFY);
    // window() gives lists to custom windows only, so this one is set by hand.
    list->listHwnd = (HWND)(uintptr_t)(0x29400 + list->id);
    winidf_items[list->listHwnd] = {{"bob on IRC", 0, 0}, {"carol on IRC", 0, 1}};
    TextLine *saved = notify_rows;
    notify_rows = nullptr;
    // The rows run parallel to the list items: row 1 is bob and row 2 carol. num1 holds the entry
    // and num2 its connection, and that is how a selected item leads back to a nick.
    for (auto [entry, owner] : {std::pair{bob, &conn}, std::pair{carol, &other}}) {
        notify_rows = list_append(notify_rows, entry->nick, 0);
        notify_rows->prev->num1 = (intptr_t)entry;
        notify_rows->prev->num2 = (intptr_t)owner;
    }
    // The selected row is another connection's.
    EXPECT_EQ("", eval("$snotify"));
    // Both rows are selected now, and the first belongs to this connection.
    winidf_items[list->listHwnd][0].selected = 1;
    EXPECT_EQ("bob", eval("$snotify"));
    // The row's entry is gone.
    notify_remove_entry("bob", &conn);
    // The row is still there and selected, with the address of the removed entry in num1, yet the
    // answer has to be empty.
    EXPECT_EQ("", eval("$snotify"));
    list_free(&notify_rows);
    notify_rows = saved;
    // Removed while the second connection still exists, since the entry belongs to it.
    notify_remove_entry("carol", &other);
    conn_list = other.next;
}

}  // namespace
