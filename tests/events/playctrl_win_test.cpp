// The play centre and the play dialog as the user drives them: the list follows the queue,
// the buttons edit it, presets fill the dialog and run the command they describe.
#include "core/process.h"
#include "events/events_fixture.h"
#include "core/ini.h"
#include "core/options.h"
#include "identifiers/services.h"
#include "media/play.h"
#include "media/services.h"
#include "support/picker_fake.h"

#include <map>

namespace events_test {
namespace {

// The seams below are plain function pointers with no context argument, so their functions reach
// the running test through these globals. SetUp points them at the fixture's own members, which
// makes them valid only while a fixture is alive.
std::map<unsigned, unsigned> *centre_timers;
int *centre_beeps;

// Gives the play messages short fixed texts, so a test can compare whole printed lines: 4413 with
// one.txt and carol reads "interrupting for one.txt to carol". An id outside the table, or a
// source other than 1, falls through to the fixture's own loader.
int centre_strings(int source, int id, char *out, int size)
{
    static const std::map<int, const char *> texts = {
        {4401, "continuing %s to %s %d"}, {4405, "playing %s to %s %d"}, {4407, "complete %s"},
        {4413, "interrupting for %s to %s"}, {4414, "queued %s to %s %d"}, {4415, "pause"},
        {4416, "continue"}, {4417, "random %d %s"}, {4418, "topic %s %d/%d %d %s"}, {4419, "line %d %d %s"},
        {4420, "file %d/%d %d %s"}, {4421, "file"}, {4422, "line"}, {4423, "topic"}, {4424, "clipboard"},
        {4425, "random"}};
    auto it = texts.find(id);
    if (source != 1 || it == texts.end())
        return strings(source, id, out, size);
    snprintf(out, size, "%s", it->second);
    // The length is taken from the buffer and not from snprintf, so a text cut short by a small
    // buffer reports what was really stored.
    return (int)strlen(out);
}

void centre_rec_beep()
{
    ++*centre_beeps;
}
const void *centre_no_wave(int)
{
    return nullptr;
}
int centre_no_play(const void *)
{
    return 0;
}
// Records the interval and starts nothing, so no timer fires by itself and a test calls
// play_timer_proc when it wants a tick. Setting an id again overwrites its interval, which is how
// a changed delay becomes visible.
uintptr_t centre_set_timer(unsigned id, unsigned ms)
{
    (*centre_timers)[id] = ms;
    return id;
}
void centre_kill_timer(unsigned id)
{
    centre_timers->erase(id);
}
// Both beep slots share one recorder, so the count rises whichever of the two the code under test
// picks.
const SoundSeam centre_seam = {centre_rec_beep, centre_rec_beep, centre_no_wave, centre_no_play, centre_set_timer, centre_kill_timer};

// The help contexts asked for.
std::vector<int> *help_contexts;
int centre_html_help(const char *, int, int context, const char *)
{
    help_contexts->push_back(context);
    return 1;
}
// Both ways of opening help end in the same list, so the tests need not care which one is taken.
void centre_win_help(const char *file, int op, int context, const char *keyword)
{
    centre_html_help(file, op, context, keyword);
}
const HelpSeam centre_help = {centre_html_help, centre_win_help};

struct PlayWindows : EventsTest {
    std::map<unsigned, unsigned> timers;
    std::vector<int> helps;
    int beeps = 0;
    int saved_beep[3] = {};

