// File names made from channel names: the channel types the server names decide which first
// character is a type, kept where the file system allows it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files.h"
#include "core/process.h"
#include "core/text.h"
#include "irc/services.h"

// The server names its channel types: a type that is illegal in a file name is cleaned like
// any other character, while a legal one stays, under the strict rule too.
TEST(SanitizeFilename, AChannelTypeIllegalInFileNamesIsCleanedToo)
{
    ServerConnection *conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    buf_copy(conn->chantypes_text, "#:&");
    ServerConnection *saved = conn_list;
    conn_list = conn;
    char comspec[] = "4DOS.COM";
    struct Case {
        const char *in;
        bool strict;
        const char *out;
    } cases[] = {
        {":x", false, "_x"},   // not a stream of the logs folder
        {":a:b", false, "_a_b"},
        {"#a:b", false, "#a_b"},
        {"&x", false, "&x"},
        {"&a-b", true, "&a_b"},  // the type survives the strict rule
        {":a-b", true, "_a_b"},
    };
    for (const Case &c : cases) {
        char name[BUF_NAME];
        buf_copy(name, c.in);
        app_command_interpreter = c.strict ? comspec : nullptr;
        path_sanitize_filename(name, conn);
        EXPECT_STREQ(name, c.out) << "in: " << c.in;
    }
    app_command_interpreter = nullptr;
    conn_list = saved;
    free(conn);
}
