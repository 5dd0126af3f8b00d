// The URL catcher over printed lines and the opener's road for an address: what reaches the
// list, the frame's queue, the browser's DDE topics and the shell, and what is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/files.h"
#include "dialogs/prompts.h"
#include "display/print.h"
#include "media/browser.h"
#include "media/services.h"
#include "media/urls.h"
#include "script/records.h"
#include "app/frame.h"
#include "support/beep_count.h"
#include "support/dde_fake.h"
#include "support/registry_fake.h"

namespace fs = std::filesystem;

namespace {

// The recorders are file-level because the functions that write them are plain functions with no
// fixture to reach. SetUp empties them before each test.
std::vector<std::string> urls_shell_calls;
// One entry for each posted message, as message, wParam, lParam. For MSG_URL_OPEN the last is a
// pointer to allocated text, which has to be freed before the entry is dropped.
std::vector<std::vector<intptr_t>> urls_posted;
std::vector<std::string> urls_warned;
// When set, this text replaces the address offered to the warning. urls_warn_answer is what the
// warning returns: 0 refuses, 1 goes on.
const char *urls_warn_edit = nullptr;
int urls_warn_answer = 1;

// Writes a call down as "verb|file|params", with "-" for a null verb and nothing for null params.
// The browser's path differs from run to run because it holds the process id, so it is shortened
// to a fixed name the tests can compare with.
intptr_t urls_rec_execute(const char *verb, const char *file, const char *params, const char *)
{
    // The browser found in the registry reads "BR".
    std::string name = shell_browser_path[0] && !strcmp(file, shell_browser_path) ? "BR" : file;
    urls_shell_calls.push_back(std::string(verb ? verb : "-") + "|" + name + "|" + (params ? params : ""));
    // ShellExecute reports success with a value above 32, so 42 counts as a started program.
    return 42;
}
// This function and the next fail the test when called: an address may be handed on through
// urls_rec_execute alone.
int urls_rec_execute_ex(const char *, const char *, const char *, const char *, HANDLE *)
{
    ADD_FAILURE() << "no process is started";
    return 0;
}
unsigned urls_rec_run(const char *)
{
    ADD_FAILURE() << "no command line is run";
    return 0;
}
const ShellSeam urls_shell = {urls_rec_execute, urls_rec_execute_ex, urls_rec_run};

// Keeps the pointer, not a copy of the text, so the record becomes the owner of what was posted.
void urls_post(UINT m, WPARAM w, LPARAM l) { urls_posted.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l}); }
void urls_no_timer(UINT, UINT) {}
void urls_no_kill(UINT) {}
LRESULT urls_send(UINT, WPARAM, LPARAM) { return 0; }
void urls_nothing() {}
int urls_zero() { return 0; }
int urls_shown(HWND) { return 1; }
void urls_send_window(HWND, UINT, WPARAM, LPARAM) {}
// Of these functions only urls_post records; the rest let the code under test run without a frame.
// The values are matched by position, so they must stay in the order of FrameSeam's members.
const FrameSeam urls_frame = {urls_no_timer, urls_no_kill, urls_post, urls_send, urls_nothing,
                              urls_zero,     urls_shown,   urls_send_window, urls_nothing};

// Notes the address as it was offered, before any edit. The edit is written into the caller's
// buffer with BUF_LINE as its limit.
int urls_warn(char *url)
{
    urls_warned.push_back(url);
    if (urls_warn_edit)
        buf_copy(url, BUF_LINE, urls_warn_edit);
    return urls_warn_answer;
}

// Gives the entry texts in list order, so the comparisons check the order as well as the content.
std::vector<std::string> url_entries()
{
    std::vector<std::string> out;
    for (TextLine *e = url_list; e; e = e->next)
        out.push_back(e->text);
    return out;
}

// The browser's DDE requests ("TOPIC ITEM") while a DdeFake lives.
std::vector<std::string> dde_requests()
{
    return DdeFake::current() ? DdeFake::current()->sent : std::vector<std::string>{};
}

