// Dialog tables read into their records: finding a table, the table messages, geometry in
// pixels and dialog units, titles, styles, scroll ranges, list kinds, tabs and menus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/data_fixture.h"
#include "extensions/sdialog.h"
#include "script/records.h"
#include "script/services.h"
#include "support/dialog_table_strings.h"

namespace {

// Common ground for the table tests: message texts from a test loader, fixed dialog units and a
// clean end. d is the record of the latest read.
struct Tables : data_test::ScriptData {
    ScriptDialog *d = nullptr;
    void SetUp() override
    {
        ScriptData::SetUp();
        res_set_string_loader(dialog_table_strings);
        // Fixed units of 6 by 13 pixels make the conversions independent of the system font.
        sdialog_base_units = [](int *bx, int *by) { *bx = 6, *by = 13; };
    }
    void TearDown() override
    {
        // Records go first, while the scripts their file fields may point to are still loaded.
        while (script_dialogs)
            sdialog_free(script_dialogs);
        remote_free_all_files();
        event_index_clear(1);
        res_set_string_loader(nullptr);
        ScriptData::TearDown();
    }
    // Writes the script into the settings folder and loads it from there by its full path.
    ScriptFile *load(const std::string &name, const std::string &text)
    {
        write(name, text);
        return remote_load_file((std::string(settings_folder_path()) + name).c_str(), 2, 9999, nullptr);
    }
    static const char *settings_folder_path();
    // Reads table t for a dialog: "" on success, else the table message.
    std::string read(const std::string &body, const char *table = "t", ScriptFile *file = nullptr)
    {
        // An empty body means that the test has loaded its scripts itself.
        if (!body.empty() && !load("d.qbs", body))
            return "<no script>";
        // The record stays registered whether the read succeeds or fails. The caller frees it
        // before the next read, or TearDown does.
        d = sdialog_new();
        strcpy(d->name, "x");
        strcpy(d->table, table);
        d->connection = &conn;
        d->file = file;
        // An error text left from an earlier read would be taken for this one's message.
        script_clear_error();
        return sdialog_read_table(d) ? "" : std::string(script_error_text);
    }
};

const char *Tables::settings_folder_path()
{
    // Static, so the returned pointer outlives the call; it is good until the next call rebuilds
    // the string.
    static std::string path;
    path = std::string(settings_folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '/';
    return path.c_str();
}

struct TableCase {
    const char *body;  // the lines between the header "dialog t {" and "}"
    const char *want;  // the message, or "" when it reads
};

TEST_F(Tables, MessagesOfBadTables)
{
    // A message names the id once it has been read: 'text' with a title and the id 4 but no place
    // gives "in 'text' 4", and without the id just "in 'text'".
    const TableCase cases[] = {
        {"text \"a\", 1, 1 1 10 10", "* $dialog: table 't' is invalid, size not specified"},
        {"size -1 -1 10 10\ntext \"a\", 0, 1 1 10 10", "* $dialog: table 't': invalid id '0'"},
        {"size -1 -1 10 10\ntext \"a\", 3001, 1 1 10 10", "* $dialog: table 't': invalid id '3001'"},
        {"size -1 -1 10 10\ntext \"a\", 5, 1 1 10 10\nbutton \"b\", 5, 1 1 10 10",
         "* $dialog: table 't': duplicate id 5"},
        {"size -1 -1 10 10\nbogus 1, 2", "* $dialog: table 't': unknown keyword 'bogus'"},
        {"size -1 -1 10 10\nicon 4, 1 1 10 10, missing.ico", "* $dialog: table 't': error loading icon 'missing.ico'"},
        {"size -1 -1 10 10\ntext \"a\", 4", "* $dialog: table 't' is invalid, in 'text' 4"},
        {"size -1 -1 10 10\ntext \"a\"", "* $dialog: table 't' is invalid, in 'text'"},
        {"size -1 -1 10 10\ntext a 4 1 1 10 10", "* $dialog: table 't' is invalid, in 'text'"},
        {"size -1 -1 10 10\nedit \"\", 2, 1 1 10 10, limit", "* $dialog: table 't' is invalid, in 'edit' 2"},
        {"size -1 -1 10 10\nbutton \"a\", 2, 1 1 10 10, tab 9", "* $dialog: table 't' is invalid, in 'button' 2"},
        {"size -1 -1 10 10\nitem \"a\", 2", "* $dialog: table 't' is invalid, in 'item' 2"},
        {"size -1 -1 10 10\nmenu \"a\", 2, 7", "* $dialog: table 't' is invalid, in 'menu' 2"},
        {"size 1 2 3", "* $dialog: table 't' is invalid, in 'size'"},
        {"size -1 -1 10 10\ntext \"a\", $nosuchthing(, 1 1 10 10", "* $dialog: table 't' is invalid, in 'text'"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(read(std::string("dialog t {\n") + c.body + "\n}\n"), c.want) << c.body;
        // Frees the record of this round, so that the next table starts with an empty list.
        while (script_dialogs)
            sdialog_free(script_dialogs);
    }
}

TEST_F(Tables, FiftyTabsAndNoMore)
{
    std::string body = "dialog t {\nsize -1 -1 300 200\ntab \"p1\", 1, 5 5 200 150\n";
    // The tabs after the first have no place of their own; they take over that of the first, as
    // the width of tab 50 shows below.
    for (int i = 2; i <= 50; i++)
        body += "tab \"p" + std::to_string(i) + "\", " + std::to_string(i) + "\n";
    EXPECT_EQ(read(body + "}\n"), "");
    EXPECT_EQ(d->tab_count, 50);
    SdialogItem *last = sdialog_item_by_id(d, 50);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->w, 200);
    sdialog_free(d);
    // The same body with one more tab, so the count is what makes it fail.
    EXPECT_EQ(read(body + "tab \"p51\", 51\n}\n"), "* $dialog: table 't' is invalid, in 'tab' 51");
}

TEST_F(Tables, HeaderNamesAndMasks)
{
    // A header can list several names and masks: "abc" is found through a*, "b" by name, and "c"
    // matches neither. Text after the brace spoils the header, so x is not found.
    load("d.qbs", "dialog a*,b {\nsize -1 -1 10 10\n}\ndialog x { text\nsize -1 -1 10 10\n}\n");
    EXPECT_EQ(read("", "abc"), "");
    EXPECT_EQ(read("", "b"), "");
    EXPECT_EQ(read("", "c"), "* $dialog: table 'c' is invalid");
    EXPECT_EQ(read("", "x"), "* $dialog: table 'x' is invalid");
}

TEST_F(Tables, LocalTableOnlyForItsOwnScript)
{
    // -l makes the table local. It is found when the dialog's file is this script, but not from
    // another script or from a dialog without a file.
    ScriptFile *own = load("own.qbs", "dialog -l loc {\nsize -1 -1 10 10\n}\n");
    ScriptFile *other = load("other.qbs", "alias x return\n");
    ASSERT_TRUE(own && other);
    EXPECT_EQ(read("", "loc", other), "* $dialog: table 'loc' is invalid");
    EXPECT_EQ(read("", "loc", own), "");
    EXPECT_EQ(read("", "loc"), "* $dialog: table 'loc' is invalid");
}

TEST_F(Tables, SizeAndDialogUnits)
{
    EXPECT_EQ(read("dialog t {\noption dbu\nsize -1 -1 200 100\ntext \"a\", 1, 4 8 40 16\n}\n"), "");
    // -1 asks for no fixed position and is not converted.
    EXPECT_EQ(d->x, -1);
    EXPECT_EQ(d->y, -1);
    // Widths go by 6 / 4 and heights by 13 / 8 in whole numbers: 200 becomes 300, and 100 becomes
    // 162.5, cut to 162.
    EXPECT_EQ(d->width, 200 * 6 / 4);
    EXPECT_EQ(d->height, 100 * 13 / 8);
    SdialogItem *t = sdialog_item_by_id(d, 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->x, 6);
    EXPECT_EQ(t->y, 13);
    EXPECT_EQ(t->w, 60);
    EXPECT_EQ(t->h, 26);
    sdialog_free(d);
    // An option line after the size converts the size already read.
    EXPECT_EQ(read("dialog t {\nsize 10 20 200 100\noption DBU\n}\n"), "");
    // The position after size stays as written; the conversion applies to width and height.
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->width, 300);
    EXPECT_EQ(d->height, 162);
}

TEST_F(Tables, TitlesQuotedAndEvaluated)
{
    // A title without quotes is evaluated, a quoted one is taken as it stands. An empty result
    // falls back to "Quib".
    const std::pair<const char *, const char *> cases[] = {
        {"title $me", "quibber"}, {"title \"$me\"", "$me"}, {"title \"\"", "Quib"}, {"title $null", "Quib"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(read(std::string("dialog t {\nsize -1 -1 10 10\n") + c.first + "\n}\n"), "");
        EXPECT_STREQ(d->title, c.second) << c.first;
        sdialog_free(d);
    }
}

TEST_F(Tables, ControlTextsStylesAndRanges)
{
    // One table for many rules, as several depend on more than one control: who keeps ok, cancel,
    // default and result, and which menu an item belongs to.
    EXPECT_EQ(read("dialog t {\nsize -1 -1 100 100\n"
                   "text $me, 1, 1 1 50 10\n"
                   "text \"$me\", 2, 1 1 50 10, center\n"
                   "scroll \"\", 3, 1 1 10 50, range 10\n"
                   "scroll \"\", 4, 1 1 10 50, range -5 5\n"
                   "list 5, 1 1 50 50, check multsel\n"
                   "list 6, 1 1 50 50, radio multsel\n"
                   "edit \"\", 7, 1 1 50 12, %hideme limit 20\n"
                   "button \"OK\", 8, 1 1 20 10, ok default\n"
                   "button \"Cancel\", 9, 1 1 20 10, cancel default result\n"
                   "menu \"File\", 50\n"
                   "item \"Go\", 51\n"
                   "item \"Quit\", 52, cancel\n"
                   "}\n"),
              "");
    // A range with one number runs from 0 to it, and a negative lower end is raised to 0, so -5 5
    // gives 0 to 5. check and radio set the list kinds 1 and 2, with multsel beside them making no
    // difference.
    const struct {
        int id;
        const char *text;
        int min, max, list_kind, limit;
    } want[] = {
        {1, "quibber", 0, 0, 0, 0}, {2, "$me", 0, 0, 0, 0}, {3, "", 0, 10, 0, 0}, {4, "", 0, 5, 0, 0},
        {5, "", 0, 0, 1, 0},        {6, "", 0, 0, 2, 0},    {7, "", 0, 0, 0, 20}, {51, "Go", 0, 0, 0, 0},
    };
    for (auto &w : want) {
        SdialogItem *it = sdialog_item_by_id(d, w.id);
        ASSERT_TRUE(it) << w.id;
        EXPECT_STREQ(it->text, w.text) << w.id;
        EXPECT_EQ(it->range_min, w.min) << w.id;
        EXPECT_EQ(it->range_max, w.max) << w.id;
        EXPECT_EQ(it->list_kind, w.list_kind) << w.id;
        EXPECT_EQ(it->limit, w.limit) << w.id;
    }
    // strstr also finds a word inside a longer one: the table line says %hideme and has no
    // separate hide.
    EXPECT_TRUE(strstr(sdialog_item_by_id(d, 7)->styles, "hide"));
    // An item belongs to the menu line before it.
    EXPECT_EQ(sdialog_item_by_id(d, 51)->parent, 50);
    // The record keeps window ids, which are the table's ids plus 6000.
    EXPECT_EQ(d->ok_id, 6008);
    // Both button 9 and item 52 say cancel; the later one counts.
    EXPECT_EQ(d->cancel_id, 6052);
    // Buttons 8 and 9 both say default; here the first one counts, unlike with cancel.
    EXPECT_EQ(d->default_id, 6008);
    EXPECT_EQ(d->result_id, 6009);
    ASSERT_TRUE(d->bindings);
    EXPECT_STREQ(d->bindings->text, "%hideme");
    // The binding keeps the name with its % sign, and the window id of its control as the tag.
    EXPECT_EQ(d->bindings->tag, 6007);
}

TEST_F(Tables, IconFromTheScriptFolder)
{
    // The length is given because the bytes contain zeros. They hold no image, yet the file is
    // enough for reading the table.
    write("pic.ico", std::string("\0\0\1\0", 4));
    EXPECT_EQ(read("dialog t {\nsize -1 -1 100 100\nicon 4, 1 1 32 32, pic.ico, 2, actual\nicon 5, 1 1 9 9\n}\n"), "");
    SdialogItem *icon = sdialog_item_by_id(d, 4);
    ASSERT_TRUE(icon);
    EXPECT_NE(std::string(icon->file).find("pic.ico"), std::string::npos);
    EXPECT_EQ(icon->icon_index, 2);
    EXPECT_TRUE(strstr(icon->styles, "actual"));
    // An icon line without a file is legal and leaves the name empty, to be filled later.
    EXPECT_STREQ(sdialog_item_by_id(d, 5)->file, "");
}

TEST_F(Tables, UnclosedTableIsAnError)
{
    // Without the closing brace the file ends inside the table.
    EXPECT_EQ(read("dialog t {\nsize -1 -1 10 10\n"), "* $dialog: table 't' is invalid");
}

TEST_F(Tables, RecordsByNameAndWindow)
{
    ScriptDialog *a = sdialog_new(), *b = sdialog_new();
    strcpy(a->name, "One");
    strcpy(b->name, "two");
    // Made-up handles do here, since the lookups just compare them.
    a->hwnd = (HWND)(uintptr_t)0x10;
    a->parent = (HWND)(uintptr_t)0x20;
    EXPECT_EQ(sdialog_find_by_name("one"), a);
    EXPECT_EQ(sdialog_find_by_name("TWO"), b);
    // An empty name must find nothing.
    EXPECT_EQ(sdialog_find_by_name(""), nullptr);
    EXPECT_EQ(sdialog_find_by_window((HWND)(uintptr_t)0x10), a);
    EXPECT_EQ(sdialog_registered_parent((HWND)(uintptr_t)0x10), (HWND)(uintptr_t)0x20);
    EXPECT_EQ(sdialog_registered_parent((HWND)(uintptr_t)0x11), nullptr);
    sdialog_free(a);
    // a has been freed, so its address can be looked for among the records but not followed.
    EXPECT_FALSE(sdialog_is_valid(a));
    EXPECT_TRUE(sdialog_is_valid(b));
    EXPECT_EQ(script_dialogs, b);
}

}  // namespace

namespace {

// Adds the firing of events to the table fixture; scripts are still loaded with load.
struct DialogEvents : Tables {
    // Fires DIALOG for dialog x with the word and id: what the handlers echoed, joined by '|'.
    std::string fire(ScriptDialog *dialog, const char *word, int id)
    {
        // Drops what earlier events echoed, so the result belongs to this one.
        echoed().clear();
        // The word and id travel in the record, while the event carries the window and the name.
        // Both halves must be set before event_fire.
        strcpy(dialog->event_word, word);
        dialog->event_id = id;
        EventExtra extra{};
        extra.dialog = dialog->hwnd;
        extra.text = dialog->name;
        event_fire(&conn, nullptr, nullptr, "DIALOG", 20, 0, nullptr, &extra);
        std::string out;
        for (auto &e : echoed())
            out += (out.empty() ? "" : "|") + e;
        return out;
    }
};

TEST_F(DialogEvents, NameWordAndIdFields)
{
    option_set(OPT_REMOTE_ON, 1);
    option_set(OPT_EVENTS_ON, 1);
    // remote_events_on is a global that other tests see too, so its old value is put back at the
    // end.
    int saved = remote_events_on;
    remote_events_on = 1;
    // The fields are a mask for the dialog name, a list of event words and a list of ids: 5 to 10,
    // or 2.
    ASSERT_TRUE(load("ev.qbs", "on *:DIALOG:x*:sclick,edit:5-10,2:echo -s a $dname $devent $did\n"));
    ASSERT_TRUE(load("ev2.qbs", "on *:DIALOG:*:*:*:echo -s b $dname $devent $did\n"));
    ScriptDialog *dialog = sdialog_new();
    strcpy(dialog->name, "xy");
    dialog->hwnd = (HWND)(uintptr_t)0x4242;
    dialog->connection = &conn;
    // The second script takes everything, so it shows that an event was fired at all. Id 11 is
    // outside the first script's list, and close is not among its words. The answers come in the
    // order the scripts were loaded.
    const struct {
        const char *word;
        int id;
        const char *want;
    } cases[] = {
        {"sclick", 7, "a xy sclick 7|b xy sclick 7"},
        {"edit", 2, "a xy edit 2|b xy edit 2"},
        {"sclick", 11, "b xy sclick 11"},
        {"close", 0, "b xy close 0"},
    };
    for (auto &c : cases)
        EXPECT_EQ(fire(dialog, c.word, c.id), c.want) << c.word << " " << c.id;
    dialog->hwnd = nullptr;  // a window that is no script dialog fires nothing
    EXPECT_EQ(fire(dialog, "sclick", 7), "");
    remote_events_on = saved;
}

}  // namespace

// Check and radio lists: what a click, the space key, /did -s and -l leave checked.
TEST(CheckLists, RulesOfClicksKeysAndChecks)
{
    struct Case {
        // The action is -1 for a click, -2 for the space key, and 1 or 0 for setting or clearing a
        // check.
        int kind, action, item;
        // One digit per item, first item first: the checks before, the selection, and the checks
        // expected after.
        std::string before, selected, after;
        int changed;
    } cases[] = {
        {1, -1, 1, "000", "000", "010", 1},  // a click flips the item
        {1, -1, 1, "010", "000", "000", 1},
        {1, -2, 0, "010", "111", "111", 1},  // space: the selected take the focused one's opposite
        {1, -2, 1, "010", "110", "000", 1},
        {1, -2, 2, "100", "011", "111", 1},  // the focused item need not be selected
        {1, 1, 2, "000", "000", "001", 1},
        {1, 1, 2, "001", "000", "001", 0},
        {1, 0, 0, "101", "000", "001", 1},
        {2, -1, 2, "100", "000", "001", 1},  // radio: the clicked one is the only one checked
        {2, -2, 1, "001", "111", "010", 1},
        {2, 1, 0, "011", "000", "100", 1},
        {2, 0, 1, "010", "000", "000", 1},  // unchecking leaves the others alone
        {2, 0, 1, "001", "000", "001", 0},
        {1, -1, 3, "000", "000", "000", 0},  // beyond the last item
        {0, -1, 0, "000", "000", "000", 0},  // a plain list has no checks
    };
    for (const Case &c : cases) {
        int states[3];
        unsigned char selected[3];
        for (int i = 0; i < 3; i++) {
            states[i] = c.before[i] - '0';
            selected[i] = (unsigned char)(c.selected[i] - '0');
        }
        // Changes states in place. With space on item 2, "100" checked and "011" selected, item 2
        // is unchecked, so items 1 and 2 are both checked and the result is "111". A radio list
        // ignores the selection and checks the one item.
        int changed = sdialog_check_rule(c.kind, c.action, c.item, 3, states, selected);
        std::string after;
        for (int s : states)
            after += (char)('0' + s);
        EXPECT_EQ(after, c.after) << c.kind << " " << c.action << " " << c.item << " " << c.before;
        // changed tells whether a check really moved: checking an item already checked gives 0.
        EXPECT_EQ(changed, c.changed) << c.kind << " " << c.action << " " << c.item << " " << c.before;
    }
}

// /did's id lists run element by element; a bad element stops them there.
TEST(DidIds, ListsAndRanges)
{
    struct Case {
        const char *ids;
        const char *want;  // "first-last" per element, "!" for a bad one
    } cases[] = {
        {"5", "5-5"},
        {"20-22,30", "20-22 30-30"},
        {"21-20", "21-21"},            // an end not above the start acts on the start alone
        {"3-3,7", "3-3 7-7"},
        {"1-99999999999", "1-99999"},  // held in range, no overflow
        {"x,5", "!"},
        {"5-,6", "!"},
        {"-5", "!"},
        {"5-6-7", "!"},
        {"4,,5", "4-4 !"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // sdialog_id_list_next moves p past the element it has read, so the same pointer goes into
        // the next call.
        const char *p = c.ids;
        std::string got;
        int first = 0, last = 0, r;
        // 0 means the end of the list, a negative result a bad element, anything else a range in
        // first and last.
        while ((r = sdialog_id_list_next(&p, &first, &last)) != 0) {
            got += got.empty() ? "" : " ";
            if (r < 0) {
                got += "!";
                // Nothing after a bad element is used, but what came before it stands: "4,,5"
                // gives "4-4 !" and the 5 is never reached.
                break;
            }
            got += std::to_string(first) + "-" + std::to_string(last);
        }
        EXPECT_EQ(got, c.want) << c.ids;
    }
}

TEST(DidIds, SwitchLettersChooseOneOperation)
{
    // Several letters still give one operation, chosen by rank and not by position: "cs" and "sc"
    // both check. Add wins over delete, delete over insert and insert over overwrite, so "oida"
    // adds and "oid" deletes. Letters that name no operation are passed over.
    struct Case {
        const char *sw;
        int op;
    } cases[] = {
        {"", SDID_NONE},        {"fbv", SDID_NONE},     {"c", SDID_SELECT},     {"uk", SDID_SELECT},
        {"s", SDID_CHECK},      {"cs", SDID_CHECK},     {"sc", SDID_CHECK},     {"lc", SDID_CHECK},
        {"ca", SDID_ADD},       {"oida", SDID_ADD},     {"oid", SDID_DELETE},   {"oi", SDID_INSERT},
        {"o", SDID_OVERWRITE},  {"zq", SDID_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sdialog_did_operation(c.sw), c.op) << c.sw;
}
