// /filter on random switch, range, column, separator and name words over a file, a window
// and the status window: a result of 1, or 0 with an error text, never a crash or a leak;
// names stay inside a folder of the fuzzer's own.
#include "fuzz_util.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

static ServerConnection fuzz_conn;
static Window *fuzz_status, *fuzz_log;
static std::filesystem::path fuzz_dir;

static Window *fuzz_window(const char *name, int kind, int id)
{
    Window *w = win_alloc_record(1);
    w->hwnd = (HWND)(uintptr_t)(0x9000 + id);
    w->kind = kind;
    w->connection = &fuzz_conn;
    buf_copy(w->name, name);
    return w;
}

static void fuzz_setup()
{
    if (fuzz_status)
        return;
    fuzz_dir = std::filesystem::temp_directory_path() / ("quib_filter_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(fuzz_dir);
    buf_copy(settings_folder, (fuzz_dir.string() + "/").c_str());
    std::strcpy(fuzz_conn.nick, "fuzz");
    conn_list = &fuzz_conn;
    fuzz_status = fuzz_window("Status Window", WIN_KIND_STATUS, 1);
    fuzz_conn.status_window = fuzz_status->hwnd;
    fuzz_log = fuzz_window("@log", WIN_KIND_CUSTOM, 2);
    fuzz_window("#chan", WIN_KIND_CHANNEL, 3);
    script_print = [](HWND, const char *, uint32_t) {};
    script_add_line = [](HWND, const char *, uint32_t) {};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_setup();
    FuzzedDataProvider in(data, size);
    std::string words = fuzz_text(in, 400);
    // Names reach no other folder, and nothing is evaluated before the command sees it.
    for (char c : words)
        if (strchr("/\\:$%|{}()", c) || (unsigned char)c < 32)
            return 0;
    std::ofstream(fuzz_dir / "src.txt", std::ios::binary) << "one error\r\nb\r\n\r\n10,x\r\n9,y\r\n"
                                                         << std::string(5000, 'l') << "\r\n";
    list_free(&fuzz_log->lines);
    fuzz_log->lineCount = 0;
    for (const char *l : {"a", "b 2", "", "c,3"})
        linebuf_insert(fuzz_log, l, 0, 1, 0, 0, 0);
    list_free(&fuzz_status->lines);
    fuzz_status->lineCount = 0;
    script_clear_error();
    std::string line = "filter " + words;
    int r = script_run_command(fuzz_status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, &fuzz_conn);
    if (r != 0 && r != 1)
        abort();
    if (strlen(script_error_text) > 4150)
        abort();
    for (TextLine *t = fuzz_log->lines; t; t = t->next)
        if (strlen(t->text) > 4150)
            abort();
    // Only the source file stays between runs.
    for (auto &e : std::filesystem::directory_iterator(fuzz_dir))
        if (e.path().filename() != "src.txt")
            std::filesystem::remove_all(e.path());
    return 0;
}
