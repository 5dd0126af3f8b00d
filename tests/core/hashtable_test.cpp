#include "core/hashtable.h"

#include "core/sysutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TableFixture : ::testing::Test {
    HashTable table{};
    void TearDown() override { hash_clear(&table, 1); }
};

TEST(HashInit, BucketCountIsOdd)
{
    const struct { uint32_t requested, count; } cases[] = {{100, 101}, {1, 1}, {0, 1}, {2, 3}, {10000, 10001}};
    for (const auto &c : cases) {
        HashTable t{};
        EXPECT_EQ(hash_init(&t, c.requested), &t);
        EXPECT_EQ(t.count, c.count) << c.requested;
        ASSERT_NE(t.buckets, nullptr);
        for (uint32_t i = 0; i < t.count; i++)
            EXPECT_EQ(t.buckets[i], nullptr);
        hash_clear(&t, 1);
        EXPECT_EQ(t.count, 0u);
        EXPECT_EQ(t.buckets, nullptr);
    }
}

TEST(HashKey, XorThenShiftOverLoweredBytes)
{
    EXPECT_EQ(hash_key(""), 0u);
    EXPECT_EQ(hash_key(nullptr), 0u);
    // h = ((0 ^ 'a') << 1 ^ 'b') << 1
    EXPECT_EQ(hash_key("ab"), (uint32_t)(((('a' << 1) ^ 'b')) << 1));
    EXPECT_EQ(hash_key("AB"), hash_key("ab"));
    EXPECT_EQ(hash_key("aB"), hash_key("Ab"));
    // Bits shifted past the top are lost: 40 bytes leave only the last 32 shifts.
    std::string long_key(40, 'z');
    uint32_t h = 0;
    for (char c : long_key)
        h = (h ^ (unsigned char)c) << 1;
    EXPECT_EQ(hash_key(long_key.c_str()), h);
}

TEST_F(TableFixture, AddFindRemoveWithCaseVariants)
{
    hash_init(&table, 100);
    int one = 1, two = 2;
    EXPECT_EQ(hash_add("aB", &one, 4, &table), &one);
    HashItem *item = nullptr;
    EXPECT_EQ(hash_find("AB", &item, &table), &one);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->key, "aB");  // the first spelling is kept
    EXPECT_EQ(item->tag, 'a');
    EXPECT_EQ(item->length, 4);

    // "Ab" is the same key: its data replaces the old, whose pointer comes back.
    EXPECT_EQ(hash_add("Ab", &two, -1, &table), &one);
    EXPECT_EQ(hash_find("ab", &item, &table), &two);
    EXPECT_EQ(item->length, -1);
    EXPECT_EQ(item->next, nullptr);  // still one item in that bucket

    EXPECT_EQ(hash_remove("AB", &table), &two);
    EXPECT_EQ(hash_remove("ab", &table), nullptr);  // a second removal finds nothing
    EXPECT_EQ(hash_find("ab", &item, &table), nullptr);
    EXPECT_EQ(item, nullptr);
}

TEST_F(TableFixture, NewItemsGoToTheHeadOfTheirBucket)
{
    hash_init(&table, 1);  // one bucket: every key collides
    int a = 0, b = 0, c = 0;
    hash_add("first", &a, 0, &table);
    hash_add("second", &b, 0, &table);
    hash_add("third", &c, 0, &table);
    HashItem *head = table.buckets[0];
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->key, "third");
    EXPECT_STREQ(head->next->key, "second");
    EXPECT_STREQ(head->next->next->key, "first");
    EXPECT_EQ(head->next->next->next, nullptr);
    // Removing from the middle keeps the chain whole.
    EXPECT_EQ(hash_remove("SECOND", &table), &b);
    EXPECT_STREQ(table.buckets[0]->next->key, "first");
    EXPECT_EQ(hash_find("First", nullptr, &table), &a);
}

TEST_F(TableFixture, ItemSitsInTheBucketOfItsHash)
{
    hash_init(&table, 7);
    int d = 0;
    const char *keys[] = {"alpha", "Beta", "#chan", "nick!user@host", "x"};
    for (const char *k : keys)
        hash_add(k, &d, 0, &table);
    for (const char *k : keys) {
        uint32_t bucket = hash_key(k) % table.count;
        bool found = false;
        for (HashItem *i = table.buckets[bucket]; i; i = i->next)
            found |= strcmp(i->key, k) == 0;
        EXPECT_TRUE(found) << k;
    }
}

