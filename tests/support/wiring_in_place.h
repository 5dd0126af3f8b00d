// The program's answers to core's hooks (shell/wiring.cpp) for a test's life, and the hooks
// put back as they were afterwards: for tests of core code whose effect shows only in what
// the program does with it.
#pragma once

#include "core/hooks.h"
#include "shell/wiring.h"

struct WiringInPlace {
    CoreHooks saved = core_hooks;
    WiringInPlace() { wiring_install(); }
    ~WiringInPlace() { core_hooks = saved; }
    WiringInPlace(const WiringInPlace &) = delete;
    WiringInPlace &operator=(const WiringInPlace &) = delete;
};
