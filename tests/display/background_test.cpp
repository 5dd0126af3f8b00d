// The [background] settings of windows: which key a window reads, the kinds' defaults that
// windows follow, saving, resetting and the method, with the picture work recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/picker_fake.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/trace.h"
#include "display/background.h"
#include "display/display_fixture.h"
#include "display/window_services.h"
#include "win/window.h"

namespace background_test {

struct Marks {
    int method, follows;
};
std::vector<std::string> events;
std::map<const Window *, Marks> marks;
// Made-up handles: the recording seam never hands them to the system.
HBITMAP const PICTURE = (HBITMAP)(intptr_t)0x7ff00a01;
HBITMAP const RENDERED = (HBITMAP)(intptr_t)0x7ff00a02;

// A file loads when it exists and its name does not say it is broken.
HBITMAP bgtest_load(Window *w, const char *path)
{
    const char *name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    const int ok = file_exists(path, FILE_EXISTS_FILE) && !strstr(name, "broken");
    events.push_back(std::string(ok ? "load " : "fail ") + w->name + " " + name);
    return ok ? PICTURE : nullptr;
}
void bgtest_free(Window *w)
{
    w->bgBitmap = w->pictureBitmap = w->bgBitmap2 = nullptr;
}
void bgtest_render(Window *w, int force)
{
    events.push_back(std::string("render ") + w->name + " " + std::to_string(w->bgMode));
    w->pictureBitmap = RENDERED;
}
void bgtest_repaint(Window *w)
{
    events.push_back(std::string("repaint ") + w->name);
}
void bgtest_marks(Window *w, int method, int follows)
{
    marks[w] = {method, follows};
}
const BackgroundSeam bgtest_seam = {bgtest_load, bgtest_free, bgtest_render, bgtest_repaint, bgtest_marks};

struct Backgrounds : ::testing::Test {
    SettingsFile settings;
    TestWindows windows;
    char saved_folder[BUF_PATH];

    Backgrounds()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, settings.t.folder.c_str());
        background_set_seam(&bgtest_seam);
        events.clear();
        marks.clear();
        for (const char *name : {"pic.bmp", "q.bmp", "chat.bmp", "other.bmp", "broken.bmp"})
            settings.t.write(name, "BM");
    }
    ~Backgrounds() override
    {
        for (auto &w : windows.windows)
            background_free_picture(w.get());
        if (background_main) {
            background_free_picture(background_main);
            win_free_record(background_main);
            background_main = nullptr;
        }
        background_set_seam(nullptr);
        buf_copy(settings_folder, saved_folder);
    }
    Window *named(int kind, int subtype, const char *name)
    {
        Window *w = windows.make(kind, subtype);
        strcpy(w->name, name);
        return w;
    }
    std::string file_of(const Window *w) { return w->bgFile ? w->bgFile : ""; }
    std::string pic(const char *name) { return settings.t.folder + name; }
};

// Every kind reads its key; a missing own key falls back to the kind's, which the window
// then follows; custom windows without a key, list and picture windows have none.
TEST_F(Backgrounds, EachWindowReadsItsKeyOrItsKindsDefault)
{
    settings.put("background", "status", "pic.bmp,1");
    settings.put("background", "wmessage", "q.bmp,3");
    settings.put("background", "wfinger", "pic.bmp,4");
    settings.put("background", "wchannel", "pic.bmp,2");
    settings.put("background", "wquery", "q.bmp");
    settings.put("background", "wserv", "other.bmp,1");
    settings.put("background", "#own", "other.bmp,3");
    settings.put("background", "bob", "none");
    settings.put("background", "@w", "pic.bmp,4");
    settings.put("background", "@list", "pic.bmp,4");
    settings.put("background", "nick", "q.bmp,1");
    const struct {
        int kind, subtype;
        const char *name;
        int mode_before;
        const char *file;  // "" none
        int method, follows, result;
    } cases[] = {
        {WIN_KIND_STATUS, 0, "Status Window", 2, "pic.bmp", 1, 0, 1},
        {WIN_KIND_QUERY, 2, "Message Window", 2, "q.bmp", 3, 0, 3},
        {WIN_KIND_FINGER, 0, "Finger Window", 2, "pic.bmp", 4, 0, 4},
        {WIN_KIND_CHANNEL, 0, "#chan", 2, "pic.bmp", 2, 1, 2},
        {WIN_KIND_CHANNEL, 0, "#own", 2, "other.bmp", 3, 0, 3},
        // No comma: the method stays (a query's photo).
        {WIN_KIND_QUERY, 1, "carol", 5, "q.bmp", 5, 1, 5},
        {WIN_KIND_QUERY, 1, "bob", 5, "", 5, 0, 0},
        // "wchat" gives nothing: "wquery".
        {WIN_KIND_QUERY, 3, "=dave", 5, "q.bmp", 5, 1, 5},
        {WIN_KIND_QUERY, 4, "=erin", 5, "other.bmp", 1, 1, 1},
        {WIN_KIND_CUSTOM, 0, "@w", 2, "pic.bmp", 4, 0, 4},
        {WIN_KIND_CUSTOM, 0, "@nokey", 2, "", 2, 0, 0},
        {WIN_KIND_CUSTOM, 1, "@list", 2, "", 2, 0, 0},
        // The part of the name after its first blank.
        {WIN_KIND_CUSTOM, 2, "Some nick", 2, "q.bmp", 1, 0, 1},
    };
    for (const auto &c : cases) {
        Window *w = named(c.kind, c.subtype, c.name);
        w->bgMode = c.mode_before;
        EXPECT_EQ(background_load_for_window(w, 1), c.result) << c.name;
        EXPECT_EQ(file_of(w), c.file[0] ? pic(c.file) : "") << c.name;
        EXPECT_EQ(w->bgMode, c.method) << c.name;
        EXPECT_EQ(w->bgType, c.follows) << c.name;
        EXPECT_EQ(w->pictureBitmap != nullptr, c.file[0] != 0) << c.name;  // rendered at once
    }
    Window *picture = named(WIN_KIND_CUSTOM, 0, "@w");
    picture->isPicture = 1;
    EXPECT_EQ(background_load_for_window(picture, 1), 0);
    EXPECT_EQ(picture->bgFile, nullptr);
}

