#include <gtest/gtest.h>

#include "core/hooks.h"
#include "core/process.h"
#include "core/trace.h"
#include "shell/wiring.h"

namespace {

// Core's hooks as they were before the test, put back afterwards.
struct HooksKeptForWiring {
    CoreHooks saved = core_hooks;
    ~HooksKeptForWiring() { core_hooks = saved; }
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
