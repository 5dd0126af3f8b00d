// Network paths of mapped drives through a fake enumeration: the share's path with the rest
// of the path, a buffer too small for the next entry, and paths that name no such drive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"

namespace {

struct FakeDrive {
    const char *local, *remote;
};

struct NetDriveFake {
    std::vector<FakeDrive> drives;
    unsigned long entry_size = 1000;  // bytes one entry takes in the buffer
    size_t next = 0;
    int opened = 0, closed = 0, open_fails = 0;
    std::vector<unsigned long> sizes;  // buffer sizes the reads were given
};

NetDriveFake &fake_drives()
{
    static NetDriveFake f;
    return f;
}

// The buffer holds the indexes of the entries of the batch.
const FsysNetSeam fake_drive_seam = {
    [](void **handle) {
        NetDriveFake &f = fake_drives();
        if (f.open_fails)
            return 0;
        f.opened++;
        f.next = 0;
        *handle = &f;
        return 1;
    },
    [](void *, unsigned long *count, void *buffer, unsigned long *size) -> unsigned long {
        NetDriveFake &f = fake_drives();
        f.sizes.push_back(*size);
        if (f.next >= f.drives.size())
            return 259;  // no more items
        unsigned long fit = *size / f.entry_size;
        if (!fit) {
            *size = f.entry_size;
            return FSYS_NET_MORE_DATA;
        }
        unsigned long n = 0;
        size_t *slots = static_cast<size_t *>(buffer);
        while (n < fit && n < *count && f.next < f.drives.size())
            slots[n++] = f.next++;
        *count = n;
        return 0;
    },
    [](const void *buffer, unsigned long i, const char **local, const char **remote) {
        const FakeDrive &d = fake_drives().drives[static_cast<const size_t *>(buffer)[i]];
        *local = d.local;
        *remote = d.remote;
    },
    [](void *) { fake_drives().closed++; },
};

struct NetDrive : ::testing::Test {
    void SetUp() override
    {
        fake_drives() = NetDriveFake();
        fake_drives().drives = {{"Y:", "\\\\other\\x"}, {nullptr, "\\\\srv\\nolocal"}, {"Z:", "\\\\srv\\share"}};
        fsys_set_net_seam(&fake_drive_seam);
    }
    void TearDown() override { fsys_set_net_seam(nullptr); }
    std::string unc(const char *path)
    {
        char out[BUF_PATH] = "untouched";
        int r = path_drive_to_unc(out, path);
        return std::to_string(r) + " " + out;
    }
};

TEST_F(NetDrive, ThePathOfTheShareWithTheRestOfThePath)
{
    const struct {
        const char *path, *answer;
    } cases[] = {
        {"Z:\\a\\b", "1 \\\\srv\\share\\a\\b"}, {"Z:", "1 \\\\srv\\share"},     {"Z:a", "1 \\\\srv\\share"},
        {"z:\\x", "1 \\\\srv\\share\\x"},       {"Y:\\", "1 \\\\other\\x\\"}, {"C:\\windows", "0 untouched"},
        {"1:\\x", "0 untouched"},               {"", "0 untouched"},          {"\\\\srv\\share", "0 untouched"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.answer, unc(k.path)) << k.path;
    // Every enumeration opened was closed.
    EXPECT_EQ(fake_drives().opened, fake_drives().closed);
}

TEST_F(NetDrive, ABufferTooSmallGrowsAndTheEntryIsStillFound)
{
    fake_drives().entry_size = 5000;
    EXPECT_EQ("1 \\\\srv\\share\\a", unc("Z:\\a"));
    ASSERT_GE(fake_drives().sizes.size(), 2u);
    EXPECT_EQ(1600u, fake_drives().sizes[0]);
    EXPECT_EQ(5000u, fake_drives().sizes[1]);
    EXPECT_EQ(1, fake_drives().closed);
    fake_drives().open_fails = 1;
    EXPECT_EQ("0 untouched", unc("Z:\\a"));
}

}  // namespace
