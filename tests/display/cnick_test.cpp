/*
 * Tests the rules that colour nicks: their text form, matching, the command and identifier over
 * them, and the recolouring of nick lists. The rules live in one shared, ordered list, which the
 * fixture's helper refills, and the first rule that matches decides. The fixture replaces the user
 * levels and the clock through a seam and turns string resources into bare numbers, so results
 * depend on neither real users nor real time. Masks that run script have to be evaluated before
 * matching can use them; the recolouring pass does both in that order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/resstr.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "events/scripts.h"
#include "script/records.h"
#include "nicklist_fixture.h"
#include "identifiers/idf_fixture.h"

namespace {

std::map<std::string, std::string> user_levels;
// Moved forward by the recolouring test to let time pass between two passes.
uint64_t clock_base = 0;

// Stands in for the user list: a fresh one-entry list with the nick's levels, or "0" for a nick
// not in the map. The address plays no part.
TextLine *levels_of(const char *nick, const char *address)
{
    auto it = user_levels.find(nick);
    return list_append(nullptr, it == user_levels.end() ? "0" : it->second.c_str(), 0);
}

}  // namespace

// Declared outside the unnamed namespace, since inside it the name would mean a separate variable
// with internal linkage.
extern int64_t nicklist_recompute_count;

namespace {

// One millisecond passes per recomputation.
uint64_t ticks()
{
    // Tying time to the work done makes a time slice end after a fixed number of entries, however
    // fast the machine is.
    return clock_base + (uint64_t)nicklist_recompute_count;
}

// Gives string 770 as "[770]%s", so a printed line shows which string was used and what was filled
// in. The doubled percent sign leaves a %s for the later formatting.
int id_loader(int, int id, char *out, int size)
{
    snprintf(out, (size_t)size, "[%d]%%s", id);
    return 1;
}

struct Cnick : ::testing::Test, ChannelFixture {
    CnickSeam seam{levels_of, ticks};
    Cnick()
    {
        // The map outlives a single test, so levels set by an earlier one would leak in.
        user_levels.clear();
        cnick_set_seam(&seam);
        option_set(OPT_CNICK_ON, 1);
        res_set_string_loader(id_loader);
    }
    ~Cnick() override
    {
        // The seam is a member of this object, so the pointer to it must be withdrawn before it is
        // destroyed.
        cnick_set_seam(nullptr);
        res_set_string_loader(nullptr);
    }
    // Replaces the whole list; the lines become rules 1, 2 and so on in the order given. A line
    // that doesn't parse fails the test and ends this helper, but not the test that called it.
    void rules(std::initializer_list<const char *> lines)
    {
        cnick_free_all();
        for (const char *l : lines)
            ASSERT_TRUE(cnick_parse(cnick_new(), l)) << l;
    }
    int colour_of(const char *nick, int bits, int idle, int *index = nullptr)
    {
        // A value that no test expects, so a match that leaves the colour unwritten shows up.
        int c = -2;
        cnick_match(chan->hwnd, nick, bits, idle, &c, index, CNICK_FOR_LIST, &windows.conn);
        return c;
    }
    int command(std::vector<std::string> args, int show = 1)
    {
        std::vector<char *> words;
        // Owns the text behind the writable pointers passed to the command. Being static, it stays
        // valid until the next call of this helper.
        static std::vector<std::string> keep;
        keep = args;
        keep.insert(keep.begin(), "cnick");
        for (auto &s : keep)
            words.push_back(s.data());
        // The word list is ended by a null pointer, after "cnick" itself as word 0.
        words.push_back(nullptr);
        char s1[BUF_LINE], s2[BUF_LINE];
        return cmd_cnick(chan->hwnd, words.data(), s1, s2, show, &windows.conn);
    }
    // A command error is printed into the window the command ran in.
    std::string last_error()
    {
        auto lines = line_texts(chan);
        return lines.empty() ? "" : lines.back();
    }
};

TEST_F(Cnick, RulesMatchInOrder)
{
    int index = -1;
    // The second rule has no mask but asks for "@". The bits 9 and 1 differ by 8, and that bit
    // alone makes "al" match; without a match the colour is -1 and the index 0.
    rules({"bob*,4", ",3,@"});
    EXPECT_EQ(colour_of("bobby", 9, 0, &index), 4);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(colour_of("al", 9, 0, &index), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(colour_of("al", 1, 0, &index), -1);
    EXPECT_EQ(index, 0);

    // The fifth field asks for some mode: bits 3 satisfy it, bits 1 do not.
    rules({",6,,,1,0"});
    EXPECT_EQ(colour_of("cy", 3, 0), 6);
    EXPECT_EQ(colour_of("dan", 1, 0), -1);

    rules({"b*,99", "bob,5"});
    EXPECT_EQ(colour_of("bob", 1, 0, &index), 99);  // a matching rule without colour stops the search
    EXPECT_EQ(index, 1);

    // The last field is idle time in minutes, compared with seconds: 10 needs 600, so 599 is too
    // short. A negative idle time doesn't match either.
    rules({",7,,,0,0,0,0,10"});
    EXPECT_EQ(colour_of("bob", 1, 599), -1);
    EXPECT_EQ(colour_of("bob", 1, 600), 7);
    EXPECT_EQ(colour_of("bob", 1, -1), -1);

    // A mask with an address needs the nick's address, found here through the open query window.
    // "zed" has none known and so can't match.
    rules({"*!*@*.ex,2"});
    Window *query = windows.make(WIN_KIND_QUERY);
    strcpy(query->name, "bob");
    strcpy(query->address, "u@h.ex");
    EXPECT_EQ(colour_of("bob", 1, 0), 2);
    EXPECT_EQ(colour_of("zed", 1, 0), -1);

    rules({",9,,=5"});
    user_levels["bob"] = "5";
    EXPECT_EQ(colour_of("bob", 1, 0), 9);
    EXPECT_EQ(colour_of("al", 1, 0), -1);

    rules({"bob,4"});
    option_set(OPT_CNICK_ON, 0);
    EXPECT_EQ(colour_of("bob", 1, 0), -1);
}

TEST_F(Cnick, RuleWithoutAnyConditionNeverMatches)
{
    CnickRule *r = cnick_new();
    r->colour = 4;
    EXPECT_EQ(colour_of("bob", 1, 0), -1);
}

TEST_F(Cnick, StoresParsesAndDescribesRules)
{
    CnickRule *r = cnick_new();
    // The fields are mask, colour, modes, levels, any mode, no mode, list flags, method and idle
    // minutes. The text must come back unchanged.
    ASSERT_TRUE(cnick_parse(r, "bob*,4,@,,0,0,2,2,10"));
    char line[BUF_LINE];
    cnick_format(r, line, sizeof line);
    EXPECT_STREQ(line, "bob*,4,@,,0,0,2,2,10");
    // The same buffer is source and target, so the description must not overwrite the stored text
    // before it has been read.
    EXPECT_TRUE(cnick_describe(line, line, sizeof line));
    EXPECT_STREQ(line, "bob* (@) (Op) (Idle:10) [L]");

    struct Case {
        const char *stored;
        int kept;
        const char *described;
    } cases[] = {
        {",4", 0, ""},
        {",,,,", 1, "Any nick"},
        {"  bob  x,20,+ v, op  friend ,1,0,17,1,-3", 1, "bob (+) (Any mode) (op friend) (Ignore) (Notify) [M]"},
        {"*,5,,,1,1", 1, "* "},
    };
    for (auto &c : cases) {
        CnickRule t{};
        EXPECT_EQ(cnick_parse(&t, c.stored), c.kept) << c.stored;
        if (c.kept && strcmp(c.stored, "*,5,,,1,1") != 0) {
            cnick_describe_rule(&t, line, sizeof line);
            EXPECT_STREQ(line, c.described);
        }
    }
    CnickRule t{};
    // A colour of 20 is out of range and becomes 99, no colour; -3 minutes become 0. Mask and
    // modes lose leading spaces and end at the next space.
    cnick_parse(&t, "  bob  x,20,+ v,x,1,0,0,1,-3");
    EXPECT_EQ(t.colour, 99);
    EXPECT_EQ(t.idle_minutes, 0);
    EXPECT_STREQ(t.mask, "bob");
    EXPECT_STREQ(t.modes, "+");
}

TEST_F(Cnick, LoadsUntilTheFirstEmptyKeyAndSavesTheCount)
{
    // The refused ",4" at n1 is skipped without ending the load, but the gap at n3 ends it, so n4
    // is not reached. Saving then numbers the two kept rules without gaps, and the old n2 reads
    // back empty.
    settings.put("cnicks", "n0", "bob,4");
    settings.put("cnicks", "n1", ",4");
    settings.put("cnicks", "n2", ",,,,");
    settings.put("cnicks", "n4", "lost,1");
    cnick_load_all();
    EXPECT_EQ(cnick_count(), 2);
    cnick_save_all();
    EXPECT_EQ(settings.get("cnicks", "n0"), "bob,4,,,0,0,0,0,0");
    EXPECT_EQ(settings.get("cnicks", "n1"), ",99,,,0,0,0,0,0");
    EXPECT_EQ(settings.get("cnicks", "n2"), "");
}

TEST_F(Cnick, CommandAddsReplacesRemovesAndReportsErrors)
{
    trace_notes_clear();
    EXPECT_TRUE(command({"bob", "4", "@"}));
    ASSERT_EQ(cnick_count(), 1);
    EXPECT_EQ(line_texts(chan).back(), "[770]bob");
    // The mask is compared without regard to case, so this replaces the rule instead of adding
    // one. The old "@" goes with it, and with no modes given both mode flags are set.
    EXPECT_TRUE(command({"BOB", "5"}));
    ASSERT_EQ(cnick_count(), 1);
    EXPECT_EQ(cnick_rules->colour, 5);
    EXPECT_EQ(cnick_rules->any_mode + cnick_rules->no_mode, 2);
    EXPECT_EQ(line_texts(chan).back(), "[771]BOB");
    EXPECT_EQ(settings.get("cnicks", "n0"), "BOB,5,,,1,1,0,0,0");

    // Switches and their numbers run together: l5 sets the idle minutes and m2 the method. The
    // mask "*" is stored as empty, and the levels are joined with spaces, since a comma would end
    // the field in the stored line.
    EXPECT_TRUE(command({"-ovl5m2s1", "*", "3", "*", "op,friend", "  x"}));
    ASSERT_EQ(cnick_count(), 2);
    CnickRule *first = cnick_at(1);
    EXPECT_STREQ(first->mask, "");
    EXPECT_EQ(first->list_flags, CNICK_LIST_AOP | CNICK_LIST_AVOICE);
    EXPECT_EQ(first->idle_minutes, 5);
    EXPECT_EQ(first->method, 2);
    EXPECT_STREQ(first->levels, "op friend x");
    EXPECT_EQ(line_texts(chan).back(), "[770]Any nick");
    // With -f a second rule for the same nick is added where the plain command would have replaced
    // the first.
    EXPECT_TRUE(command({"-f", "bob", "2"}));
    EXPECT_EQ(cnick_count(), 3);

    int printed = (int)line_texts(chan).size();
    // Removing a position past the end counts as success but changes and prints nothing.
    EXPECT_TRUE(command({"-r", "7"}));
    EXPECT_EQ(cnick_count(), 3);
    EXPECT_EQ((int)line_texts(chan).size(), printed);
    EXPECT_TRUE(command({"-r", "2"}));
    EXPECT_EQ(cnick_count(), 2);
    EXPECT_EQ(line_texts(chan).back(), "[769]2");

    int count = cnick_count();
    struct Case {
        std::vector<std::string> args;
        const char *code;
    } errors[] = {
        {{}, "[2201]"}, {{"0", "5"}, "[2206]"}, {{"-r", "0"}, "[2206]"}, {{"al"}, "[2201]"}, {{"al", "16"}, "[2201]"},
    };
    for (auto &e : errors) {
        script_clear_error();
        command(e.args);
        EXPECT_NE(last_error().find(e.code), std::string::npos) << last_error();
        EXPECT_EQ(cnick_count(), count);
    }

    EXPECT_TRUE(command({"off"}));
    EXPECT_EQ(option_get(OPT_CNICK_ON), 0);
    // Entries already coloured have to be redone once the rules stop applying.
    EXPECT_EQ(nicklist_recolour_pending, 1);
}

TEST_F(Cnick, IdentifierCountsFindsAndReportsProperties)
{
    rules({"bob*,4,@,,0,0,2,2,10", "al,99", "*,3,,,1,1"});
    IdfRun run;
    // The number 0 asks for the count, a number past the end gives nothing, and one in range gives
    // that rule's mask.
    run.run(idf_cnick, "cnick", {"0"});
    EXPECT_EQ(run.result(), "3");
    run.run(idf_cnick, "cnick", {"5"});
    EXPECT_EQ(run.result(), "");
    run.run(idf_cnick, "cnick", {"1"});
    EXPECT_EQ(run.result(), "bob*");

    // Runs the identifier with a property, as in "cnick.modes". The property mark is set after
    // prepare because it belongs to the list built there.
    auto prop = [&](const char *arg, const char *property, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {arg};
        args.insert(args.end(), more.begin(), more.end());
        run.prepare((std::string("cnick.") + property).c_str(), args, 0, chan->hwnd);
        token_has_property(run.list) = 1;
        run.call.conn = &windows.conn;
        idf_cnick(&run.call);
        return run.result();
    };
    EXPECT_EQ(prop("1", "modes"), "@");
    EXPECT_EQ(prop("1", "op"), "$true");
    EXPECT_EQ(prop("1", "ignore"), "$false");
    EXPECT_EQ(prop("1", "idle"), "10");
    EXPECT_EQ(prop("9", "idle"), "0");
    EXPECT_EQ(prop("3", "COLOUR"), "3");

    // Computed from the current colours, so the test doesn't depend on what the defaults are. A
    // further parameter makes the list box text colour the fallback instead of the normal one.
    const std::string normal = std::to_string(colour_resolve(colour_ref(COLOUR_NORMAL)));
    const std::string listbox = std::to_string(colour_resolve(colour_ref(COLOUR_LISTBOX_TEXT)));
    EXPECT_EQ(prop("al", "color"), normal);  // matched, but no colour
    EXPECT_EQ(prop("al", "color", {"1"}), listbox);
    // The rule needs "@", and the identifier takes the rank from the prefix written before the
    // nick.
    rules({"bob*,4,@"});
    EXPECT_EQ(prop("bob", "color"), normal);  // no rank: unmatched
    EXPECT_EQ(prop("@bob", "color"), "4");
    run.prepare("cnick", {"@bob"}, 0, chan->hwnd);
    run.call.conn = &windows.conn;
    idf_cnick(&run.call);
    EXPECT_EQ(run.result(), "1");

    EXPECT_EQ(run.run(idf_cnick, "cnick", {"a", "b", "c"}), IDF_ERROR);
    EXPECT_EQ(run.call.error, IDF_ERR_INVALID);
}

// Matching runs inside walks over nick lists and windows: it never runs script. A mask that
// runs script is evaluated before, for the connection, and matches with that value.
TEST_F(Cnick, ScriptMasksAreEvaluatedBeforeMatchingWhichRunsNone)
{
    settings.t.write("masks.txt", "bees return b*\r\n"
                                  "dropfirst /cnick -r 1 | /echo -a dropping | return b*\r\n");
    ScriptFile *aliases = alias_load_file(settings.t.path("masks.txt").c_str());
    ASSERT_NE(nullptr, aliases);
    rules({"$bees,4", "c*,6"});
    EXPECT_EQ(colour_of("bob", 1, 0), -1);  // not evaluated yet: the rule fails
    const int before = cnick_script_runs;
    cnick_evaluate_masks(&windows.conn);
    // One of the two masks needs script, so a single run is counted; "c*" is used as it stands.
    EXPECT_EQ(cnick_script_runs, before + 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(colour_of("bob", 1, 0), 4);
    EXPECT_EQ(colour_of("carl", 1, 0), 6);
    EXPECT_EQ(cnick_script_runs, before + 1);  // matching evaluated nothing

    // A mask whose code removes rules, the one evaluated among them: the evaluation goes on
    // with the rules left, and the pending line's print options survive it.
    rules({"$dropfirst,4", "$dropfirst,5", "b*,6"});
    print_opts.indent = 7;
    print_opts.message_line = 1;
    cnick_evaluate_masks(&windows.conn);
    EXPECT_EQ(cnick_count(), 1);
    EXPECT_EQ(print_opts.indent, 7);
    EXPECT_EQ(print_opts.message_line, 1);
    print_opts_reset();
    EXPECT_EQ(colour_of("bob", 1, 0), 6);

    // Joining members runs no mask: the list, its box and its hash stay in step.
    rules({"$dropfirst,4", "$dropfirst,5", "b*,6"});
    // Taken after the rules are set, so the comparison below covers just the two joins. All three
    // rules are still there afterwards because "$dropfirst" has not run.
    const int runs = cnick_script_runs;
    add("bob", 1);
    add("al", 1);
    EXPECT_TRUE(in_step());
    EXPECT_EQ(box.rows(), "al bob");
    EXPECT_EQ(cnick_count(), 3);
    EXPECT_EQ(cnick_script_runs, runs);
    // The recolouring pass evaluates first, then matches.
    nicklist_mark_all();
    nicklist_recolour_marked();
    EXPECT_EQ(cnick_count(), 1);
    EXPECT_TRUE(in_step());
    alias_unload_file(aliases, 1);
}

TEST_F(Cnick, RecolouringIsTimeSlicedAndIdleDriven)
{
    Window *second = channel("#d");
    rules({",5,,,1,1"});
    for (int i = 0; i < 100; i++) {
        std::string n = "n" + std::to_string(1000 + i);
        nicklist_update(n.c_str(), chan, NICK_ADD, 1);
    }
    for (int i = 0; i < 100; i++) {
        std::string n = "m" + std::to_string(1000 + i);
        nicklist_update(n.c_str(), second, NICK_ADD, 1);
    }
    nicklist_mark_all();
    ASSERT_EQ(nicklist_recolour_pending, 1);
    int64_t before = nicklist_recompute_count;
    int passes = 0;
    std::vector<int64_t> done;
    // The limit on passes keeps the test from hanging if the pending flag is never cleared.
    while (nicklist_recolour_pending && passes < 20) {
        clock_base += 1000;
        int64_t start = nicklist_recompute_count;
        nicklist_recolour_marked();
        done.push_back(nicklist_recompute_count - start);
        passes++;
    }
    EXPECT_EQ(passes, 7);
    // A pass ends after 33 entries at one millisecond each. Six passes do 198 of the 200 entries
    // in both channels, and the seventh does the last two.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(done[i], 33) << "pass " << i;
    EXPECT_EQ(nicklist_recompute_count - before, 200);

    // Sixty idle seconds: every entry idles 60 s and is marked for the minute's pass.
    rules({",7,,,0,0,0,0,1"});
    // Starting the count at zero makes the sixtieth tick complete the minute, and clearing the
    // flag first shows that the tick itself sets it again.
    windows.conn.cnick_idle_seconds = 0;
    nicklist_recolour_pending = 0;
    for (int i = 0; i < 60; i++)
        nicklist_idle_tick(&windows.conn);
    EXPECT_EQ(chan->nickList->num3, 60);
    EXPECT_EQ(chan->nickList->num8, 2);
    EXPECT_EQ(nicklist_recolour_pending, 1);
    // Asking for the colour works it out on demand: 60 seconds meet the one-minute rule, and the
    // entry's mark is cleared.
    EXPECT_EQ(nicklist_item_colour(chan, 0), 7u);
    EXPECT_EQ(chan->nickList->num8, 0);

    // Speaking clears the idle colour at once.
    nicklist_touch_nick(chan, chan->nickList->text);
    EXPECT_EQ(chan->nickList->num3, 0);
    EXPECT_EQ(nicklist_item_colour(chan, 0), 99u);
}

}  // namespace
