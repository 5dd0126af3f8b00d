// Every path helper at and past the capacity of its buffers. Inputs and outputs live in
// heap blocks of exactly their documented size, so a write or read past the end shows up
// under the sanitizers of the host build.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/settings_folder.h"
#include "core/text.h"

namespace {

// A path of exactly len characters that starts like an absolute path and ends in tail.
std::string long_path(size_t len, const std::string &tail)
{
    std::string p = "C:\\";
    while (p.size() + tail.size() < len)
        p += (p.size() % 40 == 39) ? '\\' : 'a';
    p += tail;
    return p.substr(p.size() > len ? p.size() - len : 0);
}

// A const input in a block of exactly its own length.
std::unique_ptr<char[]> exact(const std::string &s)
{
    std::unique_ptr<char[]> b(new char[s.size() + 1]);
    std::memcpy(b.get(), s.c_str(), s.size() + 1);
    return b;
}

// An in-place input in a path buffer of exactly BUF_PATH bytes (cut to what it holds).
std::unique_ptr<char[]> path_buffer(const std::string &s)
{
    std::unique_ptr<char[]> b(new char[BUF_PATH]);
    std::memset(b.get(), 0, BUF_PATH);
    std::memcpy(b.get(), s.c_str(), std::min(s.size(), (size_t)BUF_PATH - 1));
    return b;
}

const size_t lengths[] = {BUF_PATH_CAP - 1, BUF_PATH_CAP, BUF_PATH_CAP + 1, BUF_PATH - 2,
                          BUF_PATH - 1,     BUF_PATH,     BUF_PATH + 1,     BUF_PATH + 2,
                          BUF_PATH + 3,     2 * BUF_PATH};
const char *const tails[] = {"x.txt", "\\", ":", ".", "con", "con.log", "a/b/"};

TEST(PathCapacity, ConstPathsAtAndPastTheBuffer)
{
    for (size_t len : lengths) {
        for (const char *tail : tails) {
            std::string p = long_path(len, tail);
            SCOPED_TRACE(std::to_string(len) + " ending " + tail);
            auto in = exact(p);
            auto out = std::unique_ptr<char[]>(new char[BUF_PATH]);
            // Too long to be a real file: never reported as one.
            EXPECT_EQ(file_exists(in.get(), FILE_EXISTS_FILE | FILE_EXISTS_FOLDER), 0);
            file_is_device(in.get());
            EXPECT_EQ(file_delete_via_rename(in.get()), 1);
            uint32_t low = 1, high = 1;
            EXPECT_EQ(file_size64(in.get(), &low, &high), 0);
            EXPECT_EQ(low | high, 0u);
            path_full(in.get(), out.get());
            EXPECT_LE(std::strlen(out.get()), (size_t)BUF_PATH - 1);
            path_full_file(in.get(), out.get());
            EXPECT_LE(std::strlen(out.get()), (size_t)BUF_PATH - 1);
            EXPECT_EQ(path_equal(in.get(), in.get()), 1);
            EXPECT_NE(file_copy(in.get(), "nowhere\\x.txt", 2), 0);
            EXPECT_NE(file_move(in.get(), "nowhere\\x.txt", 1), 0);
            EXPECT_EQ(file_backup(in.get()), 0);
        }
    }
}

TEST(PathCapacity, InPlaceHelpersStayInsideAPathBuffer)
{
    const struct {
        const char *name;
        void (*run)(char *);
    } helpers[] = {
        {"make_absolute", [](char *p) { path_make_absolute(p); }},
        {"make_absolute_exe", [](char *p) { path_make_absolute_exe(p); }},
        {"settings_make_absolute", [](char *p) { settings_make_absolute(p); }},
        {"resolve_folder", [](char *p) { settings_resolve_folder(p); }},
        {"resolve_file", [](char *p) { settings_resolve_file(p, "quib.ini"); }},
        {"make_relative", [](char *p) { path_make_relative(p); }},
        {"sanitize", [](char *p) { path_sanitize_filename(p, nullptr); }},
        {"avoid_device", [](char *p) { file_avoid_device(p); }},
        {"trim_trailing", [](char *p) { path_trim_trailing(p); }},
        {"add_trailing_slash", [](char *p) { path_add_trailing_slash(p); }},
    };
    for (const auto &h : helpers) {
        for (size_t len : lengths) {
            for (const char *tail : tails) {
                SCOPED_TRACE(std::string(h.name) + " " + std::to_string(len) + " ending " + tail);
                auto buf = path_buffer(long_path(len, tail));
                h.run(buf.get());
                EXPECT_LT(strnlen(buf.get(), BUF_PATH), (size_t)BUF_PATH);
            }
        }
    }
}

TEST(PathCapacity, AvoidingADeviceAtThePathCapacity)
{
    auto name = path_buffer(long_path(BUF_PATH_CAP, "\\con"));
    EXPECT_EQ(file_avoid_device(name.get()), 1);
    EXPECT_EQ(std::strlen(name.get()), (size_t)BUF_PATH_CAP + 1);
    EXPECT_STREQ(name.get() + BUF_PATH_CAP - 3, "con_");
}

}  // namespace
