// The list identifiers read the servers file, the notify and control lists, DCC records,
// lookup results and the URL list as their owners keep them.
#include "irc/channel_fixture.h"

#include <filesystem>
#include <fstream>

#include "identifiers/idf_fixture.h"
#include "core/settings.h"
#include "core/trace.h"
#include "dialogs/highlight.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "core/temp_name.h"
#include "events/event.h"
#include "identifiers/builtins.h"
#include "identifiers/services.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "net/dns.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "media/services.h"
#include "support/dde_fake.h"

namespace {

// Evaluates list identifiers as script text and compares the results with lists the tests fill
// directly or through the program's own parsers. Most checks go through table(), which runs eval()
// in the status window of the test connection; identifiers that need an event are called directly
// with an EvalContext built by hand. The lists and file paths are globals, so the fixture sets
// some aside in SetUp and puts them back in TearDown. Tests that touch further globals save and
// restore those themselves.
struct ListsIdf : ChannelTest {
    std::filesystem::path folder;
    char saved_servers[BUF_PATH];
    TextLine *saved[4] = {};
    // Addresses of the global list heads, in the same order as the slots of saved, so one index
    // serves for setting aside, freeing and restoring.
    TextLine **lists[4] = {&aop_list, &avoice_list, &protect_list, &ignore_list};

