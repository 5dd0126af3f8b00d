/*
 * Checks the functions that take a servers.ini entry apart and put one together. An entry is one
 * string: a description, "SERVER:", a host, then ports and a password after colons, and "GROUP:"
 * with a group. Single fields are read by number, the entry dialog's five fields are split and
 * built as a set, and a short text for display is made without the password. What is built has to
 * split back into the same fields, so a change to either side must keep the other in step. No test
 * here touches a file or a window.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "irc/engine.h"
#include "irc/services.h"

namespace {

TEST(ServersEntryField, Fields)
{
    // Spaces are treated differently by field: the description and host are trimmed and the double
    // space inside the group becomes one, but the password keeps its trailing space, since a space
    // may be part of it.
    const char *entry = "Random server  SERVER: irc.example.net :6667,7000:secret GROUP:  Example  Net ";
    // The numbers follow the order in the entry: 0 description, 1 host, 2 ports, 3 password, 4
    // group.
    const struct { int field; const char *expected; } cases[] = {
        {0, "Random server"}, {1, "irc.example.net"}, {2, "6667,7000"}, {3, "secret "}, {4, "Example Net"},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        EXPECT_EQ(servers_entry_field(entry, out, c.field), 1) << c.field;
        EXPECT_STREQ(out, c.expected) << c.field;
    }
}

TEST(ServersEntryField, MissingParts)
{
    char out[BUF_NAME];
    // Without "SERVER:" the whole text is the host part.
    EXPECT_EQ(servers_entry_field("irc.q.r:6667", out, 0), 0);
    // A missing field empties the output as well as returning 0, so no text of an earlier call
    // remains.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(servers_entry_field("irc.q.r:6667", out, 1), 1);
    EXPECT_STREQ(out, "irc.q.r");
    // "GROUP:" ends the host even when no colon and port stand between them. The same entry then
    // has no ports, so field 2 gives 0.
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.rGROUP:G", out, 1), 1);
    EXPECT_STREQ(out, "h.q.r");
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.rGROUP:G", out, 2), 0);
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.r:6667", out, 4), 0);
    // A null entry and a field number outside 0 to 4 both give 0.
    EXPECT_EQ(servers_entry_field(nullptr, out, 1), 0);
    EXPECT_EQ(servers_entry_field("a", out, 9), 0);
    // Long fields are cut to 256 characters.
    std::string longer = "SERVER:" + std::string(400, 'h') + ":1";
    EXPECT_EQ(servers_entry_field(longer.c_str(), out, 1), 1);
    EXPECT_EQ(std::string(out).size(), 256u);
}

// ---- The entry dialog's fields ----------------------------------------------------------

struct EditFields {
    // The order must match the SERVERS_EDIT_ indexes, because fill() copies by position. Here the
    // group stands before the password, the reverse of the numbers servers_entry_field takes.
    const char *description, *host, *ports, *group, *password;
};

// Lays the fields out as the dialog code holds them, one buffer of BUF_NAME bytes each. A new
// dialog field needs a pointer in this array too, or the loop runs past its end.
void fill(char out[SERVERS_EDIT_FIELDS][BUF_NAME], const EditFields &f)
{
    const char *in[] = {f.description, f.host, f.ports, f.group, f.password};
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
        buf_copy(out[i], BUF_NAME, in[i]);
}

TEST(ServersEntryDialog, SplitsWhatTheDialogShows)
{
    // The password is everything from the second colon up to "GROUP:", so "pa:ss" keeps its own
    // colon. When ok is 0 all five fields must come back empty, even the description in
    // "DescSERVER:GROUP:Net".
    const struct {
        const char *entry;
        int ok;
        EditFields fields;
    } cases[] = {
        {"Random Beta server SERVER:rb.example:6660-6669,7000:pa:ssGROUP:Beta", 1,
         {"Random Beta server", "rb.example", "6660-6669,7000", "Beta", "pa:ss"}},
        {"LoneSERVER:lone.example:6667", 1, {"Lone", "lone.example", "6667", "", ""}},
        {"SERVER:h.example:+6697GROUP:Net", 1, {"", "h.example", "+6697", "Net", ""}},
        // Nothing to edit: no "SERVER:", or nothing after it.
        {"irc.bad.example:6667", 0, {"", "", "", "", ""}},
        {"DescSERVER:GROUP:Net", 0, {"", "", "", "", ""}},
        {"", 0, {"", "", "", "", ""}},
    };
    for (const auto &c : cases) {
        // got is left uninitialised, so empty strings in a refused row can come only from the
        // split itself.
        char got[SERVERS_EDIT_FIELDS][BUF_NAME], want[SERVERS_EDIT_FIELDS][BUF_NAME];
        EXPECT_EQ(c.ok, servers_entry_split(c.entry, got)) << c.entry;
        fill(want, c.fields);
        for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
            EXPECT_STREQ(want[i], got[i]) << c.entry << " field " << i;
    }
}

TEST(ServersEntryDialog, BuildsTheEntryOrNamesTheFieldAtFault)
{
    // Five fields of 256 characters make 1280 before the markers are added. No single field is too
    // long by itself here, and the fault is reported on the description.
    const std::string big(256, 'x');
    const struct {
        EditFields fields;
        // The index of the field at fault, or -1 when the entry was built. The second row shows
        // the tidying: outer spaces go, and host and group are cut to their first word, so "
        // n.example more" gives n.example and "Alpha Net" gives Alpha.
        int fault;
        const char *entry;
    } cases[] = {
        {{"New", "n.example", "6660-6669", "Alpha", ""}, -1, "NewSERVER:n.example:6660-6669GROUP:Alpha"},
        {{"New  ", " n.example more", "6667", "Alpha Net", "pw:1"}, -1, "NewSERVER:n.example:6667:pw:1GROUP:Alpha"},
        {{"Lone", "lone.example", "+6697", "", ""}, -1, "LoneSERVER:lone.example:+6697"},
        {{"", "h", "1", "", ""}, SERVERS_EDIT_DESCRIPTION, ""},
        {{"   ", "h", "1", "", ""}, SERVERS_EDIT_DESCRIPTION, ""},
        {{"d", "", "1", "", ""}, SERVERS_EDIT_HOST, ""},
        {{"d", "  ", "1", "", ""}, SERVERS_EDIT_HOST, ""},
        {{"d", "h", "", "", ""}, SERVERS_EDIT_PORTS, ""},
        // Separators inside a field would shift the fields read back.
        {{"aSERVER:b", "h", "1", "", ""}, SERVERS_EDIT_DESCRIPTION, ""},
        {{"d", "h:7000", "1", "", ""}, SERVERS_EDIT_HOST, ""},
        {{"d", "h", "1:2", "", ""}, SERVERS_EDIT_PORTS, ""},
        {{"d", "h", "1", "", "xGROUP:y"}, SERVERS_EDIT_PASSWORD, ""},
        {{"d", "h", "1", "", "a\nb"}, SERVERS_EDIT_PASSWORD, ""},
        {{"d", "h", "1", "g\r", ""}, SERVERS_EDIT_GROUP, ""},
        // Longer than an entry may be.
        {{big.c_str(), big.c_str(), big.c_str(), big.c_str(), big.c_str()}, SERVERS_EDIT_DESCRIPTION, ""},
    };
    for (const auto &c : cases) {
        char fields[SERVERS_EDIT_FIELDS][BUF_NAME];
        fill(fields, c.fields);
        // Filled beforehand, so that the rows expecting "" prove that a refused build clears the
        // output.
        char out[BUF_PATH] = "junk";
        EXPECT_EQ(c.fault, servers_entry_build(out, sizeof out, fields)) << c.fields.description << "|" << c.fields.host;
        EXPECT_STREQ(c.entry, out) << c.fields.description << "|" << c.fields.host;
    }
}

TEST(ServersEntryDialog, WhatIsBuiltSplitsBackUnchanged)
{
    char fields[SERVERS_EDIT_FIELDS][BUF_NAME], back[SERVERS_EDIT_FIELDS][BUF_NAME];
    // These values are already in the form that building leaves alone: a group of one word and no
    // outer spaces. The password has both a colon and a space, which must survive the round trip.
    fill(fields, {"Beta one", "b1.example", "6660-6669,+7000", "Beta", "se:cr et"});
    char entry[BUF_PATH];
    // A failure stops the test here, as the steps after it would read buffers that were never
    // filled.
    ASSERT_EQ(-1, servers_entry_build(entry, sizeof entry, fields));
    ASSERT_EQ(1, servers_entry_split(entry, back));
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
        EXPECT_STREQ(fields[i], back[i]) << i;
}

TEST(ServersEntryDialog, TheInformationLineNeverShowsThePassword)
{
    // The group is put in front unless the description already begins with it, in any case: "Beta
    // one" and "beta two" stay as they are, while "Random Beta server" has the name in the middle
    // and becomes "Beta: Random Beta server". Without a description the host stands in.
    const struct {
        const char *entry;
        const char *shown;
    } cases[] = {
        {"Random Beta serverSERVER:rb.example:6667GROUP:Beta", "Beta: Random Beta server"},
        {"Beta oneSERVER:b1.example:6667GROUP:Beta", "Beta one"},
        {"beta twoSERVER:b2.example:6667GROUP:Beta", "beta two"},
        {"LoneSERVER:lone.example:6667", "Lone"},
        {"SERVER:h.example:6667:hunter2GROUP:Net", "Net: h.example"},
        {"SecretSERVER:s.example:6667:hunter2GROUP:Net", "Net: Secret"},
        {"irc.plain.example:6667:hunter2", "irc.plain.example"},
    };
    for (const auto &c : cases) {
        char out[BUF_LINE];
        EXPECT_EQ(1, servers_info_text(c.entry, out, sizeof out)) << c.entry;
        EXPECT_STREQ(c.shown, out) << c.entry;
    }
    // An empty entry returns 0 and must also clear the old "x".
    char out[BUF_LINE] = "x";
    EXPECT_EQ(0, servers_info_text("", out, sizeof out));
    EXPECT_STREQ("", out);
}

}  // namespace
