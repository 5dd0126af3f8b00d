// The URL catcher and opener on received text: lines of any bytes, caught with every mix of the
// web and mail switches, then opened. A line's caught entries are whole addresses within its
// length, and the shell is only ever handed a text that names one of the table's schemes.
#include "fuzz_util.h"

#include "core/files.h"
#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/print.h"
#include "media/services.h"
#include "media/urls.h"
#include "app/frame.h"

namespace {

intptr_t urls_fuzz_execute(const char *, const char *file, const char *, const char *)
{
    if (!file || !url_shell_safe(file))
        abort();
    return 42;
}
int urls_fuzz_execute_ex(const char *, const char *, const char *, const char *, HANDLE *) { abort(); }
unsigned urls_fuzz_run(const char *) { abort(); }
const ShellSeam urls_fuzz_shell = {urls_fuzz_execute, urls_fuzz_execute_ex, urls_fuzz_run};

void urls_fuzz_post(UINT, WPARAM, LPARAM l) { free((void *)(uintptr_t)l); }
void urls_fuzz_timer(UINT, UINT) {}
void urls_fuzz_kill(UINT) {}
LRESULT urls_fuzz_send(UINT, WPARAM, LPARAM) { return 0; }
void urls_fuzz_nothing() {}
int urls_fuzz_zero() { return 0; }
int urls_fuzz_shown(HWND) { return 1; }
void urls_fuzz_send_window(HWND, UINT, WPARAM, LPARAM) {}
const FrameSeam urls_fuzz_frame = {urls_fuzz_timer, urls_fuzz_kill,   urls_fuzz_post,         urls_fuzz_send,
                                   urls_fuzz_nothing, urls_fuzz_zero, urls_fuzz_shown,        urls_fuzz_send_window,
                                   urls_fuzz_nothing};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        shell_set_seam(&urls_fuzz_shell);
        frame_set_seam(&urls_fuzz_frame);
        ready = true;
    }
    FuzzedDataProvider in(data, size);
    option_set(OPT_URL_CATCHER_ON, in.ConsumeBool());
    option_set(OPT_URL_CATCHER_PRINT, in.ConsumeBool());
    print_opts.message_line = in.ConsumeIntegralInRange<int>(0, 3);
    const int flags = in.ConsumeIntegralInRange<int>(0, 7);
    const int mode = in.ConsumeIntegralInRange<int>(0, 1);
    std::string line = fuzz_text(in, 4150);
    FuzzBuf buf(line, BUF_LINE);
    url_catch_line(buf.data(), flags);
    if (strlen(buf.data()) > line.size())
        abort();
    for (TextLine *e = url_list; e; e = e->next) {
        const char *address = urls_entry_address(e);
        if (!address || strlen(address) > 200)
            abort();
        url_open(address, mode, 0);
    }
    url_open(line.c_str(), mode, 0);
    urls_free();
    return 0;
}