// Runs the catcher and the opener with the shell, the frame, the link warning, the registry and
// DDE replaced. Addresses then end up in the recorders above or in the DDE fake. SetUp puts the
// replacements in and TearDown takes them out again, because the seams are global and would reach
// other tests.
struct Urls : ::testing::Test {
    BeepCount beeps;
    RegistryFake reg;
    DdeFake dde;
    // The process id keeps test processes that run side by side from removing each other's file.
    fs::path browser = fs::temp_directory_path() / ("quib_urls_br_" + std::to_string(fsys_process_id()) + ".exe");
    void SetUp() override
    {
        urls_free();
        urls_shell_calls.clear();
        urls_posted.clear();
        urls_warned.clear();
        urls_warn_edit = nullptr;
        urls_warn_answer = 1;
        shell_set_seam(&urls_shell);
        frame_set_seam(&urls_frame);
        url_open_seam.warn = urls_warn;
        option_set(OPT_URL_CATCHER_ON, 1);
        option_set(OPT_URL_CATCHER_PRINT, 0);
        // With both switches on and mode 0 the opener makes no DDE request, so most tests find the
        // address among the shell calls.
        option_set(OPT_URL_OPEN_SWITCH_1, 1);
        option_set(OPT_URL_OPEN_SWITCH_2, 1);
        print_opts_reset();
        // The file has to exist for the browser to count as found;
        // WithoutABrowserOnlyWebSchemesReachTheShell removes it to get the other road.
        std::ofstream(browser) << "x";
        std::string path = browser.string();
        // The registry command is written with backslashes, while the temp path may come with
        // slashes.
        for (char &c : path)
            if (c == '/')
                c = '\\';
        // The browser is found through this command. Its "-url" is not carried over: the recorded
        // calls hold the address alone, in quotes.
        reg.set(REG_ROOT_CLASSES, "http\\shell\\open\\command", "", "\"" + path + "\" -url \"%1\"");
        trace_notes_clear();
        beeps.reset();
    }
    void TearDown() override
    {
        urls_free();
        shell_set_seam(nullptr);
        frame_set_seam(nullptr);
        url_open_seam.warn = link_warn;
        print_opts_reset();
        // The path found is kept in a global. Emptied here, it cannot make a later test compare
        // with a file that is gone.
        shell_browser_path[0] = 0;
        fs::remove(browser);
        // The posted texts are the frame's to free.
        for (auto &p : urls_posted)
            if (p[0] == MSG_URL_OPEN)
                free((void *)(uintptr_t)p[2]);
    }
    // url_catch_line works in a writable buffer, so the text is copied first. Flag 1 puts what is
    // found in the list, 2 writes the first address back over the line, and 4 queues addresses for
    // opening. A caller that wants to see the changed line must call url_catch_line itself.
    int catch_line(const char *text, int flags = 1)
    {
        char line[BUF_LINE];
        buf_copy(line, text);
        return url_catch_line(line, flags);
    }
};

TEST_F(Urls, CatchesWebAddressesWithoutTheirClosingSigns)
{
    // The result says that something was caught, not how much: it is 1 for three addresses. An
    // entry reads "mark:descriptionURL:address", and a caught one gets the mark "?" and its own
    // address as description.
    EXPECT_EQ(1, catch_line("see http://example.org/path. and (www.test.com), ftp.x.org,"));
    EXPECT_EQ(url_entries(), (std::vector<std::string>{"?:http://example.org/pathURL:http://example.org/path",
                                                       "?:www.test.comURL:www.test.com", "?:ftp.x.orgURL:ftp.x.org"}));
}

