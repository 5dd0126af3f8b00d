/*
 * Checks the toolbar's data and layout code by calling it directly on button arrays held in
 * memory, with no window involved. The built-in table is turned into a ToolbarData, whose buttons
 * are then moved, grouped, laid out and hit-tested, or written out as toolbar.ini lines. Layout
 * writes a row and a rectangle into each button, and the thickness and hit tests read these back,
 * so layout has to run before them. The last tests follow the text side: splitting CSV fields,
 * parsing switch words, and turning saved lines back into /toolbar commands. Two globals are
 * touched, the string loader and the settings folder, and each is reset when its test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "app/toolbar.h"

namespace {

// Covers 34 ids, 5301 to 5334, one for each built-in record, so the tip of record i is
// recognisable as 5301 + i. Any other source or id returns 0 and leaves the output untouched.
int toolbar_test_strings(int source, int id, char *out, int size)
{
    if (source != 1 || id < 5301 || id > 5334)
        return 0;
    return snprintf(out, size, "<string %d>", id);
}

// Ties the fake loader to a scope, so an ASSERT that leaves the test early still removes it. The
// destructor sets null rather than the previous loader, so two of these must not be nested.
struct StringsInstalled {
    StringsInstalled() { res_set_string_loader(toolbar_test_strings); }
    ~StringsInstalled() { res_set_string_loader(nullptr); }
};

// The struct starts zeroed, so command, style, strip offset and rectangle are 0 unless a test sets
// them. The picture size is what drives the layout: a button measures its picture plus 9 pixels,
// and wide adds to the width.
ToolbarButton picture_button(const char *name, int w, int h, int wide = 0)
{
    ToolbarButton b{};
    buf_copy(b.name, name);
    b.state = TB_ENABLED;
    b.image_width = w;
    b.image_height = h;
    b.wide = wide;
    return b;
}

ToolbarButton separator()
{
    ToolbarButton b = picture_button("sep", 16, 16);
    b.style = TB_SEPARATOR;
    b.image = -1;
    return b;
}

// Appends the records in table order. A record without a name is a separator and takes the next
// number from 1 up, while named ones pass 0. The caller owns the returned buttons and has to
// release them with toolbar_free_data.
ToolbarData builtin_bar()
{
    ToolbarData data{};
    int sep = 0;
    for (int i = 0; i < TOOLBAR_BUILTIN_COUNT; i++) {
        ToolbarButton b;
        toolbar_builtin_record(i, toolbar_builtins[i].name ? 0 : ++sep, &b);
        toolbar_insert(&data, -1, &b);
    }
    return data;
}

// Locked means no room is kept for a grip, so the first button starts at x = 0 and the expected
// positions can be worked out from the button widths alone.
ToolbarLayoutInput across(int width, int multi = 1)
{
    ToolbarLayoutInput in{};
    in.client_width = width;
    in.client_height = 27;
    in.side = 1;
    in.multi_row = multi;
    in.locked = 1;
    return in;
}

TEST(ToolbarBuiltin, TableNamesStatesAndIds)
{
    // Has to be in place before the bar is built, because the tips are already stored in the
    // buttons by the time they are compared.
    StringsInstalled strings;
    ToolbarData data = builtin_bar();
    ASSERT_EQ(data.count, 34);
    const int hidden[] = {1001, 1002, 1010, 1024, 1026};
    const int wide[] = {1000, 1001, 1002, 1004, 1009, 1010};
    int separators = 0;
    for (int i = 0; i < data.count; i++) {
        const ToolbarButton &b = data.buttons[i];
        EXPECT_EQ(b.command, 1000 + i);
        int is_hidden = std::find(std::begin(hidden), std::end(hidden), b.command) != std::end(hidden);
        int is_wide = std::find(std::begin(wide), std::end(wide), b.command) != std::end(wide);
        EXPECT_EQ(b.state, is_hidden ? TB_HIDDEN : TB_ENABLED) << b.name;
        EXPECT_EQ(b.wide, is_wide ? 6 : 0) << b.name;
        // Separators use up a position too, so offsets and picture indexes follow the table index
        // without gaps: "about", record 33, has offset 528, picture 33 and tip 5334.
        EXPECT_EQ(b.strip_offset, 16 * i);
        if (b.style & TB_SEPARATOR) {
            separators++;
            EXPECT_EQ(b.image, -1);
            EXPECT_EQ(std::string(b.name), "sep" + std::to_string(separators));
            EXPECT_STREQ(b.tip, "");
        } else {
            EXPECT_EQ(b.image, i);
            EXPECT_EQ(std::string(b.tip), "<string " + std::to_string(5301 + i) + ">");
        }
    }
    EXPECT_EQ(separators, 9);
    EXPECT_STREQ(data.buttons[33].name, "about");
    toolbar_free_data(&data);
}

TEST(ToolbarBuiltin, ButtonNames)
{
    // The separator number matters only where the index has no named record: 3 is a separator, and
    // 34, 900 and -1 lie outside the table. Each of these gives "sep" plus the number, and never
    // an error.
    struct Case {
        int index, separator;
        const char *name;
    } cases[] = {{0, 0, "connect"}, {3, 1, "sep1"}, {32, 9, "sep9"}, {33, 0, "about"},
                 {34, 10, "sep10"},  {900, 3, "sep3"}, {-1, 0, "sep0"}, {14, 0, "colors"}};
    for (const Case &c : cases) {
        char out[BUF_NAME];
        toolbar_button_name(c.index, c.separator, out);
        EXPECT_STREQ(out, c.name) << c.index;
    }
    EXPECT_EQ(toolbar_builtin_by_name("CONNECT"), 0);
    EXPECT_EQ(toolbar_builtin_by_name("about"), 33);
    // In the table a separator goes by the number 0, so "sep0" finds the first one, at index 3.
    // The numbered names exist only in a built bar, which is why "sep1" is not found.
    EXPECT_EQ(toolbar_builtin_by_name("sep0"), 3);
    EXPECT_EQ(toolbar_builtin_by_name("sep1"), -1);
    EXPECT_EQ(toolbar_builtin_by_name("mybutton"), -1);
}

// ---- The button array ----------------------------------------------------------------------------

TEST(ToolbarArray, MoveLookupsAndDeletes)
{
    ToolbarData data = builtin_bar();
    EXPECT_EQ(toolbar_move(&data, 3, 3), 3);
    EXPECT_EQ(data.buttons[3].command, 1003);
    EXPECT_EQ(toolbar_move(&data, 0, 40), -1);
    EXPECT_EQ(toolbar_move(&data, -1, 2), -1);
    // Moving down to 0 shifts the four buttons before it up by one, giving 1004, 1000, 1001, 1002,
    // 1003. The move to 33 below shifts the others back, which leaves 1033 at index 32 for the
    // later lookup.
    EXPECT_EQ(toolbar_move(&data, 4, 0), 0);
    EXPECT_EQ(data.buttons[0].command, 1004);
    EXPECT_EQ(data.buttons[1].command, 1000);
    EXPECT_EQ(data.buttons[4].command, 1003);
    EXPECT_EQ(toolbar_move(&data, 0, 33), 33);
    EXPECT_EQ(data.buttons[33].command, 1004);
    EXPECT_EQ(data.buttons[0].command, 1000);
    EXPECT_EQ(toolbar_name_to_index(&data, "CONNECT"), 0);
    EXPECT_EQ(toolbar_name_to_index(&data, "nosuch"), -1);
    EXPECT_EQ(toolbar_name_to_index(&data, nullptr), -1);
    EXPECT_EQ(toolbar_name_to_index(nullptr, "connect"), -1);
    EXPECT_EQ(toolbar_command_to_index(&data, 1033), 32);
    EXPECT_EQ(toolbar_command_to_index(&data, 5), -1);
    EXPECT_EQ(toolbar_delete(&data, 34), 0);
    EXPECT_EQ(toolbar_delete(&data, -1), 0);
    EXPECT_EQ(toolbar_delete(&data, 0), 1);
    EXPECT_EQ(data.count, 33);
    EXPECT_EQ(data.buttons[0].command, 1001);
    // A separator inserted with a picture index keeps none.
    ToolbarButton s = separator();
    s.image = 7;
    // A position past the end appends: 33 buttons are left after the delete, so the separator
    // lands at index 33.
    ASSERT_EQ(toolbar_insert(&data, 500, &s), 1);
    EXPECT_EQ(data.buttons[33].image, -1);
    toolbar_delete_all(&data);
    EXPECT_EQ(data.count, 0);
    toolbar_free_data(&data);
}

TEST(ToolbarArray, GroupCheckUnchecksTheOtherMemberOfItsRun)
{
    ToolbarData data{};
    // a b c [group: d e f] g [group: h]
    const char *names = "abcdefgh";
    for (int i = 0; i < 8; i++) {
        char name[2] = {names[i], 0};
        ToolbarButton b = picture_button(name, 16, 16);
        // Buttons 3 to 5 form one run. Button 6 lacks the group style and ends it, so 7 is a run
        // of its own although it is also a group button.
        b.style = TB_CHECK | ((i >= 3 && i <= 5) || i == 7 ? TB_GROUP : 0);
        toolbar_insert(&data, -1, &b);
    }
    data.buttons[0].state |= TB_CHECKED;  // outside the run
    data.buttons[5].state |= TB_CHECKED;
    data.buttons[7].state |= TB_CHECKED;  // another run
    data.buttons[3].state |= TB_CHECKED;
    // Button 3 is checked as well, yet the call passes over the button it is given and returns the
    // index of the one it cleared. With 5 cleared, the second call finds nothing and returns -1.
    EXPECT_EQ(toolbar_group_uncheck(&data, 3), 5);
    EXPECT_FALSE(data.buttons[5].state & TB_CHECKED);
    EXPECT_TRUE(data.buttons[0].state & TB_CHECKED);
    EXPECT_TRUE(data.buttons[7].state & TB_CHECKED);
    EXPECT_EQ(toolbar_group_uncheck(&data, 3), -1);
    EXPECT_EQ(toolbar_group_uncheck(&data, 0), -1);  // not a group button
    toolbar_free_data(&data);
}

TEST(ToolbarArray, PictureListBookkeeping)
{
    ToolbarData data{};
    EXPECT_EQ(toolbar_add_pictures(&data, 34, nullptr, 41), 0);
    EXPECT_EQ(toolbar_add_pictures(&data, 34, nullptr, 41), 0);
    // The result is the index of the entry's first picture. Id 41 holds 0 to 33, so id 42 starts
    // at 34 and the next free index is 44. Repeating an id with the same count gives back its old
    // start.
    EXPECT_EQ(toolbar_add_pictures(&data, 10, nullptr, 42), 34);
    // A larger count of an entry that is not the last one appends a new entry.
    EXPECT_EQ(toolbar_add_pictures(&data, 40, nullptr, 41), 44);
    // The last entry grows instead.
    EXPECT_EQ(toolbar_add_pictures(&data, 50, nullptr, 41), 44);
    // The entries are 34 pictures from 0, 10 from 34 and 50 from 44.
    EXPECT_EQ(data.picture_list_count, 3);
    toolbar_free_data(&data);
}

// ---- Layout ------------------------------------------------------------------------------------

TEST(ToolbarLayout, RowsOfSmallerPicturesCloseUp)
{
    std::vector<ToolbarButton> b = {picture_button("big", 32, 32), picture_button("a", 16, 16),
                                    picture_button("b", 16, 16)};
    // The 32-pixel button is 41 wide; the next one does not fit beside it in 60 pixels.
    int rows = toolbar_layout_compute(b.data(), 3, across(60));
    // The return value is the index of the last row, not the number of rows: two rows give 1, and
    // a bar of one row gives 0.
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(b[0].row, 0);
    EXPECT_EQ(b[1].row, 1);
    EXPECT_EQ(b[2].row, 1);
    EXPECT_EQ(b[0].rect.top, 1);
    EXPECT_EQ(b[0].rect.bottom, 42);
    // Without closing up the second row would start at 41 + 9 = 50.
    EXPECT_EQ(b[1].rect.top, 50 - 8);
    EXPECT_EQ(b[1].rect.bottom, 75 - 8);
    EXPECT_EQ(b[1].rect.left, 0);
    EXPECT_EQ(b[2].rect.left, 24);
    // One pixel more than the lowest button's bottom, 67. A single row of 16-pixel pictures ends
    // at 26 and gives 27 in the same way.
    EXPECT_EQ(toolbar_thickness_compute(b.data(), 3, 1), 68);
}

TEST(ToolbarLayout, ThicknessOfEmptyAndOneRowBars)
{
    // A bar without buttons keeps the thickness of one row of 16-pixel pictures, whether it lies
    // across or stands upright.
    EXPECT_EQ(toolbar_thickness_compute(nullptr, 0, 1), 27);
    EXPECT_EQ(toolbar_thickness_compute(nullptr, 0, 2), 27);
    ToolbarData data = builtin_bar();
    int rows = toolbar_layout_compute(data.buttons, data.count, across(2000));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(toolbar_thickness_compute(data.buttons, data.count, 1), 27);
    // A 16-pixel button sits 1 pixel down in its 32-pixel cell and is 25 high.
    EXPECT_EQ(data.buttons[0].rect.top, 1);
    EXPECT_EQ(data.buttons[0].rect.bottom, 26);
    // The picture's 16 pixels, plus 9, plus the 6 of a wide button.
    EXPECT_EQ(data.buttons[0].rect.right - data.buttons[0].rect.left, 31);  // wide
    // Neighbours share a pixel column; a separator takes 5 pixels and is 1 wide.
    EXPECT_EQ(data.buttons[3].rect.left, data.buttons[0].rect.right - 1 + 2);
    EXPECT_EQ(data.buttons[3].rect.right - data.buttons[3].rect.left, 1);
    EXPECT_EQ(data.buttons[3].rect.top, 3);
    EXPECT_EQ(data.buttons[3].rect.bottom, 23);
    EXPECT_EQ(data.buttons[4].rect.left, data.buttons[0].rect.right - 1 + 5);
    // Hidden buttons have empty rectangles and take no room.
    EXPECT_TRUE(data.buttons[1].rect.left == data.buttons[1].rect.right);
    toolbar_free_data(&data);
}

TEST(ToolbarLayout, WrappingAcrossAndAlong)
{
    // At a width of 20 even one 25-pixel button is too wide. The first still stays on row 0
    // instead of leaving that row empty, and the separator stays on the row of the button before
    // it, giving 0, 1, 1, 2, 3.
    struct Case {
        const char *what;
        int side, width, height, locked, multi;
        std::vector<int> rows;  // expected row of each of: 16, 16, separator, 16, 64-wide
    } cases[] = {
        {"one row fits", 1, 400, 27, 1, 1, {0, 0, 0, 0, 0}},
        {"single row even when too narrow", 1, 30, 27, 1, 0, {0, 0, 0, 0, 0}},
        {"each button alone, no empty row", 1, 20, 27, 1, 1, {0, 1, 1, 2, 3}},
        {"the grip's room counts", 0, 60, 27, 0, 1, {0, 0, 0, 1, 2}},
        {"along a vertical bar", 2, 27, 60, 0, 1, {0, 0, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        std::vector<ToolbarButton> b = {picture_button("a", 16, 16), picture_button("b", 16, 16), separator(),
                                        picture_button("c", 16, 16), picture_button("d", 64, 16)};
        // On an upright bar buttons run downwards, so the long picture has to be long in height to
        // take the same room: 64 + 9 = 73, more than the 60 available.
        if (c.side >= 2)
            b[4] = picture_button("d", 16, 64);
        // Filled by position, with multi before locked, the reverse of their order in Case.
        ToolbarLayoutInput in{c.width, c.height, c.side, c.multi, c.locked};
        toolbar_layout_compute(b.data(), (int)b.size(), in);
        for (size_t i = 0; i < b.size(); i++)
            EXPECT_EQ(b[i].row, c.rows[i]) << c.what << " button " << i;
        // Every row holds a button.
        for (int r = 0; r <= c.rows.back(); r++) {
            // Separators are left out of the count, so a row made up of nothing but a separator
            // fails. The last element is a button on the last row, which makes rows.back() the
            // upper bound.
            int buttons = 0;
            for (const ToolbarButton &x : b)
                buttons += x.row == r && !(x.style & TB_SEPARATOR);
            EXPECT_GT(buttons, 0) << c.what << " row " << r;
        }
    }
}

TEST(ToolbarLayout, SeparatorEndingARowGoesOutOfSight)
{
    std::vector<ToolbarButton> b = {picture_button("a", 16, 16), separator(), picture_button("c", 16, 16)};
    // a: 0..25, separator at 26..27, c would end at 24 + 5 + 25 >= 40: a new row.
    toolbar_layout_compute(b.data(), 3, across(40));
    EXPECT_EQ(b[2].row, 1);
    EXPECT_EQ(b[2].rect.left, 0);
    // The client width of 40 plus 5. Left equals right, so the rectangle is empty as well as
    // outside the client area.
    EXPECT_EQ(b[1].rect.left, 45);
    EXPECT_EQ(b[1].rect.right, 45);
    // Vertical: top and bottom go past the client bottom.
    std::vector<ToolbarButton> v = {picture_button("a", 16, 16), separator(), picture_button("c", 16, 16)};
    ToolbarLayoutInput in{27, 40, 3, 1, 1};
    toolbar_layout_compute(v.data(), 3, in);
    EXPECT_EQ(v[2].row, 1);
    EXPECT_EQ(v[1].rect.top, 45);
    EXPECT_EQ(v[1].rect.bottom, 45);
    // The second column starts where the first ends: 1 pixel of margin plus a button of 25.
    EXPECT_EQ(v[2].rect.left, 26);
}

TEST(ToolbarLayout, HitTestSkipsEdgesHiddenAndSeparators)
{
    ToolbarData data{};
    ToolbarButton a = picture_button("a", 16, 16), s = separator(), h = picture_button("h", 16, 16),
                  c = picture_button("c", 16, 16);
    // The hidden button keeps index 2 in the array but takes no room, so the button drawn right
    // after the separator must be reported as 3, its array index and not its visible place.
    h.state = TB_HIDDEN;
    toolbar_insert(&data, -1, &a);
    toolbar_insert(&data, -1, &s);
    toolbar_insert(&data, -1, &h);
    toolbar_insert(&data, -1, &c);
    toolbar_layout_compute(data.buttons, data.count, across(400));
    // Refers into the button array itself, so nothing may be inserted or deleted while the cases
    // below use it.
    const RECT &r = data.buttons[0].rect;  // 0,1 - 25,26
    // The outermost pixel on each side does not count: x hits from 1 to 23 and y from 2 to 24.
    // Neighbours share a pixel column, and this way a point on it belongs to neither.
    struct Case {
        int x, y, index;
    } cases[] = {{r.left, 10, -1},        {r.left + 1, 10, 0},      {r.right - 2, 10, 0},  {r.right - 1, 10, -1},
                 {10, r.top, -1},         {10, r.top + 1, 0},       {10, r.bottom - 2, 0}, {10, r.bottom - 1, -1},
                 {data.buttons[1].rect.left, 10, -1}, {data.buttons[3].rect.left + 3, 10, 3}, {-5, 10, -1}};
    for (const Case &k : cases)
        EXPECT_EQ(toolbar_hit_test(&data, k.x, k.y), k.index) << k.x << "," << k.y;
    // Right-click: between buttons of the row nothing, past the last the options.
    EXPECT_EQ(toolbar_past_last(&data, data.buttons[1].rect.left, 10, 1), 0);
    EXPECT_EQ(toolbar_past_last(&data, data.buttons[3].rect.right + 3, 10, 1), 1);
    EXPECT_EQ(toolbar_past_last(&data, 10, 200, 1), 1);
    toolbar_free_data(&data);
}

// ---- toolbar.ini and /toolbar words ------------------------------------------------------------

TEST(ToolbarCsv, Fields)
{
    // Fields count from 1. Quotes protect commas only when they open the field, and a quote inside
    // a word is kept as text. Whatever stands between a closing quote and the next comma is
    // dropped, so field 1 of "x"junk , y is x. An unclosed quote fails, and an empty line still
    // has one empty field.
    struct Case {
        const char *line;
        int n, ok;
        const char *field;
    } cases[] = {
        {"\"a,b\", c", 1, 1, "a,b"}, {"\"a,b\", c", 2, 1, "c"},      {"\"abc", 1, 0, ""},
        {"a, b ,c", 2, 1, "b"},      {"a, b ,c", 3, 1, "c"},          {"a,b,c", 4, 0, ""},
        {"a,,c", 2, 1, ""},          {"\"x\"junk , y", 1, 1, "x"},    {"\"x\"junk , y", 2, 1, "y"},
        {"", 1, 1, ""},              {"", 2, 0, ""},                  {"a,\"b", 2, 0, ""},
        {"a,b", 0, 0, ""},           {"  \"q\"  ,z", 1, 1, "q"},      {"a\"b,c", 1, 1, "a\"b"},
    };
    for (const Case &c : cases) {
        // Filled beforehand so that a successful empty field has to be written to pass. After a
        // failure the buffer's content is not checked.
        char out[BUF_LINE] = "junk";
        EXPECT_EQ(csv_get_field(c.line, out, c.n), c.ok) << c.line << " #" << c.n;
        if (c.ok) {
            EXPECT_STREQ(out, c.field) << c.line << " #" << c.n;
        }
    }
}

TEST(ToolbarSwitchWords, LettersAndNumbers)
{
    // One struct serves every parse, and the expectations rely on each call clearing it: l is set
    // by the long word below and must be unset again after "-cfl".
    ToolbarSwitches s;
    ASSERT_EQ(toolbar_parse_switches("-ak1", &s), 1);
    EXPECT_TRUE(s.a && s.k && s.checked);
    ASSERT_EQ(toolbar_parse_switches("-k0a", &s), 1);
    EXPECT_TRUE(s.a && s.k && !s.checked);
    ASSERT_EQ(toolbar_parse_switches("-ka", &s), 1);
    EXPECT_TRUE(s.k && !s.checked);
    // Out-of-range numbers do not fail the parse. A negative n becomes 0, z9 falls back to 0, and
    // y is held between 1 and 255, so y0 gives 1 and y300 gives 255.
    ASSERT_EQ(toolbar_parse_switches("-n-4z9y0", &s), 1);
    EXPECT_EQ(s.icon_index, 0);
    EXPECT_EQ(s.icon_size, 0);
    EXPECT_EQ(s.alpha, 1);
    ASSERT_EQ(toolbar_parse_switches("-an12z3y300", &s), 1);
    EXPECT_EQ(s.icon_index, 12);
    EXPECT_EQ(s.icon_size, 3);
    EXPECT_EQ(s.alpha, 255);
    // A number too large for an int stops at the largest int instead of wrapping. A y with no
    // digits leaves alpha at 0, which y0 does not.
    ASSERT_EQ(toolbar_parse_switches("-n2147483648999y", &s), 1);
    EXPECT_EQ(s.icon_index, 2147483647);
    EXPECT_EQ(s.alpha, 0);
    ASSERT_EQ(toolbar_parse_switches("-ebwhsxtploucrdmi", &s), 1);
    EXPECT_TRUE(s.e && s.b && s.w && s.h && s.s && s.x && s.t && s.p && s.l && s.o && s.u && s.c && s.r && s.d &&
                s.m && s.i);
    // The letter after f is its value and is not read as a switch, so l goes into file. A letter f
    // does not accept, or none at all, fails the whole word.
    ASSERT_EQ(toolbar_parse_switches("-cfl", &s), 1);
    EXPECT_EQ(s.file, 'l');
    EXPECT_TRUE(s.c && !s.l);
    EXPECT_EQ(toolbar_parse_switches("-fx", &s), 0);
    EXPECT_EQ(toolbar_parse_switches("-af", &s), 0);
    ASSERT_EQ(toolbar_parse_switches("-fsu", &s), 1);
    EXPECT_EQ(s.file, 's');
    EXPECT_TRUE(s.u && !s.s);
}

TEST(ToolbarIni, BuiltinLinesAsSaved)
{
    StringsInstalled strings;
    ToolbarData data = builtin_bar();
    char line[BUF_LINE];
    toolbar_button_to_ini_line(&data.buttons[0], line);
    EXPECT_STREQ(line, "\"connect\",\"<string 5301>\",1,\"0\",0,0,0,0,0,16,16,\"\",\"\",0,1,0,0,\"\"");
    // Differs from the first line in the state fields near the end, 0,1 instead of 1,0, because
    // this button is hidden. The 16 is its strip offset.
    toolbar_button_to_ini_line(&data.buttons[1], line);
    EXPECT_STREQ(line, "\"connect2\",\"<string 5302>\",1,\"1\",0,0,0,16,0,16,16,\"\",\"\",0,0,1,0,\"\"");
    toolbar_button_to_ini_line(&data.buttons[3], line);
    EXPECT_STREQ(line, "\"sep1\",\"\",0,\"3\",0,0,0,48,0,16,16,\"\",\"\",2,1,0,0,\"\"");
    toolbar_free_data(&data);
}

TEST(ToolbarIni, LinesBecomeQuietBuiltinCommands)
{
    // Relative paths in a line are completed with this global folder, so it is replaced by a known
    // one and put back at the end. Only EXPECT checks are used in between, since a failing ASSERT
    // would return before the restore.
    char saved[BUF_PATH];
    buf_copy(saved, settings_folder);
    buf_copy(settings_folder, "C:\\q\\");
    // In the "chk" line, fields 5 to 7 become n2z3 and y40, and kind 1 with its checked field
    // becomes k1. Enabled and hidden as 1,0 give ew, as 0,1 give bh. The four numbers after that
    // are left out when all are 0. An empty command is written as "" if a popup follows, to keep
    // the popup in its place. Names starting with @ and full paths get no folder.
    struct Case {
        const char *line;
        const char *command;  // null: skipped
    } cases[] = {
        {"\"connect\",\"tip\",1,\"0\",0,0,0,0,0,16,16,\"\",\"\",0,1,0,0,\"\"",
         "/!.toolbar -axn0z0ew connect \"tip\" \"0\" 0 0 16 16"},
        {"\"sep1\",\"\",0,\"-1\",0,0,0,48,0,16,16,\"\",\"\",2,1,0,0,\"\"", "/!.toolbar -asew sep1"},
        {"\"chk\",\"a $me %x | b\",0,\"pics\\c.ico\",2,3,40,0,0,0,0,\"/echo $1- | x\",\"\",1,0,1,1,\"s.qbs\"",
         "/!.toolbar -ak1n2z3bhy40 chk \"a $me %x | b\" \"C:\\q\\pics\\c.ico\" \"/echo $1- | x\""},
        {"\"p\",\"t\",0,\"@pic\",0,0,0,1,2,3,4,\"\",\"pop.txt\",0,1,0,0,\"\"",
         "/!.toolbar -an0z0ew p \"t\" \"@pic\" 1 2 3 4 \"\" \"C:\\q\\pop.txt\""},
        {"\"p\",\"t\",0,\"D:\\x.bmp\",0,0,0,0,0,0,0,\"\",\"@menu\",0,1,0,0,\"\"",
         "/!.toolbar -an0z0ew p \"t\" \"D:\\x.bmp\" \"\" \"@menu\""},
        {"\"n\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0", nullptr},       // 17 fields
        {"\"n\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",3,1,0,0,\"\"", nullptr},  // kind 3
        {"\"n\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",-1,1,0,0,\"\"", nullptr},
        {"\"n\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",x,1,0,0,\"\"", nullptr},
        {"\"two words\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0,\"\"", nullptr},
        {"\"\",\"t\",0,\"0\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0,\"\"", nullptr},
        {"\"n\",\"t,0,\"0\"", nullptr},
        {"n1=34", nullptr},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE] = "junk";
        int ok = toolbar_ini_line_to_command(c.line, out);
        EXPECT_EQ(ok, c.command != nullptr) << c.line;
        if (c.command) {
            EXPECT_STREQ(out, c.command) << c.line;
        }
    }
    // A line whose command would pass 4,150 characters is skipped.
    std::string big(1024, 't');
    std::string line = "\"n\",\"" + big + big + "\",0,\"" + big + "\",0,0,0,0,0,0,0,\"/" + big + "\",\"" + big +
                       "\",0,1,0,0,\"\"";
    char out[BUF_LINE];
    EXPECT_EQ(toolbar_ini_line_to_command(line.c_str(), out), 0);
    buf_copy(settings_folder, saved);
}

}  // namespace