TEST_F(TableFixture, ManyCollisionsKeepEveryKeyApart)
{
    // Three buckets for 3000 keys: long chains in every bucket.
    hash_init(&table, 3);
    const int n = 3000;
    std::vector<int> data(n);
    char key[32];
    for (int i = 0; i < n; i++) {
        snprintf(key, sizeof key, "Key%d", i);
        data[i] = i;
        ASSERT_EQ(hash_add(key, &data[i], 4, &table), &data[i]);
    }
    for (int i = 0; i < n; i++) {
        snprintf(key, sizeof key, "kEY%d", i);
        ASSERT_EQ(hash_find(key, nullptr, &table), &data[i]) << key;
    }
    // Remove the even ones; the odd ones stay reachable.
    for (int i = 0; i < n; i += 2) {
        snprintf(key, sizeof key, "KEY%d", i);
        ASSERT_EQ(hash_remove(key, &table), &data[i]);
    }
    for (int i = 0; i < n; i++) {
        snprintf(key, sizeof key, "key%d", i);
        EXPECT_EQ(hash_find(key, nullptr, &table), i % 2 ? &data[i] : nullptr) << key;
    }
}

TEST_F(TableFixture, KeysWithEqualHashesButDifferentTextStayDistinct)
{
    hash_init(&table, 101);
    // A second two-letter key with the same hash as "ab" (not a case variant of it).
    const char *first = "ab";
    char other[3] = {0, 0, 0};
    for (int x = 'a'; x <= 'z' && !other[0]; x++)
        for (int y = 33; y < 127; y++) {
            char k[3] = {(char)x, (char)y, 0};
            if (strcmp(k, "ab") && (y < 'A' || y > 'Z') && hash_key(k) == hash_key(first)) {
                memcpy(other, k, 3);
                break;
            }
        }
    ASSERT_TRUE(other[0]) << "no colliding key found";
    int a = 1, b = 2;
    hash_add(first, &a, 0, &table);
    hash_add(other, &b, 0, &table);
    EXPECT_EQ(hash_find(first, nullptr, &table), &a);
    EXPECT_EQ(hash_find(other, nullptr, &table), &b);
}

TEST_F(TableFixture, NonAsciiLettersShareABucketButAreDifferentKeys)
{
    hash_init(&table, 11);
    // 0xC9 and 0xE9 are E acute in the Western code page: same hash, different keys.
    const char upper[] = "\xC9t\xC9", lower[] = "\xE9t\xE9";
    EXPECT_EQ(hash_key(upper), hash_key(lower));
    int a = 1, b = 2;
    EXPECT_EQ(hash_add(upper, &a, 0, &table), &a);
    EXPECT_EQ(hash_add(lower, &b, 0, &table), &b);  // not a replacement
    EXPECT_EQ(hash_find(upper, nullptr, &table), &a);
    EXPECT_EQ(hash_find(lower, nullptr, &table), &b);
}

TEST_F(TableFixture, ClearWithoutFreeKeepsTheBuckets)
{
    hash_init(&table, 100);
    int d = 0;
    hash_add("one", &d, 0, &table);
    hash_add("two", &d, 0, &table);
    hash_clear(&table, 0);
    EXPECT_EQ(table.count, 101u);
    ASSERT_NE(table.buckets, nullptr);
    for (uint32_t i = 0; i < table.count; i++)
        EXPECT_EQ(table.buckets[i], nullptr);
    EXPECT_EQ(hash_find("one", nullptr, &table), nullptr);
    EXPECT_EQ(hash_add("one", &d, 0, &table), &d);
    EXPECT_EQ(hash_find("ONE", nullptr, &table), &d);
}

TEST(HashFailures, MissingTableOrBucketsAnswersNone)
{
    int d = 0;
    HashTable empty{};  // count 0, no bucket array
    HashItem *item = reinterpret_cast<HashItem *>(&d);
    EXPECT_EQ(hash_add("k", &d, 0, &empty), nullptr);
    EXPECT_EQ(hash_find("k", &item, &empty), nullptr);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(hash_remove("k", &empty), nullptr);
    EXPECT_EQ(hash_add("k", &d, 0, nullptr), nullptr);
    EXPECT_EQ(hash_find("k", nullptr, nullptr), nullptr);
    EXPECT_EQ(hash_remove("k", nullptr), nullptr);
    hash_clear(nullptr, 1);
    hash_clear(&empty, 0);
    EXPECT_EQ(hash_init(nullptr, 5), nullptr);
}

