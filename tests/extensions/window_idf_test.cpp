// The window and line identifiers read a window's text buffer (wrapped pieces joined again),
// its list items and their selection, query windows, the clipboard and the palette.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <map>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "display/colour.h"
#include "extensions/data_fixture.h"
#include "extensions/filter.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"

namespace {

struct WinIdfItem {
    std::string text;
    intptr_t data;
    int selected;
};
std::map<HWND, std::vector<WinIdfItem>> winidf_items;

FilterControlOps winidf_ops()
{
    FilterControlOps ops = filter_system_controls();
    ops.count = [](HWND h, int) { return winidf_items.count(h) ? (int)winidf_items[h].size() : 0; };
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
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (*text && units > 0) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (size_t)units * sizeof(wchar_t));
        ASSERT_NE(nullptr, memory);
        MultiByteToWideChar(CP_UTF8, 0, text, -1, (wchar_t *)GlobalLock(memory), units);
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
#else
    clipboard_set_text(nullptr, text, 0);
#endif
}

struct WindowIdf : data_test::ScriptData {
    std::vector<Window *> made;

    void SetUp() override
    {
        ScriptData::SetUp();
        winidf_items.clear();
        filter_controls = winidf_ops();
    }
    void TearDown() override
    {
        for (Window *w : made)
            if (win_is_live_record(w))
                win_free_record(w);
        filter_controls = filter_system_controls();
        winidf_clipboard("");
        ScriptData::TearDown();
    }
    Window *window(const char *name, int kind = WIN_KIND_CUSTOM, int subtype = 0)
    {
        Window *w = win_alloc_record(1);
        w->hwnd = (HWND)(uintptr_t)(0x9400 + w->id);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        buf_copy(w->name, name);
        if (subtype && kind == WIN_KIND_CUSTOM) {
            w->listHwnd = (HWND)(uintptr_t)(0x19400 + w->id);
            winidf_items[w->listHwnd];
        }
        made.push_back(w);
        return w;
    }
    // One logical line of the given pieces (as wrapping stores it) with its colour.
    static void line(Window *w, std::initializer_list<const char *> pieces, intptr_t colour = 1)
    {
        int id = line_id_next();
        for (const char *p : pieces) {
            w->lines = list_append(w->lines, p, colour);
            w->lines->prev->num1 = id;
        }
    }
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    struct Case {
        std::string text, want;
    };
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
        {"$sline(@list,0)", "2"},
        {"$sline(@list,2)", "cherry"},
        {"$sline(@list,1).ln", "2"},
        {"$sline(@side,0)", ""},
        {"$sline(@w,1)", ""},
    });
    // Codes in the search text: lines are compared with their codes.
    table({{"$fline(@w,\x02*,0)", "1"}});
    for (const char *bad : {"$line(@w)", "$fline(@w)", "$line(@w,1,2,3)"})
        EXPECT_EQ("<failed>", eval(bad)) << bad;
}

TEST_F(WindowIdf, RecordedClicksOldestFirst)
{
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
    winidf_clipboard("x\ny\n\nz");
    table({{"$cb(0)", "4"}, {"$cb(3)", ""}, {"$cb(4)", "z"}});
    winidf_clipboard("\xC3\xA9");
    EXPECT_EQ("\xC3\xA9", eval("$cb(1,u)"));
    winidf_clipboard("");
    table({{"$cb(0)", ""}, {"$cb(0).len", "0"}, {"$cb", ""}});
}

TEST_F(WindowIdf, PaletteEntriesAndColourItems)
{
    int saved_item = colour_items[COLOUR_NICK].current;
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

}  // namespace
