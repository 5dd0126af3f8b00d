// Script hash tables: the commands, the identifiers, the timed items and the table files.
#include <gtest/gtest.h>

#include <string>

#include "extensions/binvar.h"
#include "extensions/data_fixture.h"
#include "extensions/htable.h"
#include "support/file_size_limit.h"

namespace {

using data_test::LineCase;
using data_test::ScriptData;

// Fixture for tests that work on global state: the tables, the binary variables and the allocator
// hook all outlive a single test, so TearDown empties or resets each of them before the base class
// cleans up.
struct Htable : ScriptData {
    void TearDown() override
    {
        htable_free_all();
        list_free(&binvar_list);
        // Covers a test that ends while its failing allocator is still in place.
        htable_alloc = malloc;
        ScriptData::TearDown();
    }
    // Calls the timer handler by hand, so a test moves the timed items on by one step without
    // waiting for a real timer.
    void tick() { htable_timed_items(nullptr, 0); }
};

// Runs the rows in order against the same tables, so a row may build on what earlier rows left. A
// mismatch is reported and the run goes on.
void expect_cases(Htable &f, const LineCase *cases, size_t n)
{
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(f.echo(cases[i].line), cases[i].want) << cases[i].line << "  error: " << f.last_error();
}

TEST_F(Htable, MakeSetAndRead)
{
    // Order matters here. Item x of t goes 1, 1.5, 0, and with y, a and e the table reaches the 4
    // items asked for. The refused sizes 0 and 10001 leave no table u behind, which is why
    // $hget(0) later counts just t and n. The bytes 65 0 66 come back whole through a binary
    // variable, but as text they end at the NUL and read "A"; with -bc the data is already cut
    // there when stored, so its length is 1.
    const LineCase cases[] = {
        {"hmake t 10000 | echo -s $hget(t).size $hget(t) $hget(T)", "10000 t t"},
        {"hmake t", "<failed>"},
        {"hmake u 0", "<failed>"},
        {"hmake u 10001", "<failed>"},
        {"hmake u x | echo -s $hget(u).size", "<failed>"},
        {"echo -s $hget(u).size x $+ $hget(u) $+ x", "0 xx"},
        {"hinc t x | echo -s $hget(t,x)", "1"},
        {"hinc t x 0.5 | echo -s $hget(t,x)", "1.5"},
        {"hdec t x 1.5 | echo -s $hget(t,x)", "0"},
        {"hinc t y abc | echo -s $hget(t,y)", "0"},
        {"hadd t a  one  two | echo -s $hget(t,a) $hget(t,A)", "one two one two"},
        {"hadd t e | echo -s $hget(t,e).item $hget(t,0).item x $+ $hget(t,e) $+ x", "4 4 xx"},
        {"hmake n | hadd n a1 x | hadd n a2 y | hadd n b1 z | echo -s $hget(n,0).item", "3"},
        {"echo -s $hfind(n,a*,0,w) x $+ $hfind(n,a*) $+ x $hmatch(n,*1,0) $hfind(n,A1)", "2 xx 2 a1"},
        {"echo -s $hmatch(n,a?,0,1) $hmatch(n,a?,0,2) $hfind(n,z,1).data $hfind(n,y,0).data", "2 0 b1 1"},
        {"echo -s $hregex(n,^a,0) $hfind(n,^a,0,r) $hfind(n,^A,0,4) $hregex(n,/^A/i,0) $hregex(n,2$,1)", "2 2 0 2 a2"},
        {"echo -s $hregex(n,z|y,0).data $hfind(n,a1x,0,R) $hregex(n,a2y,1,2) $hfind(n,a\\,0,r)", "2 1 a2 0"},
        {"echo -s $hget(0) $hget(-1) $hget(2) $hget(9) $+ x", "2 2 n x"},
        {"echo -s $hfind(nosuch,a,0) x $+ $hfind(nosuch,a) $+ x $hget(nosuch,0).item", "0 xx 0"},
        {"echo -s $hget(t,x,y,z)", "<failed>"},
        {"echo -s $hfind(t)", "<failed>"},
        {"hadd nosuch a b", "<failed>"},
        {"hfree nosuch", "<failed>"},
        {"hadd -m made k v | echo -s $hget(made).size $hget(made,k)", "100 v"},
        {"hadd t", "<failed>"},
        {"bset &d 1 65 0 66 | hadd -b t bin &d | echo -s $hget(t,bin,&e) $bvar(&e,1-) $hget(t,bin)", "3 65 0 66 A"},
        {"bset &d 1 65 0 66 | hadd -bc t bin &d | echo -s $hget(t,bin,&e) $hget(t,bin)", "1 A"},
        {"hadd -b t bin nodollar", "<failed>"},
        {"echo -s $hget(t,nosuch,&e)", "0"},
    };
    expect_cases(*this, cases, sizeof cases / sizeof cases[0]);
    // The rows above see a failure just as "<failed>"; these check the wording. Table t is still
    // there from the first row.
    EXPECT_EQ(echo("hfree nosuch"), "<failed>");
    EXPECT_EQ(last_error(), "* /hfree: no such table nosuch");
    EXPECT_EQ(echo("hmake t"), "<failed>");
    EXPECT_EQ(last_error(), "* /hmake: table t already exists");
}

TEST_F(Htable, DeleteAndFree)
{
    run("hmake t | hadd t a1 1 | hadd t a2 2 | hadd t b 3");
    // Both a1 and a2 match a*, so b is the one item left, and -s reports the count of deleted
    // items.
    EXPECT_EQ(echo("hdel -sw t a* | echo -s $hget(t,0).item"), "1");
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().front(), "* Deleted 2 item(s) matching a* from hash table t");
    // The second hdel finds no b any more, and that is not an error: the line runs on to its echo.
    EXPECT_EQ(echo("hdel t b | hdel t b | echo -s $hget(t,0).item"), "0");
    run("hmake x1 | hmake x2 | hmake y");
    // x1 and x2 go, and the tables left close up, so y moves to position 2.
    EXPECT_EQ(echo("hfree -w x* | echo -s $hget(0) $hget(1) $hget(2)"), "2 t y");
    // The leading dot silences the report that -s asks for.
    EXPECT_EQ(echo(".hfree -s t | echo -s $hget(0)"), "1");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Htable, TimedItems)
{
    // Three kinds of timed item: z counts down from 3 and then disappears, c counts up from 1, and
    // u keeps its value until its two steps are over.
    run("hmake t | hadd -z t z 3 | hinc -c t c | hadd -u2 t u v");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; i++) {
        // Read before the tick, so entry i shows the state after i ticks. An item that has run out
        // reads as empty, with 0 for .unset.
        seen.push_back(echo("echo -s $hget(t,z) $+ / $+ $hget(t,z).unset / $hget(t,c) / $hget(t,u) $+ / $+ $hget(t,u).unset"));
        tick();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3/3 / 1 / v/2", "2/2 / 2 / v/1", "1/1 / 3 / /0", "/0 / 4 / /0"}));
    // A plain /hadd stops the counting.
    run("hadd t c 5");
    tick();
    tick();
    EXPECT_EQ(echo("echo -s $hget(t,c)"), "5");
    // z and u have run out and c was set plainly, so no timed entry may be left over.
    EXPECT_EQ(htable_timed_list, nullptr);
    // Freeing a table drops its timed items.
    run("hinc -c t c | hmake t2 | hinc -c t2 c");
    run("hfree t");
    // Must stop the test on null, as the next lines read through the pointer. An entry's text is
    // the table name, a blank and the item name.
    ASSERT_NE(htable_timed_list, nullptr);
    EXPECT_STREQ(htable_timed_list->text, "t2 c");
    EXPECT_EQ(htable_timed_list->next, nullptr);
}

