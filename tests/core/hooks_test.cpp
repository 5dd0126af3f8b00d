#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "core/hooks.h"
#include "core/process.h"

namespace {

// Every slot back as it was when the test is done.
struct HooksKept {
    CoreHooks saved = core_hooks;
    ~HooksKept() { core_hooks = saved; }
};

void ini_error_fake(const char *) {}
int write_failed_fake(const char *) { return 1; }
void ask_warning_fake(const char *, const char *) {}
void online_tick_fake(int, ServerConnection *) {}
// Names that begin with '&' are channels, whatever the connection.
int ampersand_channels(const char *name, ServerConnection *) { return name[0] == '&' ? '&' : 0; }
int always_ircx(ServerConnection *) { return 1; }
#ifdef _WIN32
void pretranslate_fake(tagMSG *) {}
void caption_changed_fake() {}
#endif

}  // namespace

TEST(CoreHooks, SlotsStartWithTheirNeutralAnswers)
{
    HooksKept kept;
    core_hooks = core_hooks_neutral;
    EXPECT_EQ(core_hooks.write_failed("quib.ini"), 0);  // nowhere to show it
    EXPECT_EQ(core_hooks.is_channel_name("#quib", nullptr), 0);
    EXPECT_EQ(core_hooks.server_is_ircx(nullptr), 0);
    core_hooks.ini_error("file");
    core_hooks.ask_warning("title", "prompt");
    core_hooks.online_tick(1, nullptr);
    EXPECT_STREQ(core_hooks_unfilled(), "ini_error");
}

TEST(CoreHooks, UnfilledNamesTheFirstSlotStillNeutral)
{
    HooksKept kept;
    core_hooks = core_hooks_neutral;
    core_hooks.ini_error = ini_error_fake;
    EXPECT_STREQ(core_hooks_unfilled(), "write_failed");
    core_hooks.write_failed = write_failed_fake;
    EXPECT_STREQ(core_hooks_unfilled(), "ask_warning");
    core_hooks.ask_warning = ask_warning_fake;
    EXPECT_STREQ(core_hooks_unfilled(), "online_tick");
    core_hooks.online_tick = online_tick_fake;
    EXPECT_STREQ(core_hooks_unfilled(), "is_channel_name");
    core_hooks.is_channel_name = ampersand_channels;
    EXPECT_STREQ(core_hooks_unfilled(), "server_is_ircx");
    core_hooks.server_is_ircx = always_ircx;
#ifdef _WIN32
    EXPECT_STREQ(core_hooks_unfilled(), "pretranslate");
    core_hooks.pretranslate = pretranslate_fake;
    EXPECT_STREQ(core_hooks_unfilled(), "caption_changed");
    core_hooks.caption_changed = caption_changed_fake;
#endif
    EXPECT_EQ(core_hooks_unfilled(), nullptr);
    // A slot put back to its neutral answer is named again.
    core_hooks.write_failed = core_hooks_neutral.write_failed;
    EXPECT_STREQ(core_hooks_unfilled(), "write_failed");
}

// A filled slot is what core's callers reach: the strict file-name rule keeps a channel's
// type character only when the hook knows the name as a channel.
TEST(CoreHooks, CoreCallsTheSlotInPlace)
{
    HooksKept kept;
    char comspec[] = "4DOS.COM";
    char *saved_interpreter = app_command_interpreter;
    app_command_interpreter = comspec;
    char name[BUF_NAME];
    core_hooks.is_channel_name = core_hooks_neutral.is_channel_name;
    buf_copy(name, "&a-b");
    path_sanitize_filename(name, nullptr);
    EXPECT_STREQ(name, "_a_b");
    core_hooks.is_channel_name = ampersand_channels;
    buf_copy(name, "&a-b");
    path_sanitize_filename(name, nullptr);
    EXPECT_STREQ(name, "&a_b");
    app_command_interpreter = saved_interpreter;
}
