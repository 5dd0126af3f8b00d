// The window floor's hooks: each slot starts neutral and is named until it is filled, and the
// records call the slots in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/hooks.h"
#include "win/window.h"

namespace {

// Every slot back as it was when the test is done.
struct WinHooksKept {
    WinHooks saved = win_hooks;
    ~WinHooksKept() { win_hooks = saved; }
};

std::vector<std::string> hook_calls;

void log_update_fake(Window *, ServerConnection *conn, int reason)
{
    hook_calls.push_back("update " + std::to_string(reason) + (conn ? " conn" : ""));
}
// Re-deriving the files ends logging, as when the log's folder has gone.
void log_update_ends(Window *window, ServerConnection *conn, int reason)
{
    log_update_fake(window, conn, reason);
    window->logOn = 0;
}
void log_close_fake(Window *, int footer) { hook_calls.push_back("close " + std::to_string(footer)); }
void nicklist_fake(Window *) { hook_calls.push_back("nicklist"); }
int codepage_fake(Window *) { return 1252; }
#ifdef _WIN32
HWND window_fake() { return (HWND)(intptr_t)0x40; }
HWND parent_fake(HWND) { return nullptr; }
HWND options_fake() { return nullptr; }
HWND toolbar_fake() { return nullptr; }
void placement_fake() {}
int ask_fake(HWND, const char *, const char *) { return 0; }
int theme_fake(HWND) { return 1; }
#endif

}  // namespace

TEST(WinHooks, SlotsStartNeutralAndAreNamedUntilFilled)
{
    WinHooksKept kept;
    win_hooks = win_hooks_neutral;
    win_hooks.log_update_files(nullptr, nullptr, 5);
    win_hooks.log_close(nullptr, 1);
    win_hooks.nicklist_free_all(nullptr);
    EXPECT_EQ(win_hooks.font_codepage(nullptr), 0);  // the system's code page
#ifdef _WIN32
    EXPECT_EQ(win_hooks.modal_owner(), nullptr);
    EXPECT_EQ(win_hooks.dialog_parent((HWND)(intptr_t)0x10), nullptr);
    EXPECT_EQ(win_hooks.options_dialog(), nullptr);
    EXPECT_EQ(win_hooks.toolbar(), nullptr);
    win_hooks.placement_done();
    EXPECT_EQ(win_hooks.ask_paste(nullptr, "title", "prompt"), 1);  // the paste goes on
    EXPECT_EQ(win_hooks.theme_active(nullptr), 0);
#endif

    // Filled in order, each slot passes the name on to the next; the last leaves none.
    struct Step {
        const char *named;
        void (*fill)();
    } steps[] = {
        {"log_update_files", [] { win_hooks.log_update_files = log_update_fake; }},
        {"log_close", [] { win_hooks.log_close = log_close_fake; }},
        {"nicklist_free_all", [] { win_hooks.nicklist_free_all = nicklist_fake; }},
        {"font_codepage", [] { win_hooks.font_codepage = codepage_fake; }},
#ifdef _WIN32
        {"modal_owner", [] { win_hooks.modal_owner = window_fake; }},
        {"dialog_parent", [] { win_hooks.dialog_parent = parent_fake; }},
        {"options_dialog", [] { win_hooks.options_dialog = options_fake; }},
        {"toolbar", [] { win_hooks.toolbar = toolbar_fake; }},
        {"placement_done", [] { win_hooks.placement_done = placement_fake; }},
        {"ask_paste", [] { win_hooks.ask_paste = ask_fake; }},
        {"theme_active", [] { win_hooks.theme_active = theme_fake; }},
#endif
    };
    for (const Step &step : steps) {
        ASSERT_NE(win_hooks_unfilled(), nullptr) << step.named;
        EXPECT_STREQ(win_hooks_unfilled(), step.named);
        step.fill();
    }
    EXPECT_EQ(win_hooks_unfilled(), nullptr);
    // A slot put back to its neutral answer is named again.
    win_hooks.log_close = win_hooks_neutral.log_close;
    EXPECT_STREQ(win_hooks_unfilled(), "log_close");
}

// Freeing a record reaches the log and the nick list through the slots: the log is closed with
// its closing line only when re-deriving its files left it on.
TEST(WinHooks, FreeingARecordCallsTheSlotsInPlace)
{
    WinHooksKept kept;
    win_hooks.log_close = log_close_fake;
    win_hooks.nicklist_free_all = nicklist_fake;
    struct Case {
        int log_on;
        void (*update)(Window *, ServerConnection *, int);
        std::vector<std::string> calls;
    } cases[] = {
        {0, log_update_fake, {"nicklist"}},
        {1, log_update_fake, {"update 5", "close 1", "nicklist"}},
        {1, log_update_ends, {"update 5", "nicklist"}},
    };
    for (const Case &c : cases) {
        win_hooks.log_update_files = c.update;
        Window *w = win_alloc_record(0);
        ASSERT_NE(w, nullptr);
        w->logOn = c.log_on;
        hook_calls.clear();
        win_free_record(w);
        EXPECT_EQ(hook_calls, c.calls) << c.log_on;
    }
}