TEST_F(Urls, OneEntryPerAddressAndTheShortestLengthHolds)
{
    // The closing "/" is dropped before storing, so the next line holds the same address in
    // another case. Three lines therefore leave two entries.
    catch_line("http://a.com/");
    catch_line("look at HTTP://A.COM");
    catch_line("http://www.x.org");
    EXPECT_EQ(url_entries(), (std::vector<std::string>{"?:http://a.comURL:http://a.com",
                                                       "?:http://www.x.orgURL:http://www.x.org"}));
    urls_free();
    // The shortest "http:" address has nine characters: "http:abcd" is caught, "http:abc" with
    // eight is not.
    EXPECT_EQ(1, catch_line("http:abcd"));
    EXPECT_EQ(0, catch_line("http:abc"));
    // Colour codes go from the stored address; the case of the line is kept.
    EXPECT_EQ(1, catch_line("\x03" "4http://Color.example\x0f done"));
    EXPECT_EQ(url_entries(), (std::vector<std::string>{"?:http:abcdURL:http:abcd",
                                                       "?:http://Color.exampleURL:http://Color.example"}));
}

TEST_F(Urls, FindTakesTheFirstEntryOfAnAddressInAnyCase)
{
    // list_append puts these in as they stand, without the catcher's trimming, so the fourth keeps
    // its closing "/". The last has no "URL:" and thus no address to be found by.
    const char *entries[] = {"a:oneURL:http://One.example/a", "b:twoURL:https://two.example",
                             "c:dupURL:two.example", "d:slashURL:www.s.example/", "e:no address"};
    for (const char *e : entries)
        url_list = list_append(url_list, e, 0);
    struct {
        const char *text;
        int with_prefix;
        int entry;  // -1: none
    } cases[] = {
        {"HTTP://ONE.EXAMPLE/A", 0, 0},
        {"http://one.example/a//", 0, 0},      // trailing '/' of the text ignored
        {"one.example/a", 0, 0},               // the part after "://"
        {"two.example", 0, 1},                 // first in list order, though c holds it whole
        {"www.s.example/", 0, 3},
        {"www.s.example", 0, -1},              // a stored trailing '/' is not ignored
        {"URL:https://two.example", 1, 1},
        {"url:two.example", 1, 2},             // with the prefix only whole addresses count
        {"URL:one.example/a", 1, -1},
        {"https://two.example", 1, -1},
        {"no address", 0, -1},
        {"", 0, -1},
    };
    // The first look-up after a change scans the list, later ones use its index: both answer.
    for (bool fresh : {true, false}) {
        // In the first pass the index is dropped again before each case, so each one scans. In the
        // second it is dropped just here, so the first case scans and the later ones go through
        // the index.
        urls_index_forget();
        for (const auto &c : cases) {
            if (fresh)
                urls_index_forget();
            // Stays null for -1. Otherwise it is walked to from the head: 0 is the first entry, 3
            // the fourth.
            TextLine *want = nullptr;
            if (c.entry >= 0) {
                want = url_list;
                for (int i = 0; i < c.entry; i++)
                    want = want->next;
            }
            EXPECT_EQ(want, urls_find(c.text, c.with_prefix)) << c.text << (fresh ? " (scan)" : " (index)");
        }
    }
}

