// /background, /color, /strip, /timestamp, /titlebar, /setlayer and /log on random words,
// typed into a status window beside a channel and a custom window: a result of 0 or 1 and
// settings that stay within their bounds (strip flags 0-15, palette colours of three bytes,
// formats of 256 and titles of 1,024 characters), never a crash. The windows have no live
// connection, so no log file is ever opened; only a settings file of the target's own changes.
#include "fuzz_util.h"

#include <unistd.h>

#include <filesystem>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "display/colour.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

static ServerConnection fuzz_conn;
static Window *fuzz_status;

static Window *fuzz_window(intptr_t hwnd, int kind, int subtype, const char *name)
{
    Window *w = (Window *)calloc(1, sizeof(Window));
    w->hwnd = (HWND)hwnd;
    w->kind = kind;
    w->subtype = subtype;
    w->logFile = -1;
    std::strcpy(w->name, name);
    w->next = win_list;
    win_list = w;
    return w;
}

static void fuzz_setup()
{
    if (fuzz_status)
        return;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quib_appearance_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "logs");
    buf_copy(settings_folder, (dir.string() + "/").c_str());
    buf_copy(settings_main_file, (dir / "quib.ini").string().c_str());
    buf_copy(settings_dir_logs, (dir.string() + "/logs/").c_str());
    std::strcpy(fuzz_conn.nick, "fuzz");
    std::strcpy(fuzz_conn.chantypes_text, "#&");
    conn_list = &fuzz_conn;
    fuzz_status = fuzz_window(0x101, WIN_KIND_STATUS, 0, "Status Window");
    fuzz_conn.status_window = fuzz_status->hwnd;
    fuzz_window(0x102, WIN_KIND_CHANNEL, 0, "#c");
    fuzz_window(0x103, WIN_KIND_CUSTOM, 0, "@w");
    fuzz_window(0x104, WIN_KIND_CUSTOM, 1, "@l");
    colour_init();
    colour_load_all();
    script_print = [](HWND, const char *, uint32_t) {};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_setup();
    static const char *const names[] = {"background", "color", "colour", "strip",
                                        "timestamp",  "titlebar", "setlayer", "log"};
    FuzzedDataProvider in(data, size);
    const char *name = names[in.ConsumeIntegralInRange<int>(0, 7)];
    std::string words = fuzz_text(in, 4000);
    std::string line = std::string("/") + name + " " + words;
    int r = script_run_command(fuzz_status->hwnd, line.c_str(), nullptr, 0, nullptr, nullptr, &fuzz_conn);
    if (r != 0 && r != 1)
        abort();
    if (option_get(OPT_STRIP_FLAGS) < 0 || option_get(OPT_STRIP_FLAGS) > 15)
        abort();
    for (COLORREF c : colour_palette)
        if (c > 0xFFFFFF)
            abort();
    for (const ColourItem &it : colour_items)
        if (it.current < 0 || it.current > 15)
            abort();
    if (std::strlen(settings_timestamp_format) > 256 || std::strlen(settings_logstamp_format) > 256 ||
        std::strlen(settings_app_title) > 1024)
        abort();
    script_clear_error();
    // The keys of windows that are not open would pile up run after run.
    for (const char *section : {"background", "logging", "timestamp"})
        ini_write(section, nullptr, nullptr, settings_main_file);
    return 0;
}