// Allocations that fail from the n-th one on (counting from 1; 0 never fails).
int hash_allocs_left = 0;
void *failing_zeroed(size_t count, size_t size)
{
    return --hash_allocs_left == 0 ? nullptr : calloc(count, size);
}
void *failing_bytes(size_t size)
{
    return --hash_allocs_left == 0 ? nullptr : malloc(size);
}
const HashAllocSeam failing_alloc = {failing_zeroed, failing_bytes};

// Out of memory: a table without buckets answers none; an item or its key copy that cannot
// be made leaves the table as it was (and leaks nothing); an existing key is still replaced,
// since that needs no memory.
TEST_F(TableFixture, AllocationFailuresChangeNothing)
{
    hash_set_alloc_seam(&failing_alloc);
    hash_allocs_left = 1;
    HashTable none{};
    EXPECT_EQ(hash_init(&none, 7), &none);
    EXPECT_EQ(0u, none.count);
    EXPECT_EQ(nullptr, none.buckets);
    int d = 0, e = 0;
    EXPECT_EQ(nullptr, hash_add("k", &d, 0, &none));

    hash_allocs_left = 0;
    hash_init(&table, 7);
    ASSERT_EQ(&d, hash_add("kept", &d, 4, &table));
    const struct {
        const char *what;
        int fail_at;  // 1: the item, 2: its key copy
    } cases[] = {{"item", 1}, {"key copy", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hash_allocs_left = c.fail_at;
        EXPECT_EQ(nullptr, hash_add("new", &e, 1, &table));
        hash_allocs_left = 0;
        EXPECT_EQ(nullptr, hash_find("new", nullptr, &table));
        EXPECT_EQ(&d, hash_find("kept", nullptr, &table));
    }
    hash_allocs_left = 1;
    EXPECT_EQ(&d, hash_add("KEPT", &e, 1, &table));
    hash_allocs_left = 0;
    HashItem *item = nullptr;
    EXPECT_EQ(&e, hash_find("kept", &item, &table));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(1, item->length);
    hash_set_alloc_seam(nullptr);
}

TEST_F(TableFixture, OverlongKeysAreRefusedAndChangeNothing)
{
    hash_init(&table, 5);
    int d = 0;
    std::string longest(HASH_KEY_MAX, 'k'), too_long(HASH_KEY_MAX + 1, 'k');
    EXPECT_EQ(hash_add(too_long.c_str(), &d, 0, &table), nullptr);
    for (uint32_t i = 0; i < table.count; i++)
        EXPECT_EQ(table.buckets[i], nullptr);
    EXPECT_EQ(hash_add(longest.c_str(), &d, 0, &table), &d);
    EXPECT_EQ(hash_find(longest.c_str(), nullptr, &table), &d);
    EXPECT_EQ(hash_find(too_long.c_str(), nullptr, &table), nullptr);
    EXPECT_EQ(hash_add(nullptr, &d, 0, &table), nullptr);
}

TEST_F(TableFixture, EmptyKeyIsAKeyWithTagZero)
{
    hash_init(&table, 5);
    int d = 0;
    EXPECT_EQ(hash_add("", &d, 0, &table), &d);
    HashItem *item = nullptr;
    EXPECT_EQ(hash_find("", &item, &table), &d);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->tag, 0);
    EXPECT_EQ(table.buckets[0], item);
}