TEST_F(Urls, FindFollowsEveryChangeOfTheList)
{
    // Entries go in through urls_append, with no urls_index_forget by hand. The test is about
    // whether the list's own functions keep the index in step.
    auto make = [](const char *a, const char *b, const char *c) {
        urls_free();
        for (const char *address : {a, b, c}) {
            char entry[BUF_LINE];
            urls_entry_make(entry, sizeof entry, 'x', "same", address);
            // Its nodes may well be the old ones, at the same addresses and with the same
            // ends, which no look at the ends can tell apart.
            urls_append(entry);
        }
    };
    // The first look-up after a change scans; the second goes through the index.
    auto indexed = [](const char *text) {
        // The address asked for here is not in the list. The call uses up the scan that follows a
        // change, so the next look-up has to use the index.
        urls_find("nothing.example", 0);
        return urls_find(text, 0);
    };
    make("http://a.example", "http://b.example", "http://c.example");
    ASSERT_EQ(url_list->next, indexed("b.example"));
    // Made again with texts of the same lengths and the same ends.
    make("http://a.example", "http://q.example", "http://c.example");
    // An index that still held the old list would find b.example here.
    EXPECT_EQ(nullptr, indexed("b.example"));
    EXPECT_EQ(url_list->next, indexed("q.example"));

    // Added by the catcher's road: found at once, behind the first of the same address.
    ASSERT_EQ(1, urls_add("http://d.example/"));
    // The head's prev is the tail, which is the entry just added. It is found without a closing
    // "/", so urls_add trimmed the address.
    EXPECT_EQ(url_list->prev, urls_find("HTTP://D.EXAMPLE", 0));
    // urls_add takes an address that is already listed, and the search must still give the older
    // entry at the head.
    ASSERT_EQ(1, urls_add("http://a.example"));
    EXPECT_EQ(url_list, urls_find("http://a.example", 0));

    // Removed from the middle.
    urls_remove(url_list->next);
    EXPECT_EQ(nullptr, indexed("q.example"));

    // Reordered: caught entries first, so the caught a.example comes before the older one.
    int question_first = option_get(OPT_URL_SORT_QUESTION_FIRST);
    // The switch is global and this fixture does not set it, so the old value is put back below.
    option_set(OPT_URL_SORT_QUESTION_FIRST, 1);
    ASSERT_STREQ("x:sameURL:http://a.example", indexed("a.example")->text);
    // Before the sort the list is x a.example, x c.example, ? d.example, ? a.example. Caught
    // entries then move to the front in their own order, which puts the caught a.example second
    // and ahead of the older one.
    urls_sort();
    TextLine *caught = indexed("a.example");
    ASSERT_STREQ("?:http://a.exampleURL:http://a.example", caught->text);
    TextLine *last = urls_append("a:aURL:http://a.example");
    indexed("c.example");
    // Moves the tail entry alone to its place. Mark "a" comes after the two "?" entries and before
    // the "x" ones, so it lands third.
    urls_sort_last();
    EXPECT_EQ(url_list->next->next, last);  // after the two caught ones
    EXPECT_EQ(caught, indexed("a.example"));
    // Its mark changed, the caught one sorts last.
    urls_set_mark(caught, 'z');
    EXPECT_EQ(caught, indexed("a.example"));
    urls_sort();
    EXPECT_EQ(last, indexed("a.example"));
    option_set(OPT_URL_SORT_QUESTION_FIRST, question_first);

    // Loaded from a file.
    fs::path file = fs::temp_directory_path() / ("quib_urls_idx_" + std::to_string(fsys_process_id()) + ".ini");
    std::ofstream(file) << "[urls]\nn0=y:fileURL:http://file.example\n";
    urls_load(file.string().c_str());
    fs::remove(file);
    // Loading replaces the list, so the earlier entries must be gone from the index too.
    EXPECT_EQ(nullptr, indexed("c.example"));
    EXPECT_EQ(url_list, indexed("http://file.example"));
    urls_free();
    EXPECT_EQ(nullptr, indexed("http://file.example"));
}

TEST_F(Urls, MailAddressesOnlyInMessagesThatSayMail)
{
    option_set(OPT_URL_CATCHER_PRINT, 1);
    // The first two rows show that mail needs OPT_URL_CATCHER_PRINT but not the web switch. Each
    // later row takes away one condition: the word "mail", a message line, a name before the "@",
    // or an address long enough to count.
    struct {
        const char *line;
        int message_line;
        int web;
        bool caught;
    } cases[] = {
        {"mail me: joe@example.org", 1, 1, true},
        {"mail me: joe@example.org", 1, 0, true},
        {"write me: joe@example.org", 1, 1, false},
        {"mail me: joe@example.org", 0, 1, false},
        {"mail @example.org", 1, 1, false},
        {"mail a@b.c", 1, 1, false},
    };
    for (const auto &c : cases) {
        urls_free();
        option_set(OPT_URL_CATCHER_ON, c.web);
        print_opts.message_line = c.message_line;
        catch_line(c.line);
        EXPECT_EQ(c.caught ? std::vector<std::string>{"?:joe@example.orgURL:joe@example.org"} : std::vector<std::string>{},
                  url_entries())
            << c.line << " " << c.message_line;
    }
    // With both switches off neither kind is caught, although the line holds a mail and a web
    // address.
    option_set(OPT_URL_CATCHER_ON, 0);
    option_set(OPT_URL_CATCHER_PRINT, 0);
    print_opts.message_line = 1;
    EXPECT_EQ(0, catch_line("mail joe@example.org http://x.example"));
    EXPECT_TRUE(url_entries().empty());
}