TEST_F(Backgrounds, StoredMethodsOutOfRangeGiveCentre)
{
    settings.put("background", "#c", "pic.bmp,7");
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    chan->bgMode = 3;
    EXPECT_EQ(background_load_for_window(chan, 0), 0);  // read only: the method
    EXPECT_EQ(chan->bgFile, nullptr);
    EXPECT_TRUE(events.empty());

    settings.put("background", "@mdi", "pic.bmp,5");
    HWND const mdi = (HWND)(intptr_t)0x7ff00a10;
    HWND saved = app_mdi_client_hwnd;
    app_mdi_client_hwnd = mdi;
    background_init_main();
    app_mdi_client_hwnd = saved;
    ASSERT_NE(background_main, nullptr);
    EXPECT_STREQ(background_main->name, "@mdi");
    EXPECT_EQ(background_main->hwnd, mdi);
    EXPECT_EQ(background_main->bgMode, 0);
    EXPECT_EQ(file_of(background_main), pic("pic.bmp"));
    EXPECT_FALSE(win_is_live_record(background_main));  // not a listed window
    EXPECT_EQ(events, (std::vector<std::string>{"load @mdi pic.bmp", "render @mdi 0", "repaint @mdi"}));
    EXPECT_TRUE(marks.empty());  // the main window has no menu marks

    // Its handle (or none) names it; its methods stop at tile.
    background_set_method(mdi, 5);
    EXPECT_EQ(background_main->bgMode, 0);
    background_set_method(nullptr, 4);
    EXPECT_EQ(background_main->bgMode, 4);
    EXPECT_EQ(settings.get("background", "@mdi"), "pic.bmp,4");
}

// A channel's own "none" hides the kind's picture; deleting its key makes it follow again.
TEST_F(Backgrounds, OwnNoneAndFollowingTheKindsDefault)
{
    settings.put("background", "wchannel", "pic.bmp,4");
    settings.put("background", "#c", "none");
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    EXPECT_EQ(background_load_for_window(chan, 1), 0);
    EXPECT_EQ(chan->bgFile, nullptr);
    EXPECT_EQ(chan->bgType, 0);
    EXPECT_EQ(marks[chan].follows, 0);

    background_save_setting(chan, 4);
    EXPECT_EQ(settings.get("background", "#c"), "");
    EXPECT_EQ(file_of(chan), pic("pic.bmp"));
    EXPECT_EQ(chan->bgMode, 4);
    EXPECT_EQ(chan->bgType, 1);
    EXPECT_EQ(marks[chan].follows, 1);
    EXPECT_EQ(marks[chan].method, 4);
    EXPECT_EQ(events.back(), "repaint #c");
}

TEST_F(Backgrounds, ChatWithNoneOfItsOwnKindShowsTheQueryPicture)
{
    settings.put("background", "wchat", "none");
    settings.put("background", "wquery", "q.bmp,1");
    Window *chat = named(WIN_KIND_QUERY, 3, "=bob");
    EXPECT_EQ(background_load_for_window(chat, 1), 1);
    EXPECT_EQ(file_of(chat), pic("q.bmp"));
    EXPECT_EQ(chat->bgType, 1);
}