// The engine's growing tables: many nick-like keys that differ only in their last digits
// stay findable in any case by the index, which spreads them and stays at most half full; the
// buckets keep their size, and the table shrinks back when cleared.
TEST_F(TableFixture, GrowingTableSpreadsNickLikeKeysAndShrinksWhenCleared)
{
    ASSERT_EQ(&table, hash_init_growing(&table, 99));
    const uint32_t first = table.count;
    EXPECT_EQ(127u, first);
    ASSERT_NE(nullptr, table.index);
    const int keys = 20000;
    std::vector<std::string> names;
    for (int i = 0; i < keys; i++)
        names.push_back("Nick" + std::to_string(i) + "!");
    int data = 0;
    for (const std::string &n : names)
        ASSERT_EQ(&data, hash_add(n.c_str(), &data, 0, &table));
    EXPECT_EQ((uint32_t)keys, table.items);
    EXPECT_EQ(first, table.count);
    ASSERT_NE(nullptr, table.index);
    EXPECT_GE(table.index_mask + 1, 2u * keys);
    uint32_t longest = 0, used = 0;
    for (uint32_t i = 0; i <= table.index_mask; i++) {
        if (!table.index[i].item)
            continue;
        used++;
        longest = std::max(longest, (i - table.index[i].hash) & table.index_mask);
    }
    EXPECT_EQ((uint32_t)keys, used);
    EXPECT_LE(longest, 64u);  // well mixed: no long runs of taken slots
    for (int i = 0; i < keys; i += 7) {
        std::string upper = names[(size_t)i];
        for (char &c : upper)
            c = (char)toupper((unsigned char)c);
        EXPECT_EQ(&data, hash_find(upper.c_str(), nullptr, &table)) << upper;
    }
    EXPECT_EQ(nullptr, hash_find("Nick20000!", nullptr, &table));
    for (int i = 0; i < keys; i += 2)
        EXPECT_EQ(&data, hash_remove(names[(size_t)i].c_str(), &table));
    EXPECT_EQ((uint32_t)keys / 2, table.items);
    EXPECT_EQ(&data, hash_find(names[1].c_str(), nullptr, &table));
    EXPECT_EQ(nullptr, hash_find(names[0].c_str(), nullptr, &table));
    hash_clear(&table, 0);
    EXPECT_EQ(first, table.count);
    EXPECT_EQ(16u, table.index_mask + 1);
    EXPECT_EQ(0u, table.items);
    EXPECT_EQ(&data, hash_add("again", &data, 0, &table));
    EXPECT_EQ(&data, hash_find("AGAIN", nullptr, &table));
}

// A script's table keeps its size however full it gets: its size and order are visible.
TEST_F(TableFixture, FixedTableNeverGrows)
{
    hash_init(&table, 99);
    int data = 0;
    for (int i = 0; i < 2000; i++)
        hash_add(("k" + std::to_string(i)).c_str(), &data, 0, &table);
    EXPECT_EQ(99u, table.count);
    EXPECT_EQ(2000u, table.items);
}

// Allocations of arrays (an index, buckets) fail; single items and key copies do not.
void *arrays_failing_zeroed(size_t count, size_t size)
{
    return count > 1 ? nullptr : calloc(count, size);
}
const HashAllocSeam arrays_failing_alloc = {arrays_failing_zeroed, malloc};

// Without memory for a larger index a growing table fills it, gives it up at its last free
// slot and walks its chains, which grow once there is memory again; it loses no key. Cleared,
// it has an index again.
TEST_F(TableFixture, GrowingWithoutMemoryKeepsEveryKey)
{
    hash_init_growing(&table, 15);
    ASSERT_NE(nullptr, table.index);
    int data = 0;
    hash_set_alloc_seam(&arrays_failing_alloc);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(&data, hash_add(("k" + std::to_string(i)).c_str(), &data, 0, &table)) << i;
    EXPECT_EQ(nullptr, table.index);
    EXPECT_EQ(15u, table.count);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(&data, hash_find(("K" + std::to_string(i)).c_str(), nullptr, &table)) << i;
    EXPECT_EQ(nullptr, hash_find("k40", nullptr, &table));
    EXPECT_EQ(&data, hash_remove("k7", &table));
    EXPECT_EQ(nullptr, hash_find("k7", nullptr, &table));
    hash_set_alloc_seam(nullptr);
    EXPECT_EQ(&data, hash_add("k40", &data, 0, &table));
    EXPECT_EQ(31u, table.count);
    for (int i = 0; i <= 40; i++)
        EXPECT_EQ(i == 7 ? nullptr : &data, hash_find(("k" + std::to_string(i)).c_str(), nullptr, &table)) << i;
    hash_clear(&table, 0);
    EXPECT_EQ(15u, table.count);
    ASSERT_NE(nullptr, table.index);
    EXPECT_EQ(&data, hash_add("k1", &data, 0, &table));
    EXPECT_EQ(&data, hash_find("K1", nullptr, &table));
}

}  // namespace

namespace {

// What a walk of the key's bucket finds: the answer a script's table gave before it had an
// index, and the one its order is still made of.
HashItem *bucket_walk(HashTable &t, const char *key)
{
    for (HashItem *i = t.buckets[hash_key(key) % t.count]; i; i = i->next)
        if (text_equal_nocase(i->key, key))
            return i;
    return nullptr;
}

// Every key of `probes` answers the same by the index as by the bucket walk, and each item
// sits in its bucket.
void expect_index_agrees(HashTable &t, const std::vector<std::string> &probes)
{
    for (const std::string &k : probes) {
        HashItem *by_index = nullptr;
        hash_find(k.c_str(), &by_index, &t);
        ASSERT_EQ(bucket_walk(t, k.c_str()), by_index) << k;
    }
    uint32_t linked = 0;
    for (uint32_t b = 0; b < t.count; b++)
        for (HashItem *i = t.buckets[b]; i; i = i->next, linked++)
            ASSERT_EQ(hash_key(i->key) % t.count, b) << i->key;
    EXPECT_EQ(t.items, linked);
}

}  // namespace