TEST_F(Urls, HostileLinesCatchNothingAndStayInBounds)
{
    // Turns the search for mail on as well, so that these lines pass through both searches.
    option_set(OPT_URL_CATCHER_PRINT, 1);
    print_opts.message_line = 1;
    // Long runs of the signs the scanner acts on, with no address in them.
    const std::string fills[] = {std::string(4150, '@'), std::string(4150, '%'), std::string(4150, '\x03'),
                                 "mail " + std::string(4145, '@'), std::string(4150, '.') + "@"};
    for (const std::string &f : fills) {
        char line[BUF_LINE];
        buf_copy(line, f.c_str());
        // Flags 3 are 1 and 2 together, so writing the result back over the line is covered too.
        EXPECT_EQ(0, url_catch_line(line, 3));
        EXPECT_TRUE(url_entries().empty());
    }
    // A web address longer than 200 characters is not caught; one of 200 is.
    std::string long_url = "http://" + std::string(193, 'a');
    EXPECT_EQ(1, catch_line(long_url.c_str()));
    EXPECT_EQ(0, catch_line((long_url + "b").c_str()));
    // A line full of addresses fills the list, each once.
    std::string many;
    for (int i = 0; i < 200; i++)
        many += "www.s" + std::to_string(i % 100) + ".example ";
    catch_line(many.c_str());
    EXPECT_EQ(101, list_count(url_list));
}

TEST_F(Urls, ARejectedAddressIsSkippedAndTheRestOfItsLineStillScanned)
{
    option_set(OPT_URL_CATCHER_PRINT, 1);
    print_opts.message_line = 1;
    // 19 characters and 220 more make 239, over the limit of 200.
    const std::string too_long = "http://example.org/" + std::string(220, 'a');
    struct {
        std::string line;
        std::vector<std::string> caught;
    } cases[] = {
        {"see " + too_long + " and http://second.example/y", {"?:http://second.example/yURL:http://second.example/y"}},
        {"http:ab then http://third.example", {"?:http://third.exampleURL:http://third.example"}},
        // A piece of a rejected address is not caught by a later row.
        {too_long + "www.inside.example", {}},
        {"mail " + std::string(120, 'x') + "@example.org or joe@example.org", {"?:joe@example.orgURL:joe@example.org"}},
        {"mail a@b.c and joe@example.org", {"?:joe@example.orgURL:joe@example.org"}},
    };
    for (const auto &c : cases) {
        urls_free();
        catch_line(c.line.c_str());
        EXPECT_EQ(c.caught, url_entries()) << c.line;
    }
}

TEST_F(Urls, FirstFoundReplacesTheLineAndOpeningRowsAreQueued)
{
    // With flag 2 the address replaces the line and no entry is added. When nothing is found the
    // line is emptied, so the caller never mistakes the old text for an address.
    char line[BUF_LINE] = "callto:12345678 and www.first.example and http://second.example";
    EXPECT_EQ(1, url_catch_line(line, 2));
    EXPECT_STREQ("callto:12345678", line);
    EXPECT_TRUE(url_entries().empty());
    char none[BUF_LINE] = "nothing here";
    EXPECT_EQ(0, url_catch_line(none, 2));
    EXPECT_STREQ("", none);

    // Queueing depends on the lowest bit of message_line: 1 and 3 have it, 0 and 2 do not. Of the
    // three addresses two are queued; the callto one is left out.
    struct {
        int message_line;
        size_t queued;
    } cases[] = {{1, 2}, {3, 2}, {0, 0}, {2, 0}};
    for (const auto &c : cases) {
        // The entries hold the only pointers to the texts, so these are freed before the vector is
        // cleared.
        for (auto &p : urls_posted)
            free((void *)(uintptr_t)p[2]);
        urls_posted.clear();
        print_opts.message_line = c.message_line;
        catch_line("callto:12345678 and www.first.example and http://second.example", 5);
        ASSERT_EQ(c.queued, urls_posted.size()) << c.message_line;
        if (c.queued) {
            // The queue follows the order of the catcher's rows, not of the line: the http address
            // stands last in the line but is posted first.
            EXPECT_EQ((intptr_t)MSG_URL_OPEN, urls_posted[0][0]);
            EXPECT_STREQ("http://second.example", (const char *)(uintptr_t)urls_posted[0][2]);
            EXPECT_STREQ("www.first.example", (const char *)(uintptr_t)urls_posted[1][2]);
        }
    }
}