// A kind's change reaches the windows that follow that very key: the chat on "wquery"
// (its "wchat" is none) takes a new query picture, the chat on "wchat" keeps its own.
TEST_F(Backgrounds, KindsDefaultReachesOnlyTheWindowsFollowingThatKey)
{
    settings.put("background", "wquery", "q.bmp,1");
    Window *query = named(WIN_KIND_QUERY, 1, "bob");
    Window *own = named(WIN_KIND_QUERY, 1, "carol");
    Window *server = named(WIN_KIND_QUERY, 4, "=erin");
    settings.put("background", "carol", "pic.bmp,2");
    for (Window *w : {query, own, server})
        background_load_for_window(w, 1);
    settings.put("background", "wchat", "chat.bmp,3");
    Window *chat = named(WIN_KIND_QUERY, 3, "=dave");
    background_load_for_window(chat, 1);
    ASSERT_EQ(file_of(chat), pic("chat.bmp"));
    ASSERT_EQ(file_of(server), pic("q.bmp"));

    // The query's picture becomes the kind's default.
    events.clear();
    query->bgMode = 4;
    free(query->bgFile);
    query->bgFile = strdup(pic("other.bmp").c_str());
    background_save_setting(query, 3);
    EXPECT_EQ(settings.get("background", "wquery"), "other.bmp,4");
    EXPECT_EQ(file_of(server), pic("other.bmp"));
    EXPECT_EQ(server->bgMode, 4);
    EXPECT_EQ(file_of(chat), pic("chat.bmp"));
    EXPECT_EQ(file_of(own), pic("pic.bmp"));
    EXPECT_EQ(events, (std::vector<std::string>{"load =erin other.bmp", "render =erin 4", "repaint =erin"}));

    // The same file in other letters with another method is only rendered again.
    events.clear();
    settings.put("background", "wchat", "CHAT.BMP,5");
    background_apply_type_default(chat);
    EXPECT_EQ(events, (std::vector<std::string>{"render =dave 5", "repaint =dave"}));
    EXPECT_EQ(marks[chat].method, 5);

    // The kind's key deleted: the followers lose their picture.
    events.clear();
    settings.put("background", "wchat", nullptr);
    settings.put("background", "wquery", nullptr);
    background_apply_type_default(chat);
    EXPECT_EQ(chat->bgFile, nullptr);
    EXPECT_EQ(chat->pictureBitmap, nullptr);
    EXPECT_EQ(server->bgFile, nullptr);
    EXPECT_EQ(file_of(own), pic("pic.bmp"));
}

TEST_F(Backgrounds, SavingWritesTheWindowsOrTheKindsKey)
{
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    ASSERT_EQ(background_set_picture(chan->hwnd, pic("pic.bmp").c_str()), 1);
    chan->bgMode = 2;
    chan->bgType = 1;
    background_save_setting(chan, 1);
    EXPECT_EQ(settings.get("background", "#c"), "pic.bmp,2");  // relative to the settings folder
    EXPECT_EQ(chan->bgType, 0);
    background_save_setting(chan, 3);
    EXPECT_EQ(settings.get("background", "wchannel"), "pic.bmp,2");
    EXPECT_EQ(chan->bgType, 1);
    background_save_setting(chan, 0);
    EXPECT_EQ(settings.get("background", "#c"), "none");
    EXPECT_EQ(chan->bgType, 0);
    background_save_setting(chan, 2);
    EXPECT_EQ(settings.get("background", "#c"), "");
    EXPECT_EQ(settings.get("background", "wchannel"), "pic.bmp,2");

    // Without a picture: the kind's key gets "none" (2) or is deleted (3).
    background_free_picture(chan);
    background_save_setting(chan, 2);
    EXPECT_EQ(settings.get("background", "wchannel"), "none");
    background_save_setting(chan, 3);
    EXPECT_EQ(settings.get("background", "wchannel"), "");
    background_save_setting(chan, 1);
    EXPECT_EQ(settings.get("background", "#c"), "none");

    // Kinds' keys by subtype; the message window and the status window write none.
    const struct {
        int kind, subtype;
        const char *name, *key;
    } kinds[] = {
        {WIN_KIND_QUERY, 1, "bob", "wquery"},
        {WIN_KIND_QUERY, 3, "=dave", "wchat"},
        {WIN_KIND_QUERY, 4, "=erin", "wserv"},
    };
    for (const auto &k : kinds) {
        Window *w = named(k.kind, k.subtype, k.name);
        background_set_picture(w->hwnd, pic("q.bmp").c_str());
        w->bgMode = 1;
        background_save_setting(w, 3);
        EXPECT_EQ(settings.get("background", k.key), "q.bmp,1") << k.name;
    }
    Window *message = named(WIN_KIND_QUERY, 2, "Message Window");
    Window *status = named(WIN_KIND_STATUS, 0, "Status Window");
    for (Window *w : {message, status}) {
        background_set_picture(w->hwnd, pic("pic.bmp").c_str());
        background_save_setting(w, 3);
        EXPECT_EQ(w->bgType, 0) << w->name;
        background_save_setting(w, 1);
    }
    EXPECT_EQ(settings.get("background", "wmessage"), "pic.bmp,0");
    EXPECT_EQ(settings.get("background", "status"), "pic.bmp,0");
    EXPECT_EQ(settings.get("background", "wquery"), "q.bmp,1");
}

