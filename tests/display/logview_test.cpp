/*
 * Tests the log viewer's work behind its dialog: listing folders and files, searching names and
 * contents, deleting, renaming and merging logs, and keeping the search history. Each test starts
 * from the same folder, with a.log two hours old, b.log one hour old and a further log inside sub.
 * Results come back as TextLine lists, which texts turns into strings and frees in one step. The
 * search state, the byte totals and the folder index are globals shared with the viewer, so the
 * fixture or the test sets them back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/textline.h"
#include "display/logview.h"
#include "log_fixture.h"

namespace {

struct LogViewer : ::testing::Test, LogFixture {
    LogViewer()
    {
        write("a.log", "hello\r\n");
        write("b.log", "other words\r\n");
        std::filesystem::create_directories(settings.t.native("logs/sub"));
        std::filesystem::create_directories(settings.t.native("logs/.hidden"));
        settings.t.write("logs/sub/c.log", "in sub\r\n");
        auto now = std::filesystem::file_time_type::clock::now();
        // Merging orders files by their write time, and two files written moments apart could not
        // be told apart reliably.
        std::filesystem::last_write_time(settings.t.native("logs/a.log"), now - std::chrono::hours(2));
        std::filesystem::last_write_time(settings.t.native("logs/b.log"), now - std::chrono::hours(1));
        search_state = 0;
        bytes_total = bytes_done = 0;
    }
    // Takes over the list and frees it, so a caller that still needs its list must pass a clone.
    std::vector<std::string> texts(TextLine *list)
    {
        std::vector<std::string> out;
        for (TextLine *t = list; t; t = t->next)
            out.push_back(t->text);
        list_free(&list);
        return out;
    }
    std::vector<std::string> scan(const char *search, int names_only = 0)
    {
        return texts(log_viewer_scan_files(settings_dir_logs, search, names_only, nullptr));
    }
};

using Names = std::vector<std::string>;

TEST_F(LogViewer, ListsFoldersAndFindsNamesAndContents)
{
    // The .hidden folder is left out, and the log folder itself comes first under the name "Main
    // folder".
    EXPECT_EQ(texts(log_viewer_folder_list(settings_dir_logs)), (Names{"Main folder", "sub"}));
    char folder[BUF_PATH];
    // Index 1 adds the name and a closing backslash to the log folder. Index 0 gives the log
    // folder itself, without the text of its entry.
    log_viewer_folder_path(settings_dir_logs, 1, "sub", folder);
    EXPECT_EQ(std::string(folder), path("sub\\"));
    log_viewer_folder_path(settings_dir_logs, 0, "Main folder", folder);
    EXPECT_EQ(std::string(folder), path(""));

    // An empty search lists the whole folder but does not go down into sub, so c.log is missing
    // here.
    EXPECT_EQ(scan(""), (Names{"a.log", "b.log"}));
    EXPECT_EQ(scan("HELLO"), Names{"a.log"});
    // The word stands only inside a.log, so a search limited to names finds nothing.
    EXPECT_EQ(scan("hello", 1), Names{});
    EXPECT_EQ(scan("b.*"), Names{"b.log"});
    EXPECT_EQ(scan("*words*"), Names{"b.log"});
}

TEST_F(LogViewer, FindsATextAcrossTheChunkBorder)
{
    // The first chunk ends with "nee" and the next starts with "dle", so a search that looked at
    // each chunk by itself would miss the word.
    std::string text(LOG_SEARCH_CHUNK - 3, 'x');
    text += "needle";
    text += std::string(100, 'y');
    write("big.log", text);
    EXPECT_EQ(scan("needle"), Names{"big.log"});
    EXPECT_GT(bytes_total, (int64_t)text.size());

    // A stop request ends the scan without the file being read.
    search_state = 2;
    EXPECT_EQ(scan("needle"), Names{});
    search_state = 0;
}

TEST_F(LogViewer, MergesOldestFirstThroughATemporaryFile)
{
    // The newer file is put first on purpose: the result must follow the write times and not the
    // order of the list. The target b.log is also one of the sources, so its text has to be read
    // before it is replaced.
    TextLine *files = list_append(nullptr, path("b.log").c_str(), 0);
    files = list_append(files, path("a.log").c_str(), 0);
    log_merge_files(files, path("b.log").c_str(), 1);
    list_free(&files);
    EXPECT_EQ(read("b.log"), "hello\r\nother words\r\n");
    EXPECT_FALSE(exists("a.log"));
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(settings.t.native("logs")))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    trace_calls_clear();
    log_merge_files(nullptr, path("b.log").c_str(), 0);
    TextLine *missing = list_append(nullptr, path("none.log").c_str(), 0);
    // Neither an empty list nor a list whose one file does not exist may touch the target.
    log_merge_files(missing, path("b.log").c_str(), 0);
    list_free(&missing);
    EXPECT_EQ(read("b.log"), "hello\r\nother words\r\n");
}

int logview_beeps = 0;
void logview_count_beep() { logview_beeps++; }
const void *logview_no_wave(int) { return nullptr; }
int logview_play_nothing(const void *) { return 0; }
uintptr_t logview_no_timer(unsigned, unsigned) { return 0; }
void logview_no_kill(unsigned) {}
// Both beep entries share one counter, so it does not matter which of them an error uses. The
// other entries make no sound and start no timer.
const SoundSeam logview_sounds = {logview_count_beep, logview_count_beep, logview_no_wave,
                                  logview_play_nothing, logview_no_timer, logview_no_kill};

// An idle window's log holds only its session marker; closing it for the viewer removes it.
// Deleting it is then done, not an error, and a merge goes on without it.
TEST_F(LogViewer, AnIdleWindowsLogThatClosingRemovesIsNotAnError)
{
    // With beeps switched off the counter would stay 0 even after an error, and the checks below
    // would prove nothing.
    option_set(OPT_BEEP_ON, 1);
    sound_set_seam(&logview_sounds);
    Window *w = logged(WIN_KIND_CHANNEL, "#idle", "idle.log");
    ASSERT_TRUE(log_open(w, 1));
    ASSERT_TRUE(exists("idle.log"));
    logview_beeps = 0;
    EXPECT_EQ(1, log_viewer_delete(settings_dir_logs, "idle.log"));
    EXPECT_FALSE(exists("idle.log"));
    EXPECT_EQ(0, logview_beeps);
    // A name that was never there is still an error.
    EXPECT_EQ(0, log_viewer_delete(settings_dir_logs, "never.log"));
    EXPECT_EQ(1, logview_beeps);

    logview_beeps = 0;
    // The delete closed this window's log, so the log is opened anew to give the merge an idle
    // file as well.
    w->logSuspended = 0;
    ASSERT_TRUE(log_open(w, 1));
    TextLine *files = list_append(nullptr, path("a.log").c_str(), 0);
    files = list_append(files, path("idle.log").c_str(), 0);
    files = list_append(files, path("b.log").c_str(), 0);
    log_merge_files(files, path("m.log").c_str(), 1);
    list_free(&files);
    EXPECT_EQ(0, logview_beeps);
    EXPECT_EQ(read("m.log"), "hello\r\nother words\r\n");
    EXPECT_FALSE(exists("a.log"));
    EXPECT_FALSE(exists("b.log"));
    // The window writes on, in a new file.
    EXPECT_EQ(1, w->logOn);
    sound_set_seam(nullptr);
}

TEST_F(LogViewer, RenamingALogAWindowWritesStartsANewFileUnderTheOldName)
{
    Window *w = logged(WIN_KIND_CHANNEL, "#a", "a.log");
    ASSERT_TRUE(log_open(w, 0));
    char line[] = "said";
    log_write_line(w, line, 1, colour_ref(COLOUR_NORMAL));
    EXPECT_TRUE(log_viewer_rename(settings_dir_logs, "a.log", "z.log"));
    // The old text, the new line and the closing marker all go along to z.log, while the window
    // opens a fresh a.log that starts with its own session marker.
    EXPECT_EQ(read("z.log").rfind("hello\r\nsaid\r\n[3702]", 0), 0u);
    EXPECT_EQ(w->logOn, 1);
    EXPECT_EQ(w->logSuspended, 0);
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    EXPECT_EQ(read("a.log").rfind("\r\n[3701]", 0), 0u);

    EXPECT_FALSE(log_viewer_rename(settings_dir_logs, "z.log", "b.log"));  // never overwrites
    EXPECT_FALSE(log_viewer_rename(settings_dir_logs, "z.log", "Z.LOG"));
}

TEST_F(LogViewer, HistoryKeepsTenNewestAndOnlyButtonsSaveIt)
{
    TextLine *history = nullptr;
    // Twelve entries go in and words 11 to 2 remain. "WORD 5" then replaces "word 5" regardless of
    // case and moves to the front, so the count stays at ten, and the blank text is ignored. Runs
    // of spaces shrink to one.
    for (int i = 0; i < 12; i++)
        log_viewer_history_add_text(&history, ("  word   " + std::to_string(i)).c_str());
    log_viewer_history_add_text(&history, "WORD 5");
    log_viewer_history_add_text(&history, "   ");
    auto h = texts(list_clone(history));
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h[0], "WORD 5");
    EXPECT_EQ(h[1], "word 11");

    folder_index = 0;
    // With 0 as the first argument neither the history nor the folder index is stored. With 1 both
    // are, and the second argument becomes the folder index.
    log_viewer_closing(0, 1, history);
    EXPECT_EQ(settings.get("logmatch", "n0"), "");
    EXPECT_EQ(folder_index, 0);
    log_viewer_closing(1, 1, history);
    EXPECT_EQ(settings.get("logmatch", "n0"), "WORD 5");
    EXPECT_EQ(folder_index, 1);
    EXPECT_EQ(texts(log_viewer_history_load()).size(), 10u);
    list_free(&history);
    folder_index = 0;
}

}  // namespace
