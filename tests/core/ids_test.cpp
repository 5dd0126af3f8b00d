/*
 * Tests id allocation, owner registration, text hashing, the choice of a shell verb, file
 * collection and folder creation. The allocation tests share a fixture that resets the allocator's
 * globals and installs probes answering from two sets, so a test decides which ids are in use by
 * filling a set. The owner test works against whatever is already registered and compares with
 * counts taken at its start. The file tests build a real folder tree under the system's temporary
 * directory and turn separators into '/' before comparing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ids.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/temp_name.h"

namespace fs = std::filesystem;

namespace {

// Shared with the probes through globals because the probes are plain functions that receive
// nothing but an id. Allocating an id does not add it here; a test marks ids as used itself.
std::set<int> taken_ids;
std::set<int> taken_timers;
int probe_calls = 0;

int object_probe(int id)
{
    // Only object lookups are counted, which lets a test prove that a search ends after one cycle.
    probe_calls++;
    return taken_ids.count(id) ? 1 : 0;
}

int timer_probe(int id)
{
    return taken_timers.count(id) ? 1 : 0;
}

class IdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        taken_ids.clear();
        taken_timers.clear();
        probe_calls = 0;
        // Both counters outlive a test, so without this reset the expected ids would depend on
        // which test ran before.
        id_last = 0;
        timer_id_next = 0;
        id_set_in_use_probes(object_probe, timer_probe);
    }
    void TearDown() override { id_set_in_use_probes(nullptr, nullptr); }
};

// From 14998 the next id is 14999, then the search wraps to 1, finds 1 and 2 taken and gives 3.
// The following call gives 4 because id_last moved on, not because 3 was marked as taken.
TEST_F(IdsTest, WrapsAfterTheLastIdAndSkipsIdsInUse)
{
    id_last = 14998;
    taken_ids = {1, 2};
    EXPECT_EQ(id_alloc(), 14999);
    EXPECT_EQ(id_alloc(), 3);
    EXPECT_EQ(id_last, 3);
    EXPECT_EQ(id_alloc(), 4);
}

TEST_F(IdsTest, FirstIdIsOne)
{
    EXPECT_EQ(id_alloc(), 1);
    EXPECT_EQ(id_alloc(), 2);
}

TEST_F(IdsTest, GivesZeroAfterOneFullCycleWhenEveryIdIsTaken)
{
    for (int id = ID_FIRST; id <= ID_LAST; id++) taken_ids.insert(id);
    // Starting mid-range makes the search cross the wrap: 501 to 14999, then 1 to 500. As ids
    // start at 1, the number of probes equals ID_LAST.
    id_last = 500;
    EXPECT_EQ(id_alloc(), 0);
    EXPECT_EQ(probe_calls, ID_LAST);  // each id looked at once, then it stops
    // One id freed anywhere is found again.
    taken_ids.erase(499);
    EXPECT_EQ(id_alloc(), 499);
}

TEST_F(IdsTest, TimerIdsStartAt200AndRepeatUntilUsed)
{
    EXPECT_EQ(id_alloc_from_200(), 200);
    EXPECT_EQ(id_alloc_from_200(), 200);  // not put into use yet: the same id
    taken_timers = {200, 201, 203};
    EXPECT_EQ(id_alloc_from_200(), 202);
    // With 202 taken as well, the search must also step over 203, so 204 is next.
    taken_timers.insert(202);
    EXPECT_EQ(id_alloc_from_200(), 204);
}

int owner_holds_nine(int id)
{
    return id == 9 ? 1 : 0;
}

TEST(IdsOwners, RegisteredProbesAreAskedAndUnknownKindsRefused)
{
    // Other owners may already be registered, so later checks compare with these starting values
    // rather than with fixed numbers.
    int objects = ids_owner_count(ID_OBJECT), timers = ids_owner_count(ID_TIMER);
    int object_nine = id_in_use(9), timer_nine = timer_id_in_use(9);
    ASSERT_EQ(ids_register_owner(ID_OBJECT, owner_holds_nine), 1);
    EXPECT_EQ(ids_owner_count(ID_OBJECT), objects + 1);
    EXPECT_EQ(id_in_use(9), 1);
    EXPECT_EQ(ids_register_owner(ID_OBJECT, owner_holds_nine), 1);  // listed once
    EXPECT_EQ(ids_owner_count(ID_OBJECT), objects + 1);
    EXPECT_EQ(ids_owner_count(ID_TIMER), timers);
    EXPECT_EQ(timer_id_in_use(9), timer_nine);

    ASSERT_EQ(ids_register_owner(ID_TIMER, owner_holds_nine), 1);
    EXPECT_EQ(timer_id_in_use(9), 1);

    EXPECT_EQ(ids_register_owner(2, owner_holds_nine), 0);
    EXPECT_EQ(ids_register_owner(-1, owner_holds_nine), 0);
    EXPECT_EQ(ids_register_owner(ID_OBJECT, nullptr), 0);
    EXPECT_EQ(ids_owner_count(2), -1);
    EXPECT_EQ(ids_unregister_owner(2, owner_holds_nine), 0);

    // One removal is enough although the probe was registered twice, since the second registration
    // added no entry; the next removal finds nothing and gives 0.
    EXPECT_EQ(ids_unregister_owner(ID_OBJECT, owner_holds_nine), 1);
    EXPECT_EQ(ids_unregister_owner(ID_OBJECT, owner_holds_nine), 0);
    EXPECT_EQ(ids_unregister_owner(ID_TIMER, owner_holds_nine), 1);
    EXPECT_EQ(ids_owner_count(ID_OBJECT), objects);
    EXPECT_EQ(ids_owner_count(ID_TIMER), timers);
    EXPECT_EQ(id_in_use(9), object_nine);
    EXPECT_EQ(timer_id_in_use(9), timer_nine);
}

TEST(TextHashBits, FoldsToTheRequestedBits)
{
    // For "abc" the 32-bit value is 0x61626300. Asking for 16 bits halves it 16 times, to about
    // 24930.4, which rounds up to 24931.
    struct Case {
        const char *text;
        int bits;
        uint32_t hash;
    } cases[] = {
        {"abc", 32, 1633837824u},  // no halving with 32 bits
        {"abc", 31, 816918912u},
        {"abc", 16, 24931u},       // halving rounds up
        {"abc", 8, 98u},
        {"hello world", 32, 4290291456u},
        {"hello world", 12, 4092u},
        {"", 32, 0u},
        {"", 5, 0u},
        {"\xff", 32, 65280u},      // bytes count as unsigned
    };
    for (const Case &c : cases) EXPECT_EQ(text_hash_bits(c.text, c.bits), c.hash) << c.text << " " << c.bits;
}

TEST(ShellExecuteVerb, RaisesRightsOnlyWhereTheSystemHasThem)
{
    // Only an elevate value of exactly 1 asks for raised rights: 2 gives no verb, just as 0 does.
    struct Case {
        int elevate, is_9x, vista, admin;
        const char *verb;
    } cases[] = {
        {1, 0, 1, 1, "runas"},  // Vista and later: always ask
        {1, 0, 0, 0, "runas"},  // older NT: only when not an administrator
        {1, 0, 0, 1, nullptr},
        {1, 1, 0, 0, nullptr},  // the 95 family has no raised rights
        {0, 0, 1, 0, nullptr},
        {2, 0, 1, 0, nullptr},
    };
    for (const Case &c : cases) {
        const char *verb = shell_execute_verb(c.elevate, c.is_9x, c.vista, c.admin);
        if (c.verb)
            EXPECT_STREQ(verb, c.verb);
        else
            EXPECT_EQ(verb, nullptr);
    }
}

// A temporary folder as the program writes paths: with a trailing separator.
struct IdsTempFolder {
    fs::path root;
    IdsTempFolder()
    {
        root = fs::temp_directory_path() / temp_unique_name("ids");
        fs::create_directories(root);
    }
    ~IdsTempFolder()
    {
        // With an error code, remove_all reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Joining an empty name is what makes the path end in a separator.
    std::string folder() const { return (root / "").string(); }
    void file(const std::string &rel, size_t size = 1)
    {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so the file is closed when this statement ends and is
        // complete before a search looks at it.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    }
};

std::string slashes(std::string s)
{
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

// Copies the texts in list order and leaves the list alone; the caller still has to free it.
std::vector<std::string> ids_texts(TextLine *list)
{
    std::vector<std::string> out;
    for (TextLine *n = list; n; n = n->next) out.push_back(slashes(n->text));
    return out;
}

// Depth counts the starting folder as level 1, so depth 3 reaches sub/deeper. The .hidden folder
// is neither listed nor searched, and b.log fails the pattern.
TEST(FileCollect, ListsFilesAndFoldersToTheGivenDepth)
{
    IdsTempFolder t;
    t.file("a.txt");
    t.file("b.log");
    t.file("sub/c.txt");
    t.file("sub/deeper/d.txt");
    t.file(".hidden/e.txt");
    char folder[BUF_PATH];
    buf_copy(folder, t.folder().c_str());
    std::string before = folder;
    std::string base = slashes(before);

    TextLine *files = nullptr, *folders = nullptr;
    file_collect_recursive(folder, "*.txt", &files, &folders, 0, 1);
    EXPECT_EQ(ids_texts(files), std::vector<std::string>{"a.txt"});  // bare names at the top
    EXPECT_EQ(ids_texts(folders), std::vector<std::string>{base + "sub"});  // not searched at depth 1
    // The search gets a writable buffer, so its content must be the same again afterwards.
    EXPECT_STREQ(folder, before.c_str());
    list_free(&files);
    list_free(&folders);

    file_collect_recursive(folder, "*.txt", &files, &folders, 0, 3);
    std::vector<std::string> file_texts = ids_texts(files), folder_texts = ids_texts(folders);
    // Sets keep the comparison independent of the order in which the file system lists entries.
    std::set<std::string> got(file_texts.begin(), file_texts.end());
    EXPECT_EQ(got, (std::set<std::string>{"a.txt", base + "sub/c.txt", base + "sub/deeper/d.txt"}));
    std::set<std::string> dirs(folder_texts.begin(), folder_texts.end());
    EXPECT_EQ(dirs, (std::set<std::string>{base + "sub", base + "sub/deeper"}));
    EXPECT_STREQ(folder, before.c_str());
    for (TextLine *n = files; n; n = n->next) EXPECT_TRUE(n->num4 != 0 || n->num5 != 0) << n->text;
    list_free(&files);
    list_free(&folders);

    file_collect_recursive(folder, "*.txt", &files, nullptr, 1, 0);  // depth 0: nothing
    EXPECT_EQ(files, nullptr);
}

TEST(DirCreate, CreatesOnceAndAcceptsAnExistingFolder)
{
    IdsTempFolder t;
    // Reuses the folder's own last character, so the new path ends in the platform's separator.
    std::string target = t.folder() + "new" + std::string(1, t.folder().back());
    EXPECT_EQ(dir_create(target.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(t.root / "new"));
    EXPECT_EQ(dir_create(target.c_str()), 1);
    EXPECT_EQ(dir_create(""), 0);
    // Only the last level of a path is created: with "missing" absent, the call fails.
    EXPECT_EQ(dir_create((t.folder() + "missing/x/y").c_str()), 0);
}

}  // namespace