    void SetUp() override
    {
        EventsTest::SetUp();
        // The globals must be set before the seams are installed, since any call through a seam
        // dereferences them.
        centre_timers = &timers;
        centre_beeps = &beeps;
        help_contexts = &helps;
        help_set_seam(&centre_help);
        // The options outlive a single test, so the three values are kept in this order and
        // TearDown writes them back by the same index.
        saved_beep[0] = option_get(OPT_BEEP_ON);
        saved_beep[1] = option_get(OPT_BEEP_PC_SPEAKER);
        saved_beep[2] = option_get(OPT_BEEP_BUILTIN_SOUND);
        option_set(OPT_BEEP_ON, 1);
        option_set(OPT_BEEP_PC_SPEAKER, 0);
        option_set(OPT_BEEP_BUILTIN_SOUND, 0);
        sound_set_seam(&centre_seam);
        res_set_string_loader(centre_strings);
        conn.connected = 1;
        app_instance_handle = GetModuleHandleA(nullptr);
        file("lines.txt", "a\n\nb\n");
        file("one.txt", "o1\n");
    }
    void TearDown() override
    {
        // The windows go first, while the seams are still in place, so whatever their closing
        // triggers still lands in the recorders. The pump then clears messages left in the queue
        // before the jobs are stopped and the seams removed.
        if (playctl_dialog_hwnd)
            DestroyWindow(playctl_dialog_hwnd);
        if (play_dialog_hwnd)
            DestroyWindow(play_dialog_hwnd);
        pump();
        play_stop(5, &conn);
        help_set_seam(nullptr);
        picker_fake_answer(0);
        sound_set_seam(nullptr);
        option_set(OPT_BEEP_ON, saved_beep[0]);
        option_set(OPT_BEEP_PC_SPEAKER, saved_beep[1]);
        option_set(OPT_BEEP_BUILTIN_SOUND, saved_beep[2]);
        EventsTest::TearDown();
    }
    // Drains the thread's message queue and returns once it is empty; PeekMessage does not wait,
    // so a test cannot hang here.
    void pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    void run(const std::string &command)
    {
        script_run_command(status->hwnd, command.c_str(), nullptr, 0, nullptr, nullptr, &conn);
        // Clears any error the command left, so that it cannot affect the next command or
        // evaluation.
        script_clear_error();
    }
    // Evaluates in a local writable copy of the text. A null result becomes "<failed>", which
    // keeps a failed evaluation apart from one that gives an empty string.
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    // Sends the notification straight to the dialog, so it arrives even when the button is
    // disabled. The refusal checks rely on this, as a real click on a disabled button would never
    // reach the handler.
    void click(HWND dialog, int id)
    {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
        pump();
    }
    HWND list() { return GetDlgItem(playctl_dialog_hwnd, 101); }
    // Reads each row's job through its item data, so it checks the pointers the list holds and not
    // the text it shows. The names are copied out and stay good after the queue changes. With the
    // centre closed the result is empty too, because messages to a null window return 0.
    std::vector<std::string> targets()
    {
        std::vector<std::string> t;
        int n = (int)SendMessageA(list(), LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++)
            t.push_back(((PlayRequest *)SendMessageA(list(), LB_GETITEMDATA, i, 0))->target);
        return t;
    }
    // Leaves just row i selected, or nothing when i is negative. Index -1 in LB_SETSEL addresses
    // all rows at once.
    void select_only(int i)
    {
        SendMessageA(list(), LB_SETSEL, FALSE, -1);
        if (i >= 0) {
            SendMessageA(list(), LB_SETSEL, TRUE, i);
            SendMessageA(list(), LB_SETCARETINDEX, i, FALSE);
        }
        // A list box does not notify its parent of a selection set by message, so the notification
        // is sent by hand; without it the buttons would not be updated.
        SendMessageA(playctl_dialog_hwnd, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), (LPARAM)list());
    }
    std::string text(HWND dialog, int id)
    {
        char t[BUF_LINE];
        GetDlgItemTextA(dialog, id, t, sizeof t);
        return t;
    }
    bool enabled(int id) { return IsWindowEnabled(GetDlgItem(playctl_dialog_hwnd, id)) != 0; }
};

TEST_F(PlayWindows, TheCentreShowsTheQueueAndItsButtonsEditIt)
{
    // The handler makes an end event visible as a sent line, so the later check that nothing was
    // sent also proves that no event was raised.
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $pnick"));
    run("/play #t lines.txt 300");
    run("/play carol one.txt 50");
    run("/play dave one.txt 70");
    // Starting the jobs may print lines of its own; clearing here lets the check after the move
    // look at the first entry.
    printed().clear();
    // Typed alone, /play opens the centre; a second time it brings the same one forward.
    run("/play");
    HWND centre = playctl_dialog_hwnd;
    ASSERT_NE(nullptr, centre);
    run("/play");
    pump();
    EXPECT_EQ(centre, playctl_dialog_hwnd);
    EXPECT_EQ((std::vector<std::string>{"#t", "carol", "dave"}), targets());
    EXPECT_FALSE(enabled(107));
    EXPECT_FALSE(enabled(106));
    EXPECT_EQ("pause", text(centre, 102));

    // Pause holds the lines back.
    click(centre, 102);
    EXPECT_EQ("continue", text(centre, 102));
    EXPECT_EQ("paused", eval("$play(1).status"));
    unsigned id = (unsigned)conn.play_queue->timer_id;
    // The tick is delivered by hand, and a paused queue must let it pass without sending.
    play_timer_proc(id);
    EXPECT_TRUE(sent().empty());
    click(centre, 102);
    EXPECT_EQ("pause", text(centre, 102));

    // Nothing selected: the editing buttons refuse.
    int before = beeps;
    // Both buttons are disabled at this point, yet the handler still gets the clicks and must
    // answer each with one beep.
    click(centre, 107);
    click(centre, 106);
    EXPECT_EQ(before + 2, beeps);

    // Moving the second job up makes it current at once.
    select_only(1);
    EXPECT_TRUE(enabled(107));
    click(centre, 107);
    EXPECT_EQ((std::vector<std::string>{"carol", "#t", "dave"}), targets());
    EXPECT_EQ("carol", eval("$play(1)"));
    ASSERT_FALSE(printed().empty());
    EXPECT_EQ("interrupting for one.txt to carol", printed()[0]);
    // The selection moves with the job, from row 1 to row 0, so the next click acts on carol
    // again.
    EXPECT_EQ(1, (int)SendMessageA(list(), LB_GETSEL, 0, 0));
    before = beeps;
    // The job is already at the top, so moving it up is refused with a beep.
    click(centre, 107);
    EXPECT_EQ(before + 1, beeps);

    // "+" paces the selected job 100 ms slower; its timer follows.
    click(centre, 103);
    // carol was started at 50 ms, and 50 + 100 gives 150.
    EXPECT_EQ("150", eval("$play(1).delay"));
    EXPECT_EQ(150u, timers.at((unsigned)conn.play_queue->timer_id));

    // Removing the current job starts the next, without an end event.
    sent().clear();
    printed().clear();
    click(centre, 106);
    EXPECT_EQ((std::vector<std::string>{"#t", "dave"}), targets());
    EXPECT_TRUE(sent().empty());
    // The next job resumes at its own 300 ms and does not inherit the 150 of the removed one.
    EXPECT_EQ((std::vector<std::string>{"continuing lines.txt to #t 300"}), printed());

    // The list follows changes made elsewhere.
    run("/play erin one.txt");
    // No messages are pumped between the command and this check, so the list has to be up to date
    // as soon as the command returns.
    EXPECT_EQ((std::vector<std::string>{"#t", "dave", "erin"}), targets());
    run("/play stop");
    EXPECT_TRUE(targets().empty());

    click(centre, 1);
    EXPECT_EQ(nullptr, playctl_dialog_hwnd);
    char saved[BUF_LINE];
    // The default is empty, so a non-empty result shows that closing the centre left an entry in
    // the settings.
    ini_read("windows", "playctrl", "", saved, sizeof saved, settings_main_file);
    EXPECT_NE("", std::string(saved));
}

// The centre stays open across turns of the message loop: once its connection is gone, its
// buttons act on no other connection, even one that now has the gone one's record.
TEST_F(PlayWindows, TheCentreOfAGoneConnectionActsOnNoOther)
{
    run("/play #t lines.txt 300");
    run("/play");
    HWND centre = playctl_dialog_hwnd;
    ASSERT_NE(nullptr, centre);
    // The address stays the same and only the generation differs, so comparing pointers alone
    // would not notice the change.
    conn.generation += 1;  // another connection at the record's address
    int before = beeps;
    click(centre, 102);
    EXPECT_EQ(before + 1, beeps);
    EXPECT_EQ(0, conn.play_paused);
    // Put back so that TearDown closes the centre and stops the job under the generation they were
    // started with.
    conn.generation -= 1;
}

TEST_F(PlayWindows, APresetFillsTheDialogAndRunsItsCommand)
{
    file("lines.txt", "l1\nl2\nl3\nl4\n");
    std::string lines = temp.path("lines.txt");
    ini_write("play", "n0", "p1,\"lines.txt\",0,3,Status Window,500,1,0", settings_main_file);
    ini_write("play", "n1", "t1,\"lines.txt\",2,intro,#t,1000,1,0", settings_main_file);
    // 17 recent files, one of them missing: the first 16 that exist are offered.
    for (int i = 0; i < 17; i++) {
        std::string name = "f" + std::to_string(i) + ".txt";
        // f2.txt is listed but never created. It must not use up a place, so f16.txt, the
        // seventeenth entry, still makes the sixteen.
        if (i != 2)
            file(name, "x\n");
        ini_write("playfile", ("n" + std::to_string(i)).c_str(), name.c_str(), settings_main_file);
    }
    // The centre is opened as well because the last check reads the new job from its list.
    playctrl_open(&conn);
    play_dialog_open();
    HWND d = play_dialog_hwnd;
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, (int)SendDlgItemMessageA(d, 101, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(16, (int)SendDlgItemMessageA(d, 108, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(CB_ERR, (int)SendDlgItemMessageA(d, 108, CB_FINDSTRINGEXACT, -1, (LPARAM)temp.path("f2.txt").c_str()));
    EXPECT_NE(CB_ERR, (int)SendDlgItemMessageA(d, 108, CB_FINDSTRINGEXACT, -1, (LPARAM)temp.path("f16.txt").c_str()));
    EXPECT_EQ("Active Window", text(d, 106));
    EXPECT_EQ("1000", text(d, 105));

    // Setting a combo box selection by message sends no CBN_SELCHANGE, so the next line supplies
    // the one that makes the dialog load the preset.
    SendDlgItemMessageA(d, 101, CB_SETCURSEL, 0, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 101));
    pump();
    // The preset stores a bare name, while the box shows the full path.
    EXPECT_EQ(lines, text(d, 108));
    EXPECT_EQ("3", text(d, 104));
    EXPECT_EQ("Status Window", text(d, 106));
    EXPECT_EQ("500", text(d, 105));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, 110));

    // An empty target is refused and the dialog stays.
    SetDlgItemTextA(d, 106, "");
    int before = beeps;
    click(d, 1);
    EXPECT_EQ(before + 1, beeps);
    ASSERT_EQ(d, play_dialog_hwnd);

    SendDlgItemMessageA(d, 106, CB_SETCURSEL, 1, 0);
    click(d, 1);
    EXPECT_EQ(nullptr, play_dialog_hwnd);
    char value[BUF_LINE];
    ini_read("play", "n0", "", value, sizeof value, settings_main_file);
    // Running a preset leaves its stored entry as it was, although the target was cleared and
    // chosen again in between.
    EXPECT_STREQ("p1,\"lines.txt\",0,3,Status Window,500,1,0", value);
    ini_read("playfile", "n0", "", value, sizeof value, settings_main_file);
    // The file just played takes the first place from f0.txt and is stored as a bare name again,
    // though the box held its full path.
    EXPECT_STREQ("lines.txt", value);
    // The preset's job: to the status window, from line 3, at 500 ms.
    ASSERT_NE(nullptr, conn.play_queue);
    EXPECT_EQ("2", eval("$play(1).lines"));
    EXPECT_EQ("500", eval("$play(1).delay"));
    EXPECT_EQ((std::vector<std::string>{"Status Window"}), targets());
}

TEST_F(PlayWindows, BothWindowsOpenTheirHelpTopicWhileActive)
{
    file("quib.chm", "");
    playctrl_open(&conn);
    play_dialog_open();
    for (HWND w : {playctl_dialog_hwnd, play_dialog_hwnd}) {
        ASSERT_NE(nullptr, w);
        // Emptied for each window, so the exact comparison below sees only the request made by
        // this one.
        helps.clear();
        SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(1110, help_current_context);
        click(w, 9);
        EXPECT_EQ((std::vector<int>{1110}), helps);
        SendMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
        // The context must be given up on deactivation, or help asked for elsewhere would still
        // open this topic.
        EXPECT_NE(1110, help_current_context);
    }
}

TEST_F(PlayWindows, BrowseStartsFromTheFileBoxAndRefillsTheChoices)
{
    file("lines.txt", "l1\nl2\nl3\nl4\n");
    file("other.txt", "x\ny\n");
    play_dialog_open();
    HWND d = play_dialog_hwnd;
    ASSERT_NE(nullptr, d);

    // An empty dialog starts from everything in the settings folder.
    trace_notes_clear();
    // An answer of 0 stands for a cancelled picker, so only the request is examined here and the
    // file box must stay empty.
    picker_fake_answer(0);
    click(d, 107);
    ASSERT_EQ(1u, trace_notes().size());
    EXPECT_EQ(std::string("dlg_choose_file\t1\t") + res_string(5101, nullptr) + "\t" + temp.folder + "\t*.*", trace_notes()[0]);
    EXPECT_EQ("", text(d, 108));

    // From a file in the box: its folder, filtered to its extension; the choice follows the
    // chosen file's line count.
    SetDlgItemTextA(d, 108, temp.path("lines.txt").c_str());
    trace_notes_clear();
    picker_fake_answer(1, temp.path("other.txt").c_str());
    click(d, 107);
    ASSERT_EQ(1u, trace_notes().size());
    EXPECT_EQ(std::string("dlg_choose_file\t1\t") + res_string(5101, nullptr) + "\t" + temp.folder + "\t*.txt", trace_notes()[0]);
    EXPECT_EQ(temp.path("other.txt"), text(d, 108));
    // other.txt has two lines, so the box offers 1 and 2 and starts on the first, where lines.txt
    // would have given four.
    EXPECT_EQ(2, (int)SendDlgItemMessageA(d, 104, CB_GETCOUNT, 0, 0));
    EXPECT_EQ("1", text(d, 104));
    char last[16] = "";
    SendDlgItemMessageA(d, 104, CB_GETLBTEXT, 1, (LPARAM)last);
    EXPECT_STREQ("2", last);

    // Cancelled, nothing changes.
    picker_fake_answer(0);
    click(d, 107);
    EXPECT_EQ(temp.path("other.txt"), text(d, 108));
    EXPECT_EQ(2, (int)SendDlgItemMessageA(d, 104, CB_GETCOUNT, 0, 0));
}

TEST_F(PlayWindows, TopicsOfASettingsFileIncludeChangesNotYetOnDisk)
{
    std::string ini = temp.path("t.ini");
    // Nothing here asks for the settings to be written out, so the dialog must find both sections
    // through the same settings code and not by reading the disk itself.
    ini_write("intro", "k", "v", ini.c_str());
    ini_write("outro", "k", "v", ini.c_str());
    play_dialog_open();
    HWND d = play_dialog_hwnd;
    ASSERT_NE(nullptr, d);
    SetDlgItemTextA(d, 108, ini.c_str());
    // The third choice switches box 104 from line numbers to section names, and the notification
    // is again sent by hand.
    SendDlgItemMessageA(d, 103, CB_SETCURSEL, 2, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(103, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 103));
    pump();
    ASSERT_EQ(2, (int)SendDlgItemMessageA(d, 104, CB_GETCOUNT, 0, 0));
    EXPECT_EQ("intro", text(d, 104));
}

}  // namespace
}  // namespace events_test
