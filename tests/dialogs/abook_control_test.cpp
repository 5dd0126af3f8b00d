// The Control page's entry texts as the entry dialog builds them and as the list draws them.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/abook_control.h"
#include "irc/helpers.h"
#include "irc/services.h"

namespace {

TEST(AbookControl, EntryDialogBuildsTheListText)
{
    struct Case {
        int type;
        const char *mask, *network, *channels;
        int types[8];
        int timed;
        const char *count;
        const char *text;  // empty: refused
        int timed_count;
    } cases[] = {
        {ABOOK_CONTROL_OP, "bob", "", "", {}, 0, "", "bob!*@*", 0},
        {ABOOK_CONTROL_PROTECT, "bob", "", "", {}, 0, "", "bob", 0},
        {ABOOK_CONTROL_PROTECT, "bob@x", "", "", {}, 0, "", "*!bob@x", 0},
        {ABOOK_CONTROL_IGNORE, "*!*@x", "Net", "", {1, 0, 0, 1}, 1, "60", "*!*@x,private,ctcp,\"Net\"", 60},
        {ABOOK_CONTROL_IGNORE, " *!*@x, more", " N,et x", "", {}, 0, "60", "*!*@x,\"Net\"", 0},
        {ABOOK_CONTROL_VOICE, "a!b@c", "", " #a  #b,,#c ", {}, 0, "", "a!b@c,#a,#b,#c", 0},
        {ABOOK_CONTROL_OP, " , ", "", "", {}, 0, "", "", 0},
    };
    for (const Case &c : cases) {
        AbookControlForm form{};
        buf_copy(form.mask, c.mask);
        buf_copy(form.network, c.network);
        buf_copy(form.channels, c.channels);
        for (int i = 0; i < 8; i++)
            form.types[i] = c.types[i];
        form.timed = c.timed;
        buf_copy(form.timed_count, c.count);
        char out[BUF_LINE] = "x";
        int timed = -1;
        EXPECT_EQ(c.text[0] ? 1 : 0, abook_control_entry_text(c.type, &form, out, sizeof out, &timed)) << c.mask;
        EXPECT_STREQ(c.text, out) << c.mask;
        EXPECT_EQ(c.timed_count, timed) << c.mask;
    }
}

TEST(AbookControl, ListLinesShowTypesCountsChannelsAndNetwork)
{
    struct Case {
        int type;
        const char *entry;
        int timed;
        const char *shown;
    } cases[] = {
        {ABOOK_CONTROL_IGNORE, "*!*@x,private,ctcp,\"Net\"", 60, "*!*@x (pt) [60] - Net"},
        {ABOOK_CONTROL_IGNORE, "*!*@x", 0, "*!*@x (all)"},
        {ABOOK_CONTROL_IGNORE, "*!*@x,EXCLUDE,codes,private,bogus,channel,notice,dcc,invite,ctcp", 0,
         "*!*@x (pcntdikx)"},
        {ABOOK_CONTROL_IGNORE, "*!*@x,privately", 0, "*!*@x (all)"},
        {ABOOK_CONTROL_OP, "bob!*@*,#a,#b", 0, "bob!*@* (#a,#b)"},
        {ABOOK_CONTROL_PROTECT, "bob,\"Net\"", 0, "bob - Net"},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE];
        abook_control_line_text(c.type, c.entry, c.timed, out, sizeof out);
        EXPECT_STREQ(c.shown, out) << c.entry;
    }
}

// An entry text comes back into the dialog's fields: the mask, the network, the ignore types
// (without case) and, for the other lists, only the words that are channel names.
TEST(AbookControl, EntryTextReadsBackIntoTheFields)
{
    AbookControlForm form;
    abook_control_entry_read("*!*@x,PRIVATE,ctcp,bogus,\"Net\"", 60, nullptr, &form);
    EXPECT_STREQ("*!*@x", form.mask);
    EXPECT_STREQ("Net", form.network);
    EXPECT_EQ(1, form.types[0]);
    EXPECT_EQ(0, form.types[1]);
    EXPECT_EQ(1, form.types[3]);
    EXPECT_EQ(1, form.timed);
    EXPECT_STREQ("60", form.timed_count);
    ServerConnection *conn = conn_create(nullptr);
    ASSERT_TRUE(conn);
    buf_copy(conn->chantypes_text, "#&");
    abook_control_entry_read("bob!*@*,#a,x,&b", 0, conn, &form);
    conn_destroy(conn);
    EXPECT_STREQ("bob!*@*", form.mask);
    EXPECT_STREQ("#a,&b", form.channels);
    EXPECT_EQ(0, form.timed);
    EXPECT_STREQ("", form.network);
}

