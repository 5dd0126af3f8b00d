// Every test program links the whole program: its tests run with the registries and hooks
// filled as the program fills them at start-up. A test that wants its own puts them in
// place and restores them.
#include <gtest/gtest.h>

#include "app/wiring.h"

namespace {

class WiringEnvironment : public ::testing::Environment {
public:
    void SetUp() override { wiring_install(); }
};

const ::testing::Environment *wiring_env = ::testing::AddGlobalTestEnvironment(new WiringEnvironment);

}  // namespace
