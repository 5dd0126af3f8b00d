// The Control page's entry texts as the entry dialog builds them and as the list draws them.
#include <gtest/gtest.h>

#include "dialogs/abook_control.h"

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

}  // namespace