// The copy carries the timed counts of the ignore entries; applying it replaces the lists
// and switches, writes control.ini and puts the timed entry first in the timed list.
TEST(AbookControl, CopyCarriesTimedCountsAndApplyWritesTheLists)
{
    IniTemp t{"abook-control"};
    char saved_folder[BUF_PATH];
    buf_copy(saved_folder, settings_folder);
    buf_copy(settings_folder, t.folder.c_str());
    TextLine *saved[4] = {ignore_list, aop_list, avoice_list, protect_list};
    TextLine *saved_timed = ignore_timed_list;
    const int saved_on[2] = {option_get(OPT_IGNORE_ON), option_get(OPT_AUTO_OP_ON)};
    ignore_list = list_append(nullptr, "*!*@old", 0);
    list_append(ignore_list, "*!*@t,private", 0);
    aop_list = avoice_list = protect_list = nullptr;
    ignore_timed_list = list_push_front(nullptr, "*!*@t", 0, 45);
    ignore_timed_list->text2 = strdup("*");
    ignore_timed_list->num1 = 1;
    option_set(OPT_IGNORE_ON, 0);

#ifdef __linux__
    // Counts the files made in the folder: every rewrite of control.ini makes a new temporary
    // file beside it (a rename onto the same name would not do: the watch may merge those).
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, t.root.c_str(), IN_CREATE), 0);
#endif
    AbookControlCopy copy;
    abook_control_copy_take(&copy);
    ASSERT_TRUE(copy.lines[0] && copy.lines[0]->next);
    EXPECT_EQ(0, copy.lines[0]->tag);
    EXPECT_EQ(45 | 65536, copy.lines[0]->next->tag);

    // The page drops the old entry, adds a timed one and an op entry, and turns ignoring on.
    TextLine *gone = copy.lines[0];
    copy.lines[0] = list_remove(copy.lines[0], gone);
    list_append(copy.lines[0], "*!*@x,private,ctcp,\"Net\"", 60 | 65536);
    copy.lines[1] = list_append(nullptr, "bob!*@*", ABOOK_CONTROL_NEW_VALUE);
    copy.enabled[0] = 1;
    copy.enabled[1] = 1;
    abook_control_copy_apply(&copy);
    EXPECT_EQ(nullptr, copy.lines[0]);

    ASSERT_TRUE(ignore_list && ignore_list->next);
    EXPECT_STREQ("*!*@t,private", ignore_list->text);
    EXPECT_STREQ("*!*@x,private,ctcp,\"Net\"", ignore_list->next->text);
    ASSERT_TRUE(aop_list);
    EXPECT_STREQ("bob!*@*", aop_list->text);
    EXPECT_EQ(1, option_get(OPT_IGNORE_ON));
    EXPECT_EQ(1, option_get(OPT_AUTO_OP_ON));
    ASSERT_TRUE(ignore_timed_list && ignore_timed_list->next);
    EXPECT_STREQ("*!*@x", ignore_timed_list->text);
    EXPECT_STREQ("Net", ignore_timed_list->text2);
    EXPECT_EQ(60, ignore_timed_list->tag);
    EXPECT_EQ(1, ignore_timed_list->num1);
    EXPECT_STREQ("*!*@t", ignore_timed_list->next->text);
    EXPECT_EQ(nullptr, ignore_timed_list->next->next);
#ifdef __linux__
    // The four lists reach the file in one rewrite, not one for each.
    int made = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char *p = events; p < events + n; made++)
            p += sizeof(inotify_event) + ((const inotify_event *)p)->len;
    close(watch);
    EXPECT_EQ(1, made);
#endif
    ini_flush_all();
    const std::string ini = t.read("control.ini");
    EXPECT_NE(std::string::npos, ini.find("*!*@x,private,ctcp,\"Net\"")) << ini;
    EXPECT_NE(std::string::npos, ini.find("bob!*@*")) << ini;
    EXPECT_EQ(std::string::npos, ini.find("*!*@old")) << ini;

    for (TextLine **l : {&ignore_list, &aop_list, &avoice_list, &protect_list, &ignore_timed_list})
        list_free(l);
    ignore_list = saved[0];
    aop_list = saved[1];
    avoice_list = saved[2];
    protect_list = saved[3];
    ignore_timed_list = saved_timed;
    option_set(OPT_IGNORE_ON, saved_on[0]);
    option_set(OPT_AUTO_OP_ON, saved_on[1]);
    buf_copy(settings_folder, saved_folder);
    ini_cache_drop_all();
}

}  // namespace
