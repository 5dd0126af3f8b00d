/*
 * Checks how the stored lock values become the flags, channel list and password state in memory,
 * and how they are written back. Most tests prime the store through LockStore, call lock_load and
 * then look at the globals, while DialogRuns stands in for the password dialog, supplying its
 * answer and counting how often it was opened. The record parser and the channel test are also
 * called directly, and the last test reads the loaded state through the $lock identifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ids.h"
#include "dialogs/lock.h"
#include "eval_fixture.h"
#include "lock_fixture.h"
#include "support/dialog_runs.h"

namespace {

std::vector<std::string> names(const TextLine *l)
{
    std::vector<std::string> out;
    for (; l; l = l->next)
        out.push_back(l->text);
    return out;
}

TEST(Lock, LoadingAndTheChannelTest)
{
    // The number after the comma gives the flags, and some bits are translated: 65 is 64 + 1 and
    // loads as 0x1e01, so 64 turns into 0x1e00, while 192 is 128 + 64 and loads as 0x1e00, so 128
    // leaves nothing behind. Flag 2 switches the channel list on. Each comma-separated part of the
    // list gives its first word and empty parts are dropped, so "  #a, #b c,,#d" becomes #a, #b
    // and #d.
    struct Case {
        const char *options, *channels;
        int flags;
        std::vector<std::string> allowed_list;
        std::vector<const char *> allowed, refused;
    } cases[] = {
        {"0,2", "#ok", 2, {"#ok"}, {"#ok", "#OK", "  JOIN #ok,#OK key", "join #ok, #ok"}, {"join #ok,#no", "", "#no"}},
        {"0,65", "", 0x1e01, {}, {}, {}},
        {"0,192", "", 0x1e00, {}, {}, {}},
        {"abc", "#x", 0, {"#x"}, {"#anything", "", "JOIN #a,#b"}, {}},   // no comma: open
        {"5,", "", 0, {}, {"#anything"}, {}},                              // nothing after it
        {"0,2", "", 2, {}, {}, {"#ok", "JOIN #a"}},                        // empty list: nothing
        {"0,3", "  #a, #b c,,#d", 3, {"#a", "#b", "#d"}, {"#b", "#A,#d"}, {"#c", "#b,#c"}},
    };
    for (const Case &c : cases) {
        // A new store for each case clears the channels and flags that the case before it loaded.
        LockStore store;
        DialogRuns runs;
        store.prime(c.options, c.channels);
        ASSERT_EQ(1, lock_load()) << c.options;
        EXPECT_TRUE(runs.runs.empty()) << c.options;  // no password: no prompt, flag 1 or not
        EXPECT_EQ(c.flags, lock_flags) << c.options;
        EXPECT_EQ(c.allowed_list, names(lock_channels)) << c.options;
        // A text may be a bare list or a JOIN command with a key; each channel in it must be on
        // the list, compared without regard to case.
        for (const char *a : c.allowed)
            EXPECT_EQ(1, lock_channel_allowed(a, 0, nullptr)) << c.options << " " << a;
        for (const char *r : c.refused)
            EXPECT_EQ(0, lock_channel_allowed(r, 0, nullptr)) << c.options << " " << r;
    }
}

TEST(Lock, TheFirstRefusedChannelIsNamed)
{
    TextLine *allowed = lock_parse_channels("#a,#b");
    char refused[BUF_NAME];
    // Both #zz and #q are missing from the list; the buffer gets the one that comes first in the
    // command.
    EXPECT_EQ(0, lock_channel_test("JOIN #a,#zz,#q key", allowed, refused));
    EXPECT_STREQ("#zz", refused);
    EXPECT_EQ(0, lock_channel_test(nullptr, allowed, refused));
    // A trailing line end does not count as part of the channel name.
    EXPECT_EQ(1, lock_channel_test("#a\r\n", allowed, refused));
    // The parsed list belongs to the caller.
    list_free(&allowed);
}

TEST(Lock, SavingKeepsTheFormAndNoHashOnceARecordExists)
{
    LockStore store;
    DialogRuns runs;
    store.prime("0,2", "#a, #b");
    ASSERT_EQ(1, lock_load());
    // Set by hand, since the stored "0,2" carries no hash. Saving writes the hash before the comma
    // and the flags after it.
    lock_old_hash = 7370496;
    ASSERT_EQ(1, lock_save());
    EXPECT_EQ("7370496,2", LockStore::get("LockOptions"));
    EXPECT_EQ("#a,#b", LockStore::get("Channels"));
    buf_copy(lock_password_record, LOCK_RECORD_SIZE,
             "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
             "69ebe085b7b1cc2dc10399570936a6f9b825889902f62730b9759c08a6718f8d");
    ASSERT_EQ(1, lock_save());
    // With a record in memory the hash is written as 0, although lock_old_hash still holds its
    // value.
    EXPECT_EQ("0,2", LockStore::get("LockOptions"));
    EXPECT_EQ(lock_password_record, LockStore::get("LockPassword"));
}

TEST(Lock, APasswordAtStartUpIsAskedFor)
{
    const char *record = "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
                         "69ebe085b7b1cc2dc10399570936a6f9b825889902f62730b9759c08a6718f8d";
    // Flag 1 asks at start-up, but only when there is a password to check: a record that parses,
    // or a hash other than 0 before the comma. Without one, loading succeeds and no dialog opens.
    struct Case {
        const char *options;
        const char *record;
        INT_PTR answer;
        int loaded;
        size_t asked;
    } cases[] = {
        {"0,1", record, 0, 0, 1},        // cancelled or three wrong passwords: start-up fails
        {"0,1", record, 1, 1, 1},
        {"0,2", record, 0, 1, 0},        // not asked for at start-up
        {"7370496,1", nullptr, 0, 0, 1}, // the old form is asked for too
        {"0,1", "pbkdf2-sha256$x", 0, 1, 0},  // a damaged record is no password
    };
    for (const Case &c : cases) {
        LockStore store;
        DialogRuns runs;
        // The answer has to be in place before lock_load, which opens the dialog during the call.
        runs.answer = c.answer;
        store.prime(c.options, "", c.record);
        EXPECT_EQ(c.loaded, lock_load()) << c.options;
        EXPECT_EQ(c.asked, runs.runs.size()) << c.options;
    }
}

TEST(LockRecord, MalformedRecordsAreRefused)
{
    uint32_t n;
    uint8_t salt[16], key[32];
    const std::string salt_hex = "000102030405060708090a0b0c0d0e0f";
    const std::string key_hex = "69ebe085b7b1cc2dc10399570936a6f9b825889902f62730b9759c08a6718f8d";
    ASSERT_EQ(1, lock_record_parse(("pbkdf2-sha256$1000$" + salt_hex + "$" + key_hex).c_str(), &n, salt, key));
    EXPECT_EQ(1000u, n);
    // The last bytes show that the hex digits are paired in order to the very end: "0f" closes the
    // salt and "8d" the key.
    EXPECT_EQ(0x0f, salt[15]);
    EXPECT_EQ(0x8d, key[31]);
    // Each entry breaks one rule: the scheme name, an iteration count that is zero, too large,
    // empty or not a number, a salt of exactly 32 digits, a key of exactly 64, hex digits
    // throughout, and the separators between the parts.
    const std::string bad[] = {
        "",
        "pbkdf2-sha1$1000$" + salt_hex + "$" + key_hex,
        "pbkdf2-sha256$0$" + salt_hex + "$" + key_hex,
        "pbkdf2-sha256$100000001$" + salt_hex + "$" + key_hex,
        "pbkdf2-sha256$$" + salt_hex + "$" + key_hex,
        "pbkdf2-sha256$10x$" + salt_hex + "$" + key_hex,
        "pbkdf2-sha256$1000$" + salt_hex.substr(2) + "$" + key_hex,
        "pbkdf2-sha256$1000$" + salt_hex + "$" + key_hex + "00",
        "pbkdf2-sha256$1000$" + salt_hex + "$" + key_hex.substr(0, 63) + "g",
        "pbkdf2-sha256$1000$" + salt_hex + key_hex,
        "pbkdf2-sha256$99999999999999999999$" + salt_hex + "$" + key_hex,
    };
    for (const std::string &b : bad)
        EXPECT_EQ(0, lock_record_parse(b.c_str(), &n, salt, key)) << b;
    EXPECT_EQ(0, lock_verify_password("pw", "not a record"));
    // A hash of 0 stands for no hash, so it is not compared with the password.
    EXPECT_EQ(0, lock_password_matches("pw", "", 0));  // no password at all matches nothing
    EXPECT_EQ(7370496u, text_hash_bits("pw", 32));
    EXPECT_EQ(1, lock_password_matches("pw", "", 7370496));
    EXPECT_EQ(0, lock_password_matches("pW", "", 7370496));
}

}  // namespace

namespace {

TEST(LockIdentifier, SwitchesAndChannels)
{
    LockStore store;
    DialogRuns runs;
    // 2084 is 2048 + 32 + 4. Flag 2 is not among these bits, which is why $lock(channels) gives
    // $false, yet $lock(#c) is still answered from the list.
    store.prime("0,2084", "#a,#B");  // send, chat and query, dll
    ASSERT_EQ(1, lock_load());
    EvalWorld world;
    // $lock(0) gives the number of channels and $lock(2) the second one as it was written, while
    // looking a channel up by name ignores case. A position past the end gives an empty text.
    struct Case {
        const char *text, *want;
    } cases[] = {
        {"$lock(send)", "$true"},   {"$lock(get)", "$false"},  {"$lock(chat)", "$true"},
        {"$lock(query)", "$true"},  {"$lock(dll)", "$true"},   {"$lock(channels)", "$false"},
        {"$lock(0)", "2"},          {"$lock(2)", "#B"},        {"$lock(3)", ""},
        {"$lock(#b)", "$true"},     {"$lock(#c)", "$false"},   {"$lock(foo)", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, world.eval(c.text)) << c.text;
}

}  // namespace
