// The start-up wiring fills every registry slot the lower folders are reached through, and an
// empty one is named.
#include <gtest/gtest.h>

#include "core/encoding.h"
#include "core/hooks.h"
#include "core/ids.h"
#include "core/process.h"
#include "core/sort.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "shell/wiring.h"
#include "win/hooks.h"
#include "win/window.h"
#include "win/winlookup.h"

TEST(Wiring, FillsEverySlot)
{
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    // Connections with their notify entries, DCC sessions, script sockets, windows, script files.
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    // Connections, /play requests, script timers, deferred socket reads.
    EXPECT_EQ(ids_owner_count(ID_TIMER), 4);
    for (int type : {SORT_SERVERS, SORT_FILTER, SORT_TOKENS, SORT_SCRIPT_FILES, SORT_CHANFOLDER, SORT_ROTATION,
                     SORT_TOKENS_CS})
        EXPECT_NE(sort_compare_of(type), nullptr) << type;
    EXPECT_EQ(sort_first_unfilled(), -1);

    // Filling again changes nothing.
    wiring_install();
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    EXPECT_EQ(ids_owner_count(ID_TIMER), 4);
    EXPECT_EQ(wiring_first_empty(), nullptr);
}

TEST(Wiring, AnEmptySlotIsNamed)
{
    wiring_install();
    ASSERT_EQ(sort_unregister_compare(SORT_CHANFOLDER), 1);
    ASSERT_NE(wiring_first_empty(), nullptr);
    EXPECT_STREQ(wiring_first_empty(), "comparator of sort type 10");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "comparator of sort type 10");
#endif
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);

    for (IdInUseProbe probe : {conn_id_in_use, dcc_id_in_use, ssock_id_in_use, win_id_in_use, scriptfile_id_in_use})
        ASSERT_EQ(ids_unregister_owner(ID_OBJECT, probe), 1);
    EXPECT_STREQ(wiring_first_empty(), "owners of object ids");
    wiring_install();
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    EXPECT_EQ(wiring_first_empty(), nullptr);
}

namespace {

// Core's and the window floor's hooks as they were before the test, put back afterwards.
struct HooksKeptForWiring {
    CoreHooks saved = core_hooks;
    WinHooks saved_win = win_hooks;
    ~HooksKeptForWiring()
    {
        core_hooks = saved;
        win_hooks = saved_win;
    }
};

}  // namespace

TEST(WiringHooks, FillsEveryHookOfCore)
{
    HooksKeptForWiring kept;
    core_hooks = core_hooks_neutral;
    EXPECT_STREQ(wiring_first_empty(), "core_hooks.ini_error");
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    wiring_check();  // returns
}

TEST(WiringHooks, AnEmptyHookIsNamed)
{
    HooksKeptForWiring kept;
    wiring_install();
    core_hooks.is_channel_name = core_hooks_neutral.is_channel_name;
    EXPECT_STREQ(wiring_first_empty(), "core_hooks.is_channel_name");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "core_hooks.is_channel_name left empty");
#endif
}

// The window floor's hooks are filled with core's, and an empty one is named.
TEST(WiringHooks, FillsEveryHookOfTheWindowFloor)
{
    HooksKeptForWiring kept;
    win_hooks = win_hooks_neutral;
    EXPECT_STREQ(wiring_first_empty(), "win_hooks.log_update_files");
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    win_hooks.nicklist_free_all = win_hooks_neutral.nicklist_free_all;
    EXPECT_STREQ(wiring_first_empty(), "win_hooks.nicklist_free_all");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "win_hooks.nicklist_free_all left empty");
#endif
}

// Code-page conversions by window handle find the program's windows once it is wired.
TEST(WiringHooks, InstallsTheEncodingSeam)
{
    HooksKeptForWiring kept;
    encoding_install_seam(nullptr);
    EXPECT_STREQ(wiring_first_empty(), "the encoding seam");
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    EXPECT_EQ(encoding_seam()->find_by_hwnd, &win_find_by_hwnd);
}

// It only fills tables: start-up's step trace and the record of calls stay as they were.
TEST(WiringHooks, RunsNoStepAndNoLoader)
{
    HooksKeptForWiring kept;
    core_hooks = core_hooks_neutral;
    app_steps_clear();
    trace_calls_clear();
    wiring_install();
    EXPECT_TRUE(app_steps().empty());
    EXPECT_TRUE(trace_calls().empty());
}

// The interpreter's command handlers from the folders above it and the services its hooks
// reach are wired too; an empty one is named, and a test's own hook outlives another install.
TEST(WiringScript, AnEmptyCommandOrHookIsNamed)
{
    ScriptHooks saved = script_hooks;
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    EXPECT_EQ(script_hooks.alias_find, &alias_find);

    ASSERT_EQ(script_unregister_command("cmd_sockopen"), 1);
    EXPECT_STREQ(wiring_first_empty(), "command handler cmd_sockopen");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "command handler cmd_sockopen left empty");
#endif
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    EXPECT_EQ(script_find_command_entry("sockopen")->fn, &cmd_sockopen);

    script_hooks.ask = nullptr;
    EXPECT_STREQ(wiring_first_empty(), "script_hooks.ask");
    auto own = [](const char *, char *, ScriptFile *) -> TextLine * { return nullptr; };
    script_hooks.alias_find = own;
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    EXPECT_EQ(script_hooks.ask, &dlg_ask);
    EXPECT_EQ(script_hooks.alias_find, +own);
    script_hooks_reset();
    EXPECT_EQ(script_hooks.alias_find, &alias_find);
    script_hooks = saved;
}