// One call of url_open and what must come of it. ask is its third argument, which lets the link
// warning be consulted, and warned says whether it was.
struct OpenCase {
    const char *text;
    int ask;
    int result;
    const char *shell;  // verb|file|params, or null for nothing handed to the shell
    bool warned;
};

TEST_F(Urls, OpenRewritesAndChecksWhatTheShellGets)
{
    const OpenCase cases[] = {
        {"www.x.org", 0, 1, "open|BR|\"http://www.x.org\"", false},
        {"www.x", 0, 0, nullptr, false},
        {"http:/x.org", 0, 1, "open|BR|\"http://x.org\"", false},
        {"FTP.x.org", 0, 1, "open|BR|\"ftp://FTP.x.org\"", false},
        {"callto://123", 0, 1, "-|callto:123|", false},
        {"joe@example.org", 1, 1, "-|mailto:joe@example.org|", false},
        {"irc://127.0.0.1/x", 1, 1, "-|irc://127.0.0.1/x|", true},
        {"a%zz", 0, 0, nullptr, false},
        {"http://x.org/a%4", 0, 1, "open|BR|\"http://x.org/a%4\"", false},
        {"http://x.org/a%", 0, 1, "open|BR|\"http://x.org/a%\"", false},
        {"x%00y", 0, 0, nullptr, false},
        {"a\"b", 0, 0, nullptr, false},
        {"http://x.org/\" -new-tab \"file:///c:/", 0, 0, nullptr, false},
        {"http://x.org/\x01", 0, 0, nullptr, false},
        {"-profile C:\\evil", 0, 0, nullptr, false},
        {"/c calc", 0, 0, nullptr, false},
        {"irc:\\\\server\\share\\run.exe", 0, 0, nullptr, false},
        {"aim:\\\\\\server\\x.exe", 0, 0, nullptr, false},
        {"telnet:x\"y", 0, 0, nullptr, false},
        {"", 0, 0, nullptr, false},
    };
    for (const OpenCase &c : cases) {
        urls_shell_calls.clear();
        urls_warned.clear();
        EXPECT_EQ(c.result, url_open(c.text, 0, c.ask)) << c.text;
        EXPECT_EQ(c.shell ? std::vector<std::string>{c.shell} : std::vector<std::string>{}, urls_shell_calls) << c.text;
        EXPECT_EQ(c.warned, !urls_warned.empty()) << c.text;
    }
    // Both switches are on, so none of these may have gone out over DDE.
    EXPECT_TRUE(dde_requests().empty());
}

std::vector<std::string> urls_refusals;
// Takes the place of script_print, so a refusal is collected instead of shown.
void urls_rec_print(HWND, const char *text, uint32_t) { urls_refusals.push_back(text); }
#ifndef _WIN32
// The native build has no string table: the refusal's text is given here.
int urls_strings(int, int id, char *out, int size)
{
    // Passing the text through "%s" keeps its own "%s" unfilled; that one is for the code that
    // prints the refusal. Other ids give length 0.
    return id == 5704 ? snprintf(out, (size_t)size, "%s", "* Not opened: %s") : 0;
}
#endif

