// The start-up wiring fills every registry slot the lower folders are reached through, and an
// empty one is named.
#include <gtest/gtest.h>

#include "core/encoding.h"
#include "core/hooks.h"
#include "core/ids.h"
#include "core/msgroute.h"
#include "core/process.h"
#include "core/seam.h"
#include "core/sort.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "display/background.h"
#include "display/colour.h"
#include "events/scriptwatch.h"
#include "events/services.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/vstore.h"
#include "net/dccxfer.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "app/frame.h"
#include "app/wiring.h"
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

// Every private message the frame answers has the handler of the part that owns it.
TEST(WiringMessages, RoutesEveryFrameMessage)
{
    wiring_install();
    const UINT routed[] = {
        0x8009, 0x800B, 0x800C, 0x800D, 0x800E, 0x800F, 0x8010, 0x8011, 0x8012, 0x8014, 0x8015, 0x8016,
        0x801C, 0x801D, 0x801E, 0x801F, 0x8022, 0x8023, 0x8024, 0x8029, 0x802A, 0x802B, 0x802C, 0x802D,
        0x802E, 0x802F, 0x8030, 0x8031, 0x8032, 0x8033, 0x8034, 0x8035, 0x8037, 0x8038, 0x8039, 0x803A,
        0x803C, 0x803D, 0x803E, 0x803F, 0x8041, 0x8042, 0x8043, 0x8047, 0x8048, 0x804B, 0x804C, 0x804D,
        0x804F, 0x8051, 0x8053, 0x8054, 0x8056, 0x8057, 0x805A, 0x805B, 0x805E, 0x805F, 0x8060, 0x8061,
        0x8065, 0x8067, 0x8068,
    };
    for (UINT message : routed)
        EXPECT_NE(msgroute_find(message), nullptr) << std::hex << message;
    EXPECT_EQ(msgroute_count(), (int)(sizeof routed / sizeof routed[0]));
    // An id nobody registered goes to the frame's default procedure.
    LRESULT result = -1;
    EXPECT_EQ(frame_on_private(0x8013, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);
}

TEST(WiringMessages, AnEmptyTableAndARefusedIdAreNamed)
{
    wiring_install();
    msgroute_clear();
    EXPECT_STREQ(wiring_first_empty(), "the frame's message table");
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);

    // A second owner claims the server link's socket notices first: the link's own
    // registration is refused and named.
    MsgRouteHandler link = msgroute_find(0x800E);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(msgroute_unregister(0x800E), 1);
    ASSERT_EQ(msgroute_register(0x800E, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }), 1);
    wiring_install();
    EXPECT_STREQ(wiring_first_empty(), "the handler of frame message 0x800E");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "the handler of frame message 0x800E left empty");
#endif
    msgroute_unregister(0x800E);
    wiring_install();
    EXPECT_EQ(msgroute_find(0x800E), link);
    EXPECT_EQ(wiring_first_empty(), nullptr);
}

namespace {

// The first slot of a record of function pointers that holds none, -1 when all do.
template <typename Seam>
int first_empty_slot(const Seam *record)
{
    void *const *slots = (void *const *)record;
    for (size_t i = 0; i < sizeof(Seam) / sizeof(void *); i++)
        if (!slots[i])
            return (int)i;
    return -1;
}

// A seam whose system record the wiring installs: its name, how a test empties its slot, the
// first empty function slot of the installed record (-1 when whole), and whether it is whole.
struct SeamCase {
    const char *name;
    void (*empty)();
    int (*first_empty)();
    bool whole = true;
};

#ifdef _WIN32
constexpr bool irc_record_whole = true;
#else
// The build host has no list boxes for the engine to fill.
constexpr bool irc_record_whole = false;
#endif

template <typename Seam>
int in_force_first_empty()
{
    return seam_installed<Seam>() ? first_empty_slot(seam_installed<Seam>()) : -2;
}

const SeamCase seam_cases[] = {
    {"the DCC transfers' files record", [] { seam_install<DccFileSeam>(nullptr); }, in_force_first_empty<DccFileSeam>},
    {"the IRC engine's system record", [] { seam_install<IrcSeam>(nullptr); }, in_force_first_empty<IrcSeam>,
     irc_record_whole},
#ifdef _WIN32
    {"the background pictures' system record", [] { seam_install<BackgroundSeam>(nullptr); },
     in_force_first_empty<BackgroundSeam>},
    {"the colours' system record", [] { seam_install<ColourSeam>(nullptr); }, in_force_first_empty<ColourSeam>},
    {"the script watcher's system record", [] { seam_install<ScriptWatchSeam>(nullptr); },
     in_force_first_empty<ScriptWatchSeam>},
    {"the value store mover's system record", [] { seam_install<VstoreSeam>(nullptr); },
     in_force_first_empty<VstoreSeam>},
#endif
};

}  // namespace

// Each record is installed whole: no slot that would fail only when first used.
TEST(WiringSeams, InstallsEachRecordWhole)
{
    wiring_install();
    for (const SeamCase &c : seam_cases) {
        EXPECT_NE(c.first_empty(), -2) << c.name;
        if (c.whole) {
            EXPECT_EQ(c.first_empty(), -1) << c.name;
        }
    }
    EXPECT_EQ(irc_system_seam(), seam_installed<IrcSeam>());
}

TEST(WiringSeams, ARecordNotInstalledIsNamed)
{
    for (const SeamCase &c : seam_cases) {
        SCOPED_TRACE(c.name);
        wiring_install();
        c.empty();
        EXPECT_STREQ(wiring_first_empty(), c.name);
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
        EXPECT_DEATH(wiring_check(), std::string(c.name) + " left empty");
#endif
        wiring_install();
        EXPECT_EQ(wiring_first_empty(), nullptr);
    }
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