TEST_F(Htable, TextFiles)
{
    run("hadd -mu2 w k v");
    // The table's one item is timed, and without -u such items are left out: the save succeeds
    // with an empty file.
    EXPECT_EQ(run("hsave w f.txt"), 1) << last_error();
    EXPECT_EQ(temp.read("f.txt"), "");
    EXPECT_EQ(run("hsave -u w g.txt"), 1);
    EXPECT_EQ(temp.read("g.txt"), "k\nv\n");
    // Two ticks use up the two steps given by -u2, so the item is gone.
    tick();
    tick();
    EXPECT_EQ(echo("echo -s $hget(w,0).item"), "0");

    temp.write("three.txt", "a\nb\nc");
    // Names and data take turns by line. a gets b, while c has no data line after it and is
    // dropped.
    EXPECT_EQ(echo("hmake u | hload u three.txt | echo -s $hget(u,0).item $hget(u,a)"), "1 b");
    // Ctrl+Z and lone CRs become blanks; an empty name drops its pair; CR LF ends lines.
    temp.write("odd.txt", "x\x1ay\r\nda\rta\r\n\nlost\nn\n");
    // The two items are "x y" with "da ta", and n with empty data. Empty data is kept, unlike an
    // empty name.
    EXPECT_EQ(echo("hload u odd.txt | echo -s $hget(u,0).item $hget(u,x y) $+ / $+ $hget(u,n) $+ /"), "2 da ta//");
    // A line ends at a NUL: a name that starts with one is empty and drops its pair.
    temp.write("zero.txt", std::string("\0a\nb\nk\0x\nv\0w\n", 13));
    // The explicit length of 13 keeps the NULs in the test file. The first pair is dropped, then
    // "k\0x" reads as k and "v\0w" as v.
    EXPECT_EQ(echo("hmake z | hload z zero.txt | echo -s $hget(z,0).item $hget(z,k)"), "1 v") << last_error();
    // -n names the data lines 1, 2, ...
    EXPECT_EQ(echo("hmake v | hload -n v three.txt | echo -s $hget(v,1) $hget(v,2) $hget(v,3)"), "a b c");
    // A name line over its limit is cut and the rest of that line skipped.
    std::string longname(5000, 'n');
    temp.write("long.txt", longname + "\ndata\nk2\nv2\n");
    // The name is cut from 5000 to 4149 characters. Had its rest been taken as the data line, the
    // pairs would have shifted and k2 would not be found as a name.
    EXPECT_EQ(echo("hmake l | hload l long.txt | echo -s $hget(l,0).item $hget(l,k2) $len($hfind(l,n*,1,w))"),
              "2 v2 4149");
    EXPECT_EQ(echo("hload nosuch u"), "<failed>");
    EXPECT_EQ(echo("hload u nosuch.txt"), "<failed>");
    EXPECT_NE(last_error().find("unable to open file"), std::string::npos) << last_error();
    // A text save writes names and data lines cleaned; -n only data.
    run("hmake s 1 | hadd s a 1");
    // The -a save adds to the file of the plain save before it, so the same pair stands there
    // twice.
    EXPECT_EQ(run("hsave -n s n.txt | hsave s s.txt | hsave -a s s.txt"), 1);
    EXPECT_EQ(temp.read("n.txt"), "1\n");
    EXPECT_EQ(temp.read("s.txt"), "a\n1\na\n1\n");
}

