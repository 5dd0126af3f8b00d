// Links from outside (irc: addresses and server lists): each is refused or becomes one
// /join or /!.server command whose only switches are its own and which holds no control code.
#include "fuzz_util.h"

#include <string>

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/prompts.h"
#include "extensions/irclink.h"
#include "extensions/services.h"
#include "irc/services.h"

namespace {

std::vector<std::string> ran;
int record(ServerConnection *, const char *command)
{
    ran.push_back(command);
    return 1;
}

// Words of a command: only the built switches begin with '-'.
void check_command(const std::string &command)
{
    for (unsigned char c : command)
        if (c < 32 || c == 127)
            abort();
    std::vector<std::string> words;
    size_t at = 0;
    while (at < command.size()) {
        size_t blank = command.find(' ', at);
        if (blank == at)
            abort();  // runs of blanks never reach a command
        words.push_back(command.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        at = blank == std::string::npos ? command.size() : blank + 1;
    }
    if (words.empty())
        abort();
    if (words[0] == "/join") {
        if (words.size() < 2 || words.size() > 3)
            abort();
        for (size_t i = 1; i < words.size(); i++)
            if (words[i][0] == '-' || words[i].find(",-") != std::string::npos)
                abort();
        return;
    }
    if (words[0] != "/!.server")
        abort();
    int joins = 0;
    for (size_t i = 1; i < words.size(); i++) {
        const std::string &w = words[i];
        if (w[0] == '-' && w != "-l" && w != "-j")
            abort();
        if (w == "-j")
            joins = (int)i;
        // Channels and keys are comma lists, so no piece of them may be a switch either. A
        // server, port or password is one word, where a comma is just a character.
        if (joins && (int)i > joins && w.find(",-") != std::string::npos)
            abort();
    }
    if (joins && words.size() - (size_t)joins > 3)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection *conn = [] {
        ServerConnection *c = conn_create(nullptr);
        buf_copy(c->server_host, "irc.here.org");
        buf_copy(c->chantypes_text, "#&");
        return c;
    }();
    irclink_run = record;
    FuzzedDataProvider in(data, size);
    conn->connected = in.ConsumeBool();
    conn->socket = conn->connected ? 5 : -1;
    conn->connecting = in.ConsumeBool();
    option_set(OPT_IRC_LINKS_HANDLE, in.ConsumeBool());
    option_set(OPT_IRC_LINKS_REGISTER, in.ConsumeBool());
    int new_flag = in.ConsumeBool();
    std::string text = fuzz_text(in, 5000);
    ran.clear();
    irclink_open(text.c_str(), new_flag);
    if (ran.size() > 1)
        abort();
    for (const std::string &command : ran)
        check_command(command);
    // A link kept for the question passes the same check.
    if (link_pending.server[0] || link_pending.channels[0])
        if (!link_pending_check(&link_pending))
            abort();
    list_free(&conn->autojoin_list);
    return 0;
}
