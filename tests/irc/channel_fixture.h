// The engine with channel windows: the recording doubles of the engine tests, windows
// that the window slots create and close as records, a recorded nick-list box, and message
// texts that carry their ids.
#pragma once

#include <ctime>

#include "display/nicklist_fixture.h"
#include "engine_fixture.h"
#include "irc/banlist.h"
#include "irc/channel.h"


// Stands in for the string loader: a listed id gives a text that starts with the id, so a test can
// tell messages apart by number; an unlisted id goes to fixture_strings. The result is the length
// of the whole text, whatever size the caller's buffer has.
inline int channel_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3503: text = "3503 rejoined %s"; break;
    case 3504: text = "3504 now talking in %s"; break;
    case 3505: text = "3505 %s (%s) joined"; break;
    case 3506: text = "3506 %s joined"; break;
    case 3511: text = "3511 kicked by %s"; break;
    case 3512: text = "3512 kicked from %s by %s"; break;
    case 3513: text = "3513 rejoining"; break;
    case 3514: text = "3514 %s kicked by %s"; break;
    case 3517: text = "3517 %s sets mode:"; break;
    case 3518: text = "3518 %s sets mode on %s:"; break;
    case 3519: text = "3519 %s is now %s"; break;
    case 3520: text = "3520 own nick %s"; break;
    case 3521: text = "3521 [%s PING reply]"; break;
    case 3522: text = "3522 [%s %s reply]"; break;
    case 3523: text = "3523 %s (%s) left"; break;
    case 3524: text = "3524 %s left"; break;
    case 3531: text = "3531 %s quit"; break;
    case 3533: text = "3533 %s (%s) quit"; break;
    case 3552: text = "3552 topic %s"; break;
    case 3554: text = "3554 set by %s"; break;
    case 3556: text = "3556 url of %s: %s"; break;
    case 3557: text = "3557 %s created"; break;
    case 3709: text = "3709 ident:"; break;
    default: return fixture_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct ChannelTest : EngineTest {
    FakeListBox box;
    std::string status;

    // The base set-up comes first because it makes the engine state the later steps use. The
    // status prefix is built from the window handle after connected(), in the form that in() gives
    // for a channel window.
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(channel_strings);
        connected();
        buf_copy(conn->network, "TestNet");
        conn->registration = 2;
        status = std::to_string((uintptr_t)conn->status_window) + "|";
        trace_calls_clear();
    }
    void TearDown() override
    {
        // The loop takes the head of the list until none is left, so it ends only if
        // win_free_record unlinks the record it is given. Windows go before the base tear-down.
        while (win_list)
            win_free_record(win_list);
        EngineTest::TearDown();
    }
    void line(const char *text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text);
        irc_dispatch_line(buffer, conn);
    }
    // Numerics reach the channel-state cases directly (the numeric switch calls them).
    void numeric(const char *text)
    {
        // A zeroed line is tokenized, then a source such as bob!~b@h is split at the mark: word 0
        // keeps the nick and user_host points just past it, into the same buffer.
        ServerLine *l = static_cast<ServerLine *>(calloc(1, sizeof(ServerLine)));
        buf_copy(l->raw, text);
        l->conn = conn;
        irc_tokenize_line(l);
        if (char *bang = strchr(l->words[0], '!')) {
            *bang = 0;
            l->user_host = bang + 1;
        }
        l->numeric = atoi(l->words[1]);
        EXPECT_EQ(1, irc_on_channel_numeric(l));
        // The mode changes are a list of their own, so they are freed before the line that points
        // to them.
        list_free(&l->mode_changes);
        free(l);
    }
    Window *chan(const char *name = "#test") { return win_find_by_name(name, conn); }
    std::string in(Window *w) { return std::to_string((uintptr_t)w->hwnd) + "|"; }
    // Zero means the nick is not listed. Otherwise 1 is presence, 2 voice and 8 operator, so an
    // operator gives 9 and a voiced nick 3.
    int value(const char *nick, Window *w = nullptr) { return nicklist_update(nick, w ? w : chan(), NICK_QUERY, 0); }
    // The own join with its NAMES reply, then the records cleared.
    Window *joined(const char *names = "@alice bob carol")
    {
        // The 324 and 329 lines answer the request the join sent, and use up its hidden replies.
        // Without them a test's own 329 would be swallowed instead of shown. Captions are not
        // cleared here.
        line(":alice!~alice@127.0.0.1 JOIN :#test");
        numeric((std::string(":srv 353 alice = #test :") + names).c_str());
        numeric(":srv 366 alice #test :End of /NAMES list.");
        numeric(":srv 324 alice #test +");
        numeric(":srv 329 alice #test 1797233951");
        fake().sent.clear();
        fake().prints.clear();
        fake().events.clear();
        return chan();
    }
    // The mode changes a MODE firing saw, as "(nick,+o)" pieces.
    std::string changes_seen;
    void watch_changes()
    {
        // The hook is a plain function pointer, so its lambda can't capture the fixture and
        // reaches it through this static, set again for the test now running.
        static ChannelTest *self;
        self = this;
        static IrcSeam seam = *fake_seam();
        seam.event_fire = [](ServerConnection *c, Window *w, ServerLine *l, const char *name, int n, int phase,
                             int *halted, EventExtra *extra) {
            // The text is rebuilt at each pre-phase that has a line, so it holds the latest one's
            // changes. A tag is the mode letter, negative when the mode is taken away: -'o' for
            // bob gives (bob,-o).
            if (phase == 1 && l) {
                self->changes_seen.clear();
                for (TextLine *t = l->mode_changes; t; t = t->next)
                    self->changes_seen += "(" + std::string(t->text) + "," + (t->tag > 0 ? "+" : "-") +
                                          (char)(t->tag > 0 ? t->tag : -t->tag) + ")";
            }
            return fake_seam()->event_fire(c, w, l, name, n, phase, halted, extra);
        };
        irc_set_seam(&seam);
    }
};