TEST_F(Urls, TheBrowserIsHandedWebAddressesOnly)
{
    // The fixture does not restore script_print, so the test keeps the old pointer and puts it
    // back at the end.
    void (*saved)(HWND, const char *, uint32_t) = script_print;
    script_print = urls_rec_print;
#ifndef _WIN32
    res_set_string_loader(urls_strings);
#endif
    const OpenCase cases[] = {
        {"http://x.org/a", 0, 1, "open|BR|\"http://x.org/a\"", false},
        {"HTTPS://x.org", 0, 1, "open|BR|\"HTTPS://x.org\"", false},
        {"ftp://x.org/f", 0, 1, "open|BR|\"ftp://x.org/f\"", false},
        {"ftps://x.org/f", 0, 1, "open|BR|\"ftps://x.org/f\"", false},
        {"www.x.org", 0, 1, "open|BR|\"http://www.x.org\"", false},
        {"ftp.x.org", 0, 1, "open|BR|\"ftp://ftp.x.org\"", false},
        {"C:\\w\\calc.exe", 0, 0, nullptr, false},
        {"\\\\host\\share\\x.exe", 0, 0, nullptr, false},
        {"file:///C:/w/calc.exe", 0, 0, nullptr, false},
        {"javascript:alert(1)", 0, 0, nullptr, false},
        {"calc.exe", 0, 0, nullptr, false},
        {"http:///C:/w/calc.exe", 0, 0, nullptr, false},
        {"http:\\\\host\\share\\x.exe", 0, 0, nullptr, false},
        {"https://", 0, 0, nullptr, false},
    };
    for (const OpenCase &c : cases) {
        urls_shell_calls.clear();
        urls_refusals.clear();
        beeps.reset();
        // Asked to warn first, the refused ones never get as far as the warning.
        EXPECT_EQ(c.result, url_open(c.text, 0, 1)) << c.text;
        EXPECT_EQ(c.shell ? std::vector<std::string>{c.shell} : std::vector<std::string>{}, urls_shell_calls) << c.text;
        // Each refusal gives exactly one beep and one printed line, and an opened address gives
        // neither.
        EXPECT_EQ(c.result ? 0 : 1, beeps()) << c.text;
        EXPECT_EQ(c.result ? 0u : 1u, urls_refusals.size()) << c.text;
        // EXPECT_EQ does not end the test, so the size is checked again before the first element
        // is read. The refusal must name the address as the caller gave it.
        if (!c.result && urls_refusals.size() == 1) {
            EXPECT_NE(std::string::npos, urls_refusals[0].find(c.text)) << urls_refusals[0];
        }
    }
    // The update answer's news address reaches the opener the same way.
    urls_warned.clear();
    EXPECT_EQ(0, url_open("file:///C:/w/calc.exe", 0, 0));
    EXPECT_TRUE(urls_warned.empty());
    script_print = saved;
    res_set_string_loader(nullptr);
}

TEST_F(Urls, WithoutABrowserOnlyWebSchemesReachTheShell)
{
    // The registry still names the browser, but its file is gone. The address itself then becomes
    // the file the shell opens, without quotes or parameters, so what may pass is limited to web
    // addresses.
    fs::remove(browser);
    const OpenCase cases[] = {
        {"C:\\w\\calc.exe", 0, 0, nullptr, false},
        {"calc.exe", 0, 0, nullptr, false},
        {"www.x", 0, 0, nullptr, false},
        {"www.x.org", 0, 1, "open|http://www.x.org|", false},
        {"https://x.org/a b", 0, 1, "open|https://x.org/a b|", false},
        {"http:\\\\server\\share\\calc.exe", 0, 0, nullptr, false},
        {"ftp.x.org", 0, 1, "open|ftp://ftp.x.org|", false},
    };
    for (const OpenCase &c : cases) {
        urls_shell_calls.clear();
        beeps.reset();
        EXPECT_EQ(c.result, url_open(c.text, 0, c.ask)) << c.text;
        EXPECT_EQ(c.shell ? std::vector<std::string>{c.shell} : std::vector<std::string>{}, urls_shell_calls) << c.text;
        EXPECT_EQ(c.result ? 0 : 1, beeps()) << c.text;
    }
}

