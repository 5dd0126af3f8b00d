#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "irc/services.h"

namespace {

TEST(ServersEntryField, Fields)
{
    const char *entry = "Random server  SERVER: irc.example.net :6667,7000:secret GROUP:  Example  Net ";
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
    EXPECT_STREQ(out, "");
    EXPECT_EQ(servers_entry_field("irc.q.r:6667", out, 1), 1);
    EXPECT_STREQ(out, "irc.q.r");
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.rGROUP:G", out, 1), 1);
    EXPECT_STREQ(out, "h.q.r");
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.rGROUP:G", out, 2), 0);
    EXPECT_EQ(servers_entry_field("DescSERVER:h.q.r:6667", out, 4), 0);
    EXPECT_EQ(servers_entry_field(nullptr, out, 1), 0);
    EXPECT_EQ(servers_entry_field("a", out, 9), 0);
    // Long fields are cut to 256 characters.
    std::string longer = "SERVER:" + std::string(400, 'h') + ":1";
    EXPECT_EQ(servers_entry_field(longer.c_str(), out, 1), 1);
    EXPECT_EQ(std::string(out).size(), 256u);
}

}  // namespace