TEST_F(Htable, BinaryAndIniFiles)
{
    run("hadd -m b k vv");
    EXPECT_EQ(run("hsave -b b f.bin | hsave -i b f.ini"), 1) << last_error();
    // A record is the name length, the name, the data length and the data, each length in two
    // bytes with the low one first: 2 + 1 + 2 + 2 = 7 bytes.
    EXPECT_EQ(temp.read("f.bin"), std::string("\x01\x00k\x02\x00vv", 7));
    std::string ini = temp.read("f.ini");
    EXPECT_NE(ini.find("[hashtable]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("k=vv"), std::string::npos) << ini;
    EXPECT_EQ(echo("hmake i | hload -i i f.ini | echo -s $hget(i,k)"), "vv");
    // Saved with -n into a section of its own, the data gets the name n0. This numbering starts at
    // 0, while hload -n on a text file starts at 1.
    run("hsave -in b f.ini other");
    EXPECT_EQ(echo("hmake j | hload -i j f.ini other | echo -s $hget(j,n0)"), "vv");

    // Data holding a NUL comes back whole, whatever its length.
    run("bset &d 1 65 0 66 | hadd -b b k &d | hsave -b b f.bin | hfree b");
    EXPECT_EQ(echo("hmake b | hload -b b f.bin | echo -s $hget(b,k,&e) $bvar(&e,1-) $hget(b,k)"), "3 65 0 66 A");

    // A name longer than allowed stops the load with earlier items kept.
    std::string bad = std::string("\x01\x00" "a\x01\x00" "1", 6) + std::string("\x88\x13", 2) + std::string(5000, 'x');
    temp.write("bad.bin", bad);
    EXPECT_EQ(echo("hmake c | hload -b c bad.bin"), "<failed>");
    EXPECT_EQ(last_error(), "* /hload: error loading hash table c from bad.bin");
    EXPECT_EQ(echo("echo -s $hget(c,a) $hget(c,0).item"), "1 1");
    // A file cut inside a record loads up to the cut.
    temp.write("cut.bin", std::string("\x01\x00" "a\x01\x00" "1\x01\x00" "b\x05\x00" "12", 13));
    EXPECT_EQ(echo("hmake d | hload -b d cut.bin | echo -s $hget(d,0).item $hget(d,a)"), "1 1");

    // An item too long for its 16-bit length fails the save before the file is touched: the
    // previous save stays, in every mode of writing.
    run("hmake e 1 | hadd e a alpha | hsave -b e e.bin");
    const std::string saved = temp.read("e.bin");
    // 2 + 1 for the name a and 2 + 5 for alpha.
    EXPECT_EQ(saved.size(), 10u);
    // Setting byte 70000 makes the variable that long, above the 65535 that two length bytes can
    // hold.
    run("bset &big 70000 1 | hadd -b e big &big");
    for (const char *command : {"hsave -b e e.bin", "hsave -ba e e.bin", "hsave -bn e e.bin"}) {
        EXPECT_EQ(echo(command), "<failed>") << command;
        EXPECT_EQ(last_error(), "* /hsave: error saving hash table e to e.bin") << command;
        EXPECT_EQ(temp.read("e.bin"), saved) << command;
    }
}

#ifndef _WIN32
// A disk that fills up during a save leaves the previous save as it was, in every format.
TEST_F(Htable, AFullDiskKeepsThePreviousSave)
{
    run("hmake t 10 | hadd t a alpha");
    for (const char *sw : {"", "-b", "-a", "-ba", "-n"}) {
        std::string command = std::string("hsave ") + sw + " t t.dat";
        // Each round first writes a small file without a limit, which is the save that must
        // survive.
        run("hsave t t.dat");
        const std::string saved = temp.read("t.dat");
        // This item alone is twice the limit of 2000 bytes set below, so the save cannot fit in
        // any of the formats.
        run("hadd t big " + std::string(4000, 'x'));
        for (int i = 0; i < 10; i++)
            run("hadd t item" + std::to_string(i) + " " + std::string(1000, 'y'));
        std::string result;
        {
            // The block ends the limit's life before the file is read back and the next round
            // writes.
            FileSizeLimit full(2000);
            result = echo(command);
        }
        EXPECT_EQ(result, "<failed>") << command;
        EXPECT_EQ(temp.read("t.dat"), saved) << command;
        // Rebuilds the small table, so that the next round's first save does not hold the large
        // items.
        run("hfree t | hmake t 10 | hadd t a alpha");
    }
}
#endif

TEST_F(Htable, AllocationFailureKeepsTheOldData)
{
    run("hmake t | hadd t k old");
    // Swapped in after the table and its item exist, so the failure hits the storing of the new
    // value. The old one may be let go just when its replacement is there.
    htable_alloc = [](size_t) -> void * { return nullptr; };
    EXPECT_EQ(echo("hadd t k new"), "<failed>");
    EXPECT_NE(last_error().find("error allocating memory"), std::string::npos) << last_error();
    htable_alloc = malloc;
    EXPECT_EQ(echo("echo -s $hget(t,k)"), "old");
}

}  // namespace