TEST_F(Urls, TheLinkWarningMayRefuseOrEditTheAddress)
{
    // A refused warning ends the call with 0 before the shell is reached.
    urls_warn_answer = 0;
    EXPECT_EQ(0, url_open("http://x.org", 0, 1));
    EXPECT_TRUE(urls_shell_calls.empty());
    urls_warn_answer = 1;
    urls_warn_edit = "http://edited.org";
    EXPECT_EQ(1, url_open("http://x.org", 0, 1));
    // The edited text is checked again: the irc address would have passed, but the path put in its
    // place is refused.
    urls_warn_edit = "C:\\w\\calc.exe";
    EXPECT_EQ(0, url_open("irc://x.org", 0, 1));
    // Three opens give one shell call, and it carries the edited address.
    EXPECT_EQ(urls_shell_calls, std::vector<std::string>{"open|BR|\"http://edited.org\""});
    EXPECT_EQ(urls_warned, (std::vector<std::string>{"http://x.org", "http://x.org", "irc://x.org"}));
}

TEST_F(Urls, BrowserSwitchesChooseTheDdeTopics)
{
    // The two forms differ in the third field alone: 0xFFFFFFFF here, 0x0 in open_last.
    const std::string open_new = "WWW_OpenURL \"http://x.org\",\"\",0xFFFFFFFF,0x4,\"\",\"\",\"\"";
    const std::string open_last = "WWW_OpenURL \"http://x.org\",\"\",0x0,0x4,\"\",\"\",\"\"";
    const std::string activate = "WWW_Activate 0xFFFFFFFF,0x0";
    // a and b are the two switches. In mode 0, a picks between the two open requests and b adds
    // the activation, while both together skip DDE and go to the shell. In mode 1 the rows give
    // open_new alone, whichever switch is on.
    struct {
        int a, b, mode;
        std::vector<std::string> requests;
    } cases[] = {
        {0, 0, 0, {open_new}},
        {1, 0, 0, {open_last}},
        {0, 1, 0, {open_new, activate}},
        {1, 0, 1, {open_new}},
        {0, 1, 1, {open_new}},
        {1, 1, 0, {}},
    };
    dde.servers = {"BRW"};
    // The length 3 takes the closing zero of "ok" into the answer.
    dde.answers = {{"*", std::string("ok", 3)}};
    reg.set(REG_ROOT_CLASSES, "http\\shell\\open\\ddeexec\\Application", "", "BRW");
    for (const auto &c : cases) {
        dde.sent.clear();
        urls_shell_calls.clear();
        option_set(OPT_URL_OPEN_SWITCH_1, c.a);
        option_set(OPT_URL_OPEN_SWITCH_2, c.b);
        EXPECT_EQ(1, url_open("http:x.org", c.mode, 0));
        EXPECT_EQ(c.requests, dde_requests()) << c.a << c.b << c.mode;
        // An address takes one road or the other: the shell is used exactly when no request went
        // out.
        EXPECT_EQ(c.requests.empty() ? 1u : 0u, urls_shell_calls.size());
    }
    // No browser answers: the program is started instead.
    dde.servers.clear();
    // The conversation from the cases above has to end, or it could be used again without a new
    // connect. Emptying the log afterwards leaves just the next attempt in it.
    dde_client_disconnect();
    dde.take();
    dde.sent.clear();
    urls_shell_calls.clear();
    // The last case left the second switch on. With the first one off DDE is tried again, the
    // connect fails, and the shell gets the address.
    option_set(OPT_URL_OPEN_SWITCH_1, 0);
    EXPECT_EQ(1, url_open("http://x.org", 0, 0));
    EXPECT_EQ(dde.take("connect"), std::vector<std::string>{"connect BRW WWW_OpenURL"});
    EXPECT_TRUE(dde_requests().empty());
    EXPECT_EQ(urls_shell_calls, std::vector<std::string>{"open|BR|\"http://x.org\""});
}

}  // namespace