// A script's table answers lookups by its index: after adds, replacements, removals, a clear
// and adds again, the index finds exactly what the bucket walk finds, for keys alike but for
// their digits (few long chains), case variants, non-ASCII letters and absent keys.
TEST_F(TableFixture, IndexAnswersAsTheBucketWalkDoes)
{
    hash_init(&table, 10000);
    std::vector<std::string> keys, probes;
    for (int i = 1; i <= 20000; i++)
        keys.push_back("item" + std::to_string(i));
    keys.insert(keys.end(), {"", "\xC9t\xC9", "\xE9t\xE9", "ab", "Ab2", "#chan", "nick!user@host"});
    for (const std::string &k : keys) {
        probes.push_back(k);
        std::string upper = k;
        for (char &c : upper)
            c = (char)toupper((unsigned char)c);
        probes.push_back(upper);
    }
    probes.insert(probes.end(), {"item0", "item20001", "itemx", "\xC9T\xE9"});
    int data = 0, other = 0;
    const struct {
        const char *step;
        void (*apply)(HashTable &, const std::vector<std::string> &, int *, int *);
    } steps[] = {
        {"adds", [](HashTable &t, const std::vector<std::string> &k, int *d, int *) {
             for (const std::string &key : k)
                 hash_add(key.c_str(), d, 0, &t);
         }},
        {"replacements in another case",
         [](HashTable &t, const std::vector<std::string> &k, int *d, int *o) {
             for (size_t i = 0; i < k.size(); i += 3) {
                 std::string upper = k[i];
                 for (char &c : upper)
                     c = (char)toupper((unsigned char)c);
                 EXPECT_EQ(d, hash_add(upper.c_str(), o, 1, &t));
             }
         }},
        {"removals of every other key",
         [](HashTable &t, const std::vector<std::string> &k, int *, int *) {
             for (size_t i = 0; i < k.size(); i += 2)
                 EXPECT_NE(nullptr, hash_remove(k[i].c_str(), &t)) << k[i];
         }},
        {"adds of the removed keys, without a look first",
         [](HashTable &t, const std::vector<std::string> &k, int *d, int *) {
             for (size_t i = 0; i < k.size(); i += 2)
                 EXPECT_EQ(d, hash_add_absent(k[i].c_str(), d, 0, &t));
         }},
        {"a clear keeping the buckets", [](HashTable &t, const std::vector<std::string> &, int *, int *) {
             hash_clear(&t, 0);
         }},
        {"adds after the clear", [](HashTable &t, const std::vector<std::string> &k, int *d, int *) {
             for (size_t i = 0; i < k.size(); i += 5)
                 hash_add(k[i].c_str(), d, 0, &t);
         }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.apply(table, keys, &data, &other);
        ASSERT_NE(nullptr, table.index);
        expect_index_agrees(table, probes);
    }
}

// An index that cannot grow keeps answering; one that would fill up is given up, and the
// bucket walk answers in its place.
TEST_F(TableFixture, IndexWithoutMemoryStillAnswers)
{
    hash_init(&table, 7);
    int data = 0;
    std::vector<std::string> keys;
    for (int i = 0; i < 40; i++)
        keys.push_back("k" + std::to_string(i));
    for (int i = 0; i < 7; i++)
        hash_add(keys[(size_t)i].c_str(), &data, 0, &table);
    hash_set_alloc_seam(&failing_alloc);
    for (int i = 7; i < 40; i++) {
        hash_allocs_left = 3;  // the item and its key copy, then a larger index fails
        ASSERT_EQ(&data, hash_add(keys[(size_t)i].c_str(), &data, 0, &table)) << i;
    }
    hash_allocs_left = 0;
    hash_set_alloc_seam(nullptr);
    EXPECT_EQ(nullptr, table.index);
    keys.push_back("absent");
    expect_index_agrees(table, keys);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(&data, hash_find(keys[(size_t)i].c_str(), nullptr, &table)) << i;
    EXPECT_EQ(&data, hash_remove("k3", &table));
    EXPECT_EQ(nullptr, hash_find("k3", nullptr, &table));
}