    void SetUp() override
    {
        ChannelTest::SetUp();
        // eval() passes this window's handle as the place where the script runs, so it must exist
        // before the first evaluation.
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status->hwnd;
        buf_copy(conn->nick, "alice");
        // A folder name of its own keeps the files of test runs going on at the same time apart.
        folder = std::filesystem::temp_directory_path() / temp_unique_name("listsidf");
        std::filesystem::create_directories(folder);
        buf_copy(saved_servers, settings_servers_file);
        buf_copy(settings_servers_file, (folder / "servers.ini").string().c_str());
        // The heads are only moved aside, not freed, so a test starts with empty lists and the
        // earlier ones come back unchanged.
        for (int i = 0; i < 4; i++) {
            saved[i] = *lists[i];
            *lists[i] = nullptr;
        }
    }
    void TearDown() override
    {
        // What the test built is freed before the old head is written back; the other way round
        // would leak the test's list and free the saved one.
        for (int i = 0; i < 4; i++) {
            list_free(lists[i]);
            *lists[i] = saved[i];
        }
        list_free(&ignore_timed_list);
        list_free(&servers_list);
        dcc_records_free_all();
        buf_copy(settings_servers_file, saved_servers);
        // With an error code remove_all does not throw, so a file still held open cannot cut the
        // teardown short before the base fixture has cleaned up.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        script_clear_error();
        ChannelTest::TearDown();
    }
    std::string eval(const std::string &text)
    {
        // The evaluator takes a writable buffer, so the text is copied first. A script error is
        // cleared straight away to keep one failing expression from affecting the next, and a null
        // result turns into "<failed>", distinct from an empty value.
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(conn->status_window, buffer, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    struct Case {
        std::string text, want;
    };
    void table(const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(c.want, eval(c.text)) << c.text;
    }
    void servers(const std::string &text)
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the file time is read and changed.
        std::ofstream(settings_servers_file) << text;
        // A later write within the same second must still count as a change.
        auto t = std::filesystem::last_write_time(settings_servers_file);
        static int bump = 0;
        // The counter is static and keeps growing over the calls: the first write is dated 2
        // seconds ahead, the second 4, so two quick writes still get clearly different times.
        std::filesystem::last_write_time(settings_servers_file, t + std::chrono::seconds(++bump * 2));
    }
};

TEST_F(ListsIdf, ServersFileEntriesAndTheirFields)
{
    // An entry reads description, SERVER:, host, ports, an optional password, then GROUP:. The
    // third has no GROUP: mark, and its trailing "nogroup" must not be taken for a password, so
    // $server(h3).pass is empty. A host is found without regard to case, and a number past the end
    // gives an empty value.
    servers("[servers]\nn0=NetSERVER:h.example:6667,7000-7002GROUP:Net\nn1=P2SERVER:h2:6667:secretGROUP:G\n"
            "n2=BareSERVER:h3:6697:nogroup\n");
    table({
        {"$server(0)", "3"},
        {"$server(1)", "h.example"},
        {"$server(h.example).port", "6667,7000-7002"},
        {"$server(H.EXAMPLE).pass", ""},
        {"$server(h.example).group", "Net"},
        {"$server(h.example).desc", "Net"},
        {"$server(h.example).addr", "h.example"},
        {"$server(2).pass", "secret"},
        {"$server(2).port", "6667"},
        {"$server(h3).pass", ""},
        {"$server(4)", ""},
        {"$server(nowhere)", ""},
        {"$server(1).other", ""},
    });
    // One more entry is written after the list has already been read. A count of 4 shows that the
    // changed file was read again and the cached list replaced.
    servers("[servers]\nn0=NetSERVER:h.example:6667,7000-7002GROUP:Net\nn1=P2SERVER:h2:6667:secretGROUP:G\n"
            "n2=BareSERVER:h3:6697:nogroup\nn3=NewSERVER:h4:6667GROUP:New\n");
    EXPECT_EQ("4", eval("$server(0)"));
}

TEST_F(ListsIdf, NotifyEntriesByNumberAndNick)
{
    ASSERT_TRUE(notify_add_entry("carol", "", "", "", 0, "", conn));
    // The leading "+" asks for a whois and is not part of the nick, so the entry is found as "bob"
    // and .whois is $true, while carol's is $false.
    ASSERT_TRUE(notify_add_entry("+bob", "a friend", "ring.wav", "", 0, "TestNet", conn));
    NotifyEntry *bob = notify_find_entry("bob", 0, conn);
    ASSERT_NE(nullptr, bob);
    // The position of bob is worked out from the head of the list, so the test does not depend on
    // whether new entries go to the front or the back.
    table({
        {"$notify(0)", "2"},
        {"$notify(bob)", bob == conn->notify_list ? "1" : "2"},
        {"$notify(bob).note", "a friend"},
        {"$notify(bob).sound", "ring.wav"},
        {"$notify(bob).network", "TestNet"},
        {"$notify(bob).whois", "$true"},
        {"$notify(carol).whois", "$false"},
        {"$notify(bob).ison", "$false"},
        {"$notify(nobody)", ""},
        {"$notify(9)", ""},
    });
    // .ison reads the entry's online field at the time of evaluation; nothing has to be added
    // again for the change to show.
    bob->online = 1;
    EXPECT_EQ("$true", eval("$notify(bob).ison"));
    EXPECT_EQ(conn->notify_list->nick, eval("$notify(1)"));
}

TEST_F(ListsIdf, ControlListsByNumberAndByAddress)
{
    // Lines are stored as an address, then channels or message types, then a network in quotes.
    // .type returns the middle part with its commas, "#a,#b" for the second list, and .network
    // drops the quotes.
    aop_list = list_append(aop_list, "*!*@op.host,#test", 0);
    avoice_list = list_append(avoice_list, "*!*@voice.host,#a,#b,\"TestNet\"", 0);
    protect_list = list_append(protect_list, "*!*@prot.host", 0);
    ignore_list = list_append(ignore_list, "bob!*@*,private,notice", 0);
    ignore_list = list_append(ignore_list, "*!*@perm.host", 0);
    // Timed ignores are held a second time in their own list, with the seconds as the item's
    // number. $ignore(1).secs finds 57 there by the address, the entry without a partner gives 0,
    // and the count stays 2 because this list is not added to it.
    ignore_timed_list = list_append(ignore_timed_list, "bob!*@*", 57);
    table({
        {"$aop(0)", "1"},
        {"$auto(1)", "*!*@op.host"},
        {"$aop(1).type", "#test"},
        {"$aop(x!y@op.host)", "*!*@op.host"},
        {"$aop(x!y@other.host)", ""},
        {"$avoice(1).network", "TestNet"},
        {"$avoice(1).type", "#a,#b"},
        {"$avoice(1).secs", "0"},
        {"$protect(1)", "*!*@prot.host"},
        {"$protect(1).type", ""},
        {"$ignore(0)", "2"},
        {"$ignore(1)", "bob!*@*"},
        {"$ignore(1).type", "private,notice"},
        {"$ignore(1).secs", "57"},
        {"$ignore(2).secs", "0"},
        {"$ignore(bob!u@h)", "bob!*@*"},
        {"$ignore(z!u@perm.host)", "*!*@perm.host"},
        {"$ignore(3)", ""},
        {"$ignore($null)", ""},
    });
}

TEST_F(ListsIdf, DccTransfersAndChatsByNumberNickAndState)
{
    DccGet *g1 = dcc_get_create();
    DccGet *g2 = dcc_get_create();
    DccSend *s = dcc_send_create();
    ASSERT_TRUE(g1 && g2 && s);
    buf_copy(g1->nick, "bob");
    buf_copy(g1->file, "a.txt");
    buf_copy(g1->folder, "C:\\dl\\");
    buf_copy(g1->peer_address, "127.0.0.1");
    // Larger than 32 bits can hold, and expected back in plain digits, without an exponent or
    // rounding.
    g1->size = 5000000000.0;
    g1->received = 1234;
    g1->state = 4;
    buf_copy(g2->nick, "carol");
    // The failed mark outweighs the state: g2 has state 4 like the active g1, yet its status is
    // "failed".
    g2->failed = 1;
    g2->state = 4;
    buf_copy(s->nick, "bob");
    s->sent = 99;
    s->last_ack = 98;
    s->state = 1;
    // Numbers count the whole list, while a nick with a number counts within that nick: $get(0) is
    // 2 but $get(bob,0) is 1. A nick without a number means its first transfer. A property of the
    // other direction, such as .sent on a get, is empty, and so is a negative number outside an
    // event.
    table({
        {"$get(0)", "2"},
        {"$get(bob,0)", "1"},
        {"$get(carol)", "carol"},
        {"$get(1).file", "a.txt"},
        {"$get(bob).path", "C:\\dl\\"},
        {"$get(1).size", "5000000000"},
        {"$get(1).rcvd", "1234"},
        {"$get(1).ip", "127.0.0.1"},
        {"$get(1).status", "active"},
        {"$get(2).status", "failed"},
        {"$get(1).hwnd", "0"},
        {"$get(1).sent", ""},
        {"$get(-1).file", ""},
        {"$get(3)", ""},
        {"$send(0)", "1"},
        {"$send(bob,1).sent", "99"},
        {"$send(1).lra", "98"},
        {"$send(1).status", "waiting"},
        {"$send(nobody,0)", "0"},
    });
    // Done likewise outweighs the state, so g1 reads "received" although its state is still 4. The
    // send goes from 1 (waiting) through 0 (inactive) to 2 (active).
    g1->done = 1;
    s->state = 0;
    table({{"$get(1).status", "received"}, {"$get(1).done", "$true"}, {"$send(1).status", "inactive"}});
    s->state = 2;
    EXPECT_EQ("active", eval("$send(1).status"));

    // Inside an event that carries a transfer, a negative N is that transfer.
    EventContext *event = static_cast<EventContext *>(calloc(1, sizeof(EventContext)));
    event->dcc_get = g2;
    EvalContext ctx{};
    ctx.event = event;
    IdfRun run;
    // The identifier is called directly because eval() passes no event. The property flag is set
    // by hand, as no parser has run over the name here.
    run.prepare("$get.file", {"-1"});
    token_has_property(run.list) = 1;
    run.call.ctx = &ctx;
    // The name is filled in after the call was prepared, so "b.bin" can only come from reading the
    // record during the call.
    buf_copy(g2->file, "b.bin");
    EXPECT_EQ(IDF_VALUE, idf_get(&run.call));
    EXPECT_EQ("b.bin", run.result());
    // Frees the event block alone; g2 belongs to the DCC records, which TearDown frees together.
    free(event);

    DccChatSession *c = dcc_chat_create();
    DccChatSession *f = dcc_chat_create();
    ASSERT_TRUE(c && f);
    buf_copy(c->nick, "bob");
    c->state = 3;
    buf_copy(f->nick, "bob");
    // This flag divides one set of sessions between two identifiers: both are with bob, yet
    // $chat(0) and $fserv(bob,0) each give 1. $chat(2) is empty because the file server session is
    // not counted as a chat.
    f->fserve = 1;
    buf_copy(f->fserve_folder, "C:\\files\\sub");
    table({{"$fserv(1).cd", "C:\\files\\sub"},
           {"$chat(1).cd", ""},
           {"$chat(0)", "1"},
           {"$chat(bob)", "bob"},
           {"$chat(bob).status", "active"},
           {"$fserv(bob,0)", "1"},
           {"$fserve(1).status", "inactive"},
           {"$chat(2)", ""}});
}

}  // namespace


namespace {

TEST_F(ListsIdf, AddressBookEntriesByNumberMaskAndNote)
{
    // These two settings are not covered by the fixture, so the test saves them here and writes
    // them back at its end.
    char saved_book[BUF_PATH], saved_folder[BUF_PATH];
    buf_copy(saved_book, settings_addrbk_file);
    buf_copy(saved_folder, settings_folder);
    // The folder needs its closing slash, since the expected picture path is the folder and the
    // stored relative path joined with nothing between them.
    buf_copy(settings_folder, (folder.string() + "/").c_str());
    buf_copy(settings_addrbk_file, (folder / "addrbk.ini").string().c_str());
    std::filesystem::create_directories(folder / "pics");
    std::ofstream(folder / "pics" / "bob.bmp") << "BM";
    // Written in binary so the line ends stay exactly as given on any platform. The blank first
    // line and the sections without keys are there on purpose: barry and carol still count as
    // entries.
    std::ofstream(folder / "addrbk.ini", std::ios::binary)
        << "\r\n[alice]\r\nname=Alice\r\n\r\n[bob]\r\nname=Bob Jones\r\nemail=bob@example.org\r\n"
           "note1=first note\r\nnote2=second note\r\npicture=pics\\bob.bmp\r\n\r\n[barry]\r\n\r\n[carol]\r\n";
    const std::string picture = std::string(settings_folder) + "pics\\bob.bmp";
    // A mask without a number gives the count of matches, 2 for b*, but with a property it means
    // the first match, bob. A plain .note is the same as .note1, and .note0 gives the number of
    // notes, which is 0 for carol.
    table({
        {"$abook(0)", "4"},
        {"$abook(2)", "bob"},
        {"$abook(b*)", "2"},
        {"$abook(b*).nick", "bob"},
        {"$abook(b*,0)", "2"},
        {"$abook(b*,2)", "barry"},
        {"$abook(b*,3)", ""},
        {"$abook(z*)", ""},
        {"$abook(bob).info", "Bob Jones"},
        {"$abook(bob).email", "bob@example.org"},
        {"$abook(bob).website", ""},
        {"$abook(bob).note", "first note"},
        {"$abook(bob).note2", "second note"},
        {"$abook(bob).note0", "2"},
        {"$abook(bob).note3", ""},
        {"$abook(bob).picture", picture},
        {"$abook(bob).bogus", ""},
        {"$abook(carol).note0", "0"},
        {"$abook($null)", ""},
    });
    // Too many parameters fail the evaluation, unlike an unknown entry or property, which gives an
    // empty value.
    EXPECT_EQ("<failed>", eval("$abook(a,b,c)"));
    // With the file gone the count drops to 0 at once, so entries are not served from an earlier
    // reading.
    std::filesystem::remove(folder / "addrbk.ini");
    EXPECT_EQ("0", eval("$abook(0)"));
    EXPECT_EQ("", eval("$abook(bob)"));
    buf_copy(settings_addrbk_file, saved_book);
    buf_copy(settings_folder, saved_folder);
}

TEST_F(ListsIdf, HighlightRulesByNumberAndByText)
{
    HighlightEntry *saved = highlight_list;
    highlight_list = nullptr;
    // A leading 5 reads back as colour 4, and a leading 0 as the normal text colour. Numbers can
    // be stored without being in force: the second rule holds a 7 but its flash is 0, and the
    // first ends in 3 but its tip is 0.
    ASSERT_TRUE(highlight_parse_entry("5,1,1,3,\"C:\\s\\ding.wav\",\"said quib\",\"quib,*ircd*\",0,0,0,3"));
    ASSERT_TRUE(highlight_parse_entry("0,0,0,7,\"\",\"\",\"^re\",1,1,1,4"));
    // Text lookups return the rule that matches. "^re" is a case-sensitive expression, so "reading
    // text" hits and "Reading text" does not. "quib" is found between angle brackets, and "*ircd*"
    // also inside the word ngircd.
    table({
        {"$highlight(0)", "2"},
        {"$highlight(1)", "quib,*ircd*"},
        {"$highlight(1).text", "quib,*ircd*"},
        {"$highlight(1).color", "4"},
        {"$highlight(2).colour", std::to_string(colour_resolve(colour_ref(COLOUR_NORMAL)))},
        {"$highlight(1).sound", "C:\\s\\ding.wav"},
        {"$highlight(1).flash", "3"},
        {"$highlight(2).flash", "0"},
        {"$highlight(1).message", "said quib"},
        {"$highlight(1).nicks", "$true"},
        {"$highlight(1).cs", "$false"},
        {"$highlight(2).regex", "$true"},
        {"$highlight(2).tip", "4"},
        {"$highlight(1).tip", "0"},
        {"$highlight(3)", ""},
        // By text: the whole text is tested, its first word too.
        {"$highlight(reading text)", "^re"},
        {"$highlight(Reading text)", ""},
        {"$highlight(<quib> hi)", "quib,*ircd*"},
        {"$highlight(my ngircd server)", "quib,*ircd*"},
    });
    EXPECT_EQ("", eval("$highlight(other text)"));
    // The test's rules are freed while highlight_list still points to them; the saved head is put
    // back afterwards.
    highlight_free_all();
    highlight_list = saved;
}

TEST_F(ListsIdf, BrowserPageFromItsDdeAnswer)
{
    DdeFake dde;
    // The DDE service name comes from the program's file name, so opera.exe is asked for as OPERA.
    buf_copy(shell_browser_path, "C:\\b\\opera.exe");
    // No server answers yet, so the value is empty and the connection attempt is the sole call
    // recorded.
    EXPECT_EQ("", eval("$url"));
    EXPECT_EQ(dde.take(), std::vector<std::string>{"connect OPERA WWW_GetWindowInfo"});
    dde.servers = {"OPERA"};
    // The answer is a row of quoted fields ending in a zero byte, and the first field is the page
    // address. The two later answers, one without quotes and one whose quote is never closed, must
    // give an empty value.
    dde.answers = {{"0xFFFFFFFF", std::string("\"http://a.example/x\",\"A page\",\"\"") + '\0'}};
    EXPECT_EQ("http://a.example/x", eval("$url"));
    EXPECT_EQ(dde.take("request"), std::vector<std::string>{"request 0xFFFFFFFF 1000"});
    dde.answers = {{"0xFFFFFFFF", std::string("http://unquoted/") + '\0'}};
    EXPECT_EQ("", eval("$url"));
    dde.answers = {{"0xFFFFFFFF", std::string("\"no end") + '\0'}};
    EXPECT_EQ("", eval("$url"));
    shell_browser_path[0] = 0;
}

TEST_F(ListsIdf, LookupResultsOfTheDnsEvent)
{
    DnsRequest *r = dns_create();
    ASSERT_NE(nullptr, r);
    buf_copy(r->owner_name, "bob");
    buf_copy(r->text, "host.example");
    buf_copy(r->result, "10.0.0.1");
    TextLine *saved = dns_result_list;
    // The head is cleared before the results are added, so they form a list of their own and are
    // not joined to the saved one.
    dns_result_list = nullptr;
    dns_result_list = list_append(dns_result_list, "10.0.0.1", 0);
    dns_result_list = list_append(dns_result_list, "10.0.0.2", 0);
    EventContext *event = static_cast<EventContext *>(calloc(1, sizeof(EventContext)));
    event->dns = r;
    EvalContext ctx{};
    ctx.event = event;
    // What N picks depends on the property: "2" with .ip is the second result, but "2" alone is
    // the name that was looked up. "0" alone counts the results, while "0" with .ip gives the
    // request's own result, 10.0.0.1. N past the last result gives an empty value.
    struct {
        const char *n, *property, *want;
    } cases[] = {
        {"0", "", "2"},     {"2", "ip", "10.0.0.2"},        {"2", "", "host.example"},
        {"0", "ip", "10.0.0.1"}, {"1", "nick", "bob"}, {"1", "addr", "host.example"}, {"3", "", ""},
    };
    for (const auto &c : cases) {
        IdfRun run;
        std::string name = std::string("$dns") + (*c.property ? std::string(".") + c.property : "");
        run.prepare(name.c_str(), {c.n});
        // Set only for rows with a property; the name's text and this flag have to agree, as they
        // would after normal parsing.
        token_has_property(run.list) = *c.property != 0;
        run.call.ctx = &ctx;
        EXPECT_EQ(IDF_VALUE, idf_dns(&run.call)) << name;
        EXPECT_EQ(c.want, run.result()) << name << "(" << c.n << ")";
    }
    // Outside the event only the count is known.
    EXPECT_EQ("", eval("$dns(1)"));
    // The event merely points at the request, so r is still valid here and is ended by dns_cancel
    // below.
    free(event);
    list_free(&dns_result_list);
    dns_result_list = saved;
    dns_cancel(r);
}

TEST_F(ListsIdf, TrustedSendersFileTypesAndCaughtUrls)
{
    TextLine *saved_trust = dcc_trusted_list, *saved_types = settings_dcc_ignore, *saved_accept = settings_dcc_accept,
             *saved_urls = url_list;
    // Appending to a null list starts a new one, so the lists saved above are not changed.
    dcc_trusted_list = list_append(nullptr, "*!*@friend.host", 0);
    settings_dcc_ignore = list_append(nullptr, "*.exe", 0);
    settings_dcc_ignore = list_append(settings_dcc_ignore, "*.bat", 0);
    settings_dcc_accept = list_append(nullptr, "*.txt", 0);
    // The part before the dash is the group and the text up to "URL:" is the description. Its
    // closing space is kept, so .desc is "A page " with the space.
    url_list = list_append(nullptr, "g-A page URL:http://a.example/", 0);
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    // $trust(x) gives the count, as $trust(0) does. $dccignore takes either a number, for a mask
    // in the list, or a file name, for whether that file would be ignored; quotes around the name
    // are accepted.
    table({
        {"$trust(0)", "1"},
        {"$trust(x)", "1"},
        {"$trust(1)", "*!*@friend.host"},
        {"$trust(2)", ""},
        {"$dccignore(0)", "2"},
        {"$dccignore(2)", "*.bat"},
        {"$dccignore(\"C:\\dl\\evil.exe\")", "$true"},
        {"$dccignore(C:\\dl\\notes.txt)", "$false"},
        {"$url(0)", "1"},
        {"$url(1)", "http://a.example/"},
        {"$url(1).group", "g"},
        {"$url(1).desc", "A page "},
        {"$url(2)", ""},
    });
    // The numbered masks are those of the mode in force: accept only lists the accept list,
    // and while the filter is off, the list of the mode it returns to.
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    // In accept mode a file is ignored unless a mask matches, so evil.exe gives $true although
    // *.txt says nothing about it.
    table({
        {"$dccignore(0)", "1"},
        {"$dccignore(1)", "*.txt"},
        {"$dccignore(C:\\dl\\evil.exe)", "$true"},
    });
    // With the filter off evil.exe is no longer ignored, yet $dccignore(1) still reads *.txt
    // because the accept mode is remembered.
    dcc_ignore_set_mode(0);
    table({
        {"$dccignore(1)", "*.txt"},
        {"$dccignore(C:\\dl\\evil.exe)", "$false"},
    });
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    option_set(OPT_DCC_IGNORE_MODE, 0);
    // The lists made here are freed through the globals before the saved heads go back into them;
    // after the restore, freeing would hit the saved lists.
    list_free(&dcc_trusted_list);
    list_free(&settings_dcc_ignore);
    list_free(&settings_dcc_accept);
    list_free(&url_list);
    dcc_trusted_list = saved_trust;
    settings_dcc_ignore = saved_types;
    settings_dcc_accept = saved_accept;
    url_list = saved_urls;
}

}  // namespace