TEST_F(Backgrounds, ResetAndMethodKeepTheMenuInStep)
{
    settings.put("background", "bob", "pic.bmp,1");
    Window *query = named(WIN_KIND_QUERY, 1, "bob");
    background_load_for_window(query, 1);
    EXPECT_EQ(marks[query].method, 1);
    background_reset(query->hwnd);
    EXPECT_EQ(query->bgMode, 5);
    EXPECT_EQ(query->bgFile, nullptr);
    EXPECT_EQ(query->bgBitmap, nullptr);
    EXPECT_EQ(settings.get("background", "bob"), "none");
    EXPECT_EQ(marks[query].method, 5);

    Window *message = named(WIN_KIND_QUERY, 2, "Message Window");
    background_reset(message->hwnd);
    EXPECT_EQ(message->bgMode, 2);
    EXPECT_EQ(settings.get("background", "wmessage"), "none");

    // Without a picture the method is not stored; out of range is centre.
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    for (int method : {3, 9, -1}) {
        background_set_method(chan->hwnd, method);
        EXPECT_EQ(marks[chan].method, method == 3 ? 3 : 0);
    }
    EXPECT_EQ(settings.get("background", "#c"), "");
    background_set_picture(chan->hwnd, pic("pic.bmp").c_str());
    events.clear();
    background_set_method(chan->hwnd, 4);
    EXPECT_EQ(settings.get("background", "#c"), "pic.bmp,4");
    EXPECT_EQ(events, (std::vector<std::string>{"render #c 4", "repaint #c"}));
}

TEST_F(Backgrounds, BrokenMissingAndUnknownPicturesLeaveNoPicture)
{
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    ASSERT_EQ(background_set_picture(chan->hwnd, pic("pic.bmp").c_str()), 1);
    // A picture that cannot be read leaves the old one.
    EXPECT_EQ(background_set_picture(chan->hwnd, pic("broken.bmp").c_str()), 0);
    EXPECT_EQ(file_of(chan), pic("pic.bmp"));
    EXPECT_EQ(chan->bgBitmap, PICTURE);
    EXPECT_EQ(background_set_picture(chan->hwnd, ""), 0);
    EXPECT_EQ(background_set_picture((HWND)(intptr_t)0x7ff00aff, pic("pic.bmp").c_str()), 0);
    EXPECT_EQ(file_of(chan), pic("pic.bmp"));

    // A stored file that is gone: the window shows what its settings say, nothing.
    settings.put("background", "#c", "missing.bmp,3");
    EXPECT_EQ(background_load_for_window(chan, 1), 0);
    EXPECT_EQ(chan->bgMode, 3);
    EXPECT_EQ(chan->bgFile, nullptr);
    EXPECT_EQ(chan->bgBitmap, nullptr);
}

// The picture dialog: the current file is suggested, a chosen one loaded and stored.
TEST_F(Backgrounds, ChoosingAPicture)
{
    trace_notes_clear();
    picker_fake_answer(0);
    Window *chan = named(WIN_KIND_CHANNEL, 0, "#c");
    chan->bgType = 1;
    background_choose_file(chan->hwnd);  // cancelled
    EXPECT_EQ(chan->bgFile, nullptr);
    EXPECT_EQ(chan->bgType, 1);
    picker_fake_answer(1, pic("q.bmp").c_str());
    chan->bgMode = 3;
    background_choose_file(chan->hwnd);
    EXPECT_EQ(file_of(chan), pic("q.bmp"));
    EXPECT_EQ(chan->bgType, 0);
    EXPECT_EQ(settings.get("background", "#c"), "q.bmp,3");
    EXPECT_EQ(events.back(), "repaint #c");
    picker_fake_answer(1, pic("broken.bmp").c_str());
    background_choose_file(chan->hwnd);
    EXPECT_EQ(file_of(chan), pic("q.bmp"));
    EXPECT_EQ(settings.get("background", "#c"), "q.bmp,3");  // nothing stored
    std::vector<std::string> notes;
    for (const std::string &n : trace_notes())
        if (n.rfind("dlg_choose_file\t", 0) == 0)
            notes.push_back(n.substr(16));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].substr(0, 2), "6\t");  // the picture-preview mode
    EXPECT_NE(notes[2].find(settings.t.folder + "\tq.bmp"), std::string::npos);
    picker_fake_answer(0);
}

}  // namespace background_test
