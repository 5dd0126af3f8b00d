// The /window word reader on random words, and the /loadbuf range and section reader on random
// files, ranges and section names, then /loadbuf itself into a window: readers keep their
// bounds (names, stops, lines of at most 4,150 characters without line ends), and commands
// give 1, or 0 with an error, never a crash or a leak.
#include "fuzz_util.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/wincmds.h"
#include "win/window.h"

// Tests the word reader and the section reader directly, then sends the same file, range and
// section through the whole loadbuf command and compares the target window's line list with its
// count. The connection, two window records and temporary folder are built once and shared by
// later runs in the process, so setup comes first and loaded text is freed at the end of a run.
static ServerConnection fuzz_conn;
static Window *fuzz_status, *fuzz_target;
static std::filesystem::path fuzz_dir;

// The handle is a made-up number, 0x9001 or 0x9002 here, that only has to differ between the
// windows.
static Window *fuzz_window(const char *name, int kind, int id)
{
    Window *w = win_alloc_record(1);
    w->hwnd = (HWND)(uintptr_t)(0x9000 + id);
    w->kind = kind;
    w->connection = &fuzz_conn;
    buf_copy(w->name, name);
    return w;
}

// A non-null fuzz_status marks the setup as done, so later calls return at once.
static void fuzz_setup()
{
    if (fuzz_status)
        return;
    // The process id keeps fuzzers running in parallel out of each other's files.
    fuzz_dir = std::filesystem::temp_directory_path() / ("quib_wincmds_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(fuzz_dir);
    buf_copy(settings_folder, (fuzz_dir.string() + "/").c_str());
    std::ofstream(fuzz_dir / "pop.txt") << "x\n";
    std::ofstream(fuzz_dir / "q.ico") << "x";
    std::strcpy(fuzz_conn.nick, "fuzz");
    buf_copy(fuzz_conn.chantypes_text, "#&");
    conn_list = &fuzz_conn;
    fuzz_status = fuzz_window("Status Window", WIN_KIND_STATUS, 1);
    fuzz_conn.status_window = fuzz_status->hwnd;
    fuzz_target = fuzz_window("@w", WIN_KIND_CUSTOM, 2);
    // Output hooks do nothing, since the handles belong to no real window.
    script_print = [](HWND, const char *, uint32_t) {};
    script_add_line = [](HWND, const char *, uint32_t) {};
}

// Runs of blanks give no empty words: "a  b " yields "a" and "b". The last step sets at to one
// past the size, which ends the loop.
static std::vector<std::string> fuzz_split(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        if (end > at)
            out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

static void fuzz_window_words(const std::string &line)
{
    std::vector<std::string> words = fuzz_split(line);
    words.insert(words.begin(), "window");
    std::vector<char *> ptrs;
    // The pointers lead into the strings of words, so that vector must not change or go away while
    // they are in use.
    for (auto &w : words)
        ptrs.push_back(&w[0]);
    ptrs.push_back(nullptr);
    WindowWords ww;
    int ok = window_read_command(ptrs.data(), &ww);
    // A refused command may carry only error 0 or 3.
    if (!ok && ww.error != 0 && ww.error != 3)
        abort();
    if (!ok)
        return;
    // Geometry comes in pairs, so the count is 0, 2 or 4.
    if (strlen(ww.name) >= sizeof ww.name || ww.geometry_count % 2 || ww.geometry_count > 4)
        abort();
    const int *stops = ww.stops_follow ? ww.stop_values : ww.request.tabStops;
    // Walks the rising, positive stops, where INT_MAX may repeat, and then wants zeros up to the
    // end. 8, 16, 0 passes; 8, 16, 12 stops at the third and aborts because 12 is not zero.
    int k = 0;
    while (k < 50 && stops[k] > 0 && (k == 0 || stops[k] > stops[k - 1] || stops[k] == INT_MAX))
        k++;
    for (; k < 50; k++)
        if (stops[k] != 0)
            abort();
    if (ww.request.minimised < 0 || ww.request.minimised > 2 || ww.request.barFlags < 0 || ww.request.barFlags > 3 ||
        ww.request.editMode < 0 || ww.request.editMode > 4)
        abort();
}

static void fuzz_collect(const std::string &bytes, const std::string &range_word, const std::string &section)
{
    FILE *f = fmemopen((void *)bytes.data(), bytes.size(), "rb");
    if (!f)
        return;
    LineRange range{};
    wincmd_read_range(range_word.c_str(), &range);
    std::vector<std::string> lines;
    loadbuf_collect(f, section.c_str(), range, lines);
    fclose(f);
    // The explicit length 3 keeps the NUL in the set of forbidden characters.
    for (const auto &l : lines)
        if (l.size() > (size_t)TEXTLINE_MAX || l.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            abort();
    // Mode 2 includes both ends, so 3 to 7 may give at most 5 lines.
    if (range.mode == 2 && range.last >= range.first && range.first > 0 &&
        lines.size() > (size_t)range.last - (size_t)range.first + 1)
        abort();
    // In mode 1 first is a count, the most lines that may come back.
    if (range.mode == 1 && range.first >= 0 && lines.size() > (size_t)range.first)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_setup();
    FuzzedDataProvider in(data, size);
    std::string window_line = fuzz_text(in, 300);
    std::string range_word = fuzz_text(in, 20);
    std::string section = fuzz_text(in, 20);
    std::string switches = fuzz_text(in, 12);
    std::string file = in.ConsumeRemainingBytesAsString();
    // Names reach no other folder.
    for (char c : window_line + range_word + section + switches)
        if (strchr("/\\:$%|{}()", c) || (unsigned char)c < 32)
            return 0;
    // Evaluating file lines would run any identifier the file names.
    switches.erase(std::remove(switches.begin(), switches.end(), 'e'), switches.end());
    fuzz_window_words(window_line);
    fuzz_collect(file, range_word, section);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(fuzz_dir / "src.txt", std::ios::binary) << file;
    // The section follows a final t: range "1-5", switches "p" and section "top" give "loadbuf 1-5
    // -pttop @w src.txt".
    std::string line = "loadbuf " + range_word + " -" + switches + (section.empty() ? "" : "t" + section) + " @w src.txt";
    fuzz_on_program_stack([&] {
        script_run_command(fuzz_status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, &fuzz_conn);
    });
    // Checked before the line list is walked, as the record must still exist for that.
    if (!win_is_live_record(fuzz_target))
        abort();
    int pieces = 0;
    for (TextLine *p = fuzz_target->lines; p; p = p->next) {
        if (strlen(p->text) > (size_t)TEXTLINE_MAX)
            abort();
        pieces++;
    }
    if (pieces != fuzz_target->lineCount)
        abort();
    // The windows outlive this run, so lines left here would pile up and mix into the next input's
    // result.
    win_free_text(fuzz_target);
    win_free_text(fuzz_status);
    return 0;
}
