// A seam's record in force: a test's record first, else the one the wiring installed, else
// the system function's.
#include <gtest/gtest.h>

#include "core/seam.h"

namespace {

struct ProbeSeam {
    int which;
};

const ProbeSeam installed_record = {1};
const ProbeSeam put_record = {2};

const ProbeSeam *probe_system()
{
    return seam_installed<ProbeSeam>();
}

TEST(Seam, ATestsRecordGoesBeforeTheInstalledOne)
{
    EXPECT_EQ(seam_installed<ProbeSeam>(), nullptr);
    seam_install(&installed_record);
    EXPECT_EQ(seam_in_force(probe_system).which, 1);
    seam_put(&put_record);
    EXPECT_EQ(seam_in_force(probe_system).which, 2);
    // Null goes back to the installed record.
    seam_put<ProbeSeam>(nullptr);
    EXPECT_EQ(seam_in_force(probe_system).which, 1);
    seam_put<ProbeSeam>(nullptr);
    seam_install<ProbeSeam>(nullptr);
    EXPECT_EQ(seam_installed<ProbeSeam>(), nullptr);
}

}  // namespace

