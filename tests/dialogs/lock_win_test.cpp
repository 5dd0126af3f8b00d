/*
 * Tests password records with the system's own cryptography and drives the real password dialog.
 * The dialog is modal, so the call that opens it does not return until it closes; a thread timer,
 * whose callback runs inside the dialog's message loop, types the entries and presses OK. The
 * callbacks and the tests share the file-level queues, caption and confirm_shown, which have to be
 * reset before each run. A queue needs as many entries as the dialog takes to close, because
 * nothing else ends it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/resstr.h"
#include "dialogs/lock.h"
#include "lock_fixture.h"

namespace {

const char *kRecord = "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
                      "69ebe085b7b1cc2dc10399570936a6f9b825889902f62730b9759c08a6718f8d";

TEST(LockCng, KnownRecordsAndDerivations)
{
    EXPECT_EQ(1, lock_verify_password("pw", kRecord));
    EXPECT_EQ(0, lock_verify_password("pW", kRecord));
    EXPECT_EQ(0, lock_verify_password("", kRecord));
    std::string changed = kRecord;
    // The last key digit changes from d to e, so a single differing byte at the end must be enough
    // to refuse the password.
    changed[changed.size() - 1] = 'e';
    EXPECT_EQ(0, lock_verify_password("pw", changed.c_str()));
    changed = kRecord;
    // The text up to the second $ takes 19 characters, so index 20 is the second salt digit and
    // the first salt byte changes from 00 to 09.
    changed[20] = '9';  // a salt digit
    EXPECT_EQ(0, lock_verify_password("pw", changed.c_str()));

    uint8_t key[32];
    ASSERT_EQ(1, lock_system_crypto()->derive("password", 8, (const uint8_t *)"salt", 4, 1, key, 32));
    // Room for 64 digits and the terminator; each call writes two digits and a terminator that the
    // next call overwrites.
    char hex[65];
    for (int i = 0; i < 32; ++i)
        snprintf(hex + 2 * i, 3, "%02x", key[i]);
    EXPECT_STREQ("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b", hex);

    char a[LOCK_RECORD_SIZE], b[LOCK_RECORD_SIZE];
    ASSERT_EQ(1, lock_hash_password_with("same", 1000, a));
    ASSERT_EQ(1, lock_hash_password_with("same", 1000, b));
    EXPECT_STRNE(a, b);  // fresh salts
    EXPECT_EQ(1, lock_verify_password("same", a));
    EXPECT_EQ(1, lock_verify_password("same", b));
    ASSERT_EQ(1, lock_hash_password("full", a));
    // The compared prefix is 21 characters long and includes the $ after the count, so 6000000
    // would not pass for 600000.
    EXPECT_EQ(0, strncmp(a, "pbkdf2-sha256$600000$", 21)) << a;
}

// What the user types into the password dialog, one entry per OK, run from a timer inside
// its modal loop.
std::vector<std::string> typing;
std::string caption;
// -1 until the dialog has been looked at, then 0 or 1 for whether a confirmation control was
// visible.
int confirm_shown = -1;

void CALLBACK type_next(HWND, UINT, UINT_PTR, DWORD)
{
    // The timer can fire before the dialog exists or is shown, and such ticks leave the queue
    // alone.
    HWND box = lock_window;
    if (!box || !IsWindowVisible(box))
        return;
    if (confirm_shown < 0) {
        char t[128] = "";
        GetWindowTextA(box, t, sizeof t);
        caption = t;
        confirm_shown = IsWindowVisible(GetDlgItem(box, LOCK_CONFIRM)) || IsWindowVisible(GetDlgItem(box, LOCK_CONFIRM_LABEL));
    }
    if (typing.empty())
        return;
    SetDlgItemTextA(box, LOCK_PASSWORD, typing.front().c_str());
    // The entry is removed before OK is sent, because handling OK may run a message loop in which
    // this timer fires again and would type the same entry twice.
    typing.erase(typing.begin());
    SendMessageA(box, WM_COMMAND, IDOK, 0);
}

int load_typing(std::vector<std::string> entries)
{
    typing = std::move(entries);
    caption.clear();
    confirm_shown = -1;
    // Without a window the system picks the timer's id, so the returned value is the one KillTimer
    // needs.
    UINT_PTR t = SetTimer(nullptr, 0, 40, type_next);
    int r = lock_load();
    KillTimer(nullptr, t);
    return r;
}

TEST(LockDialog, ThreeTriesAtStartUp)
{
    LockStore store;
    store.prime("0,1", "", kRecord);
    EXPECT_EQ(0, load_typing({"a", "b", "c"}));
    EXPECT_EQ(res_string(4651, nullptr), caption);
    EXPECT_EQ(0, confirm_shown);
    // An empty queue shows that the dialog took three entries before it gave up.
    EXPECT_TRUE(typing.empty());
    EXPECT_EQ(nullptr, lock_window);

    EXPECT_EQ(1, load_typing({"x", "y", "pw"}));  // the third try may still be right
    EXPECT_STREQ(kRecord, lock_password_record);
    EXPECT_STREQ(kRecord, lock_options_hash);
}

TEST(LockDialog, TheOldHashIsReplacedByARecordOnTheFirstRightPassword)
{
    LockStore store;
    store.prime("7370496,1", "#a");
    // Three wrong passwords leave the stored hash as it was, so the next load can still be
    // answered with the right one.
    EXPECT_EQ(0, load_typing({"pW", "PW", "p"}));
    EXPECT_EQ("7370496,1", LockStore::get("LockOptions"));
    EXPECT_EQ(1, load_typing({"pw"}));
    EXPECT_EQ("0,1", LockStore::get("LockOptions"));
    std::string record = LockStore::get("LockPassword");
    EXPECT_EQ(1, lock_verify_password("pw", record.c_str())) << record;
    EXPECT_EQ(0u, lock_old_hash);
    EXPECT_EQ("#a", LockStore::get("Channels"));
    // From now on only the record counts.
    EXPECT_EQ(1, load_typing({"pw"}));
}

// The frame's lock command asks for a new password: both fields must match and an empty
// password is refused (it would lock with nothing).
std::vector<std::pair<std::string, std::string>> lock_new_pairs;
void CALLBACK lock_type_pair(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = lock_window;
    if (!box || !IsWindowVisible(box) || lock_new_pairs.empty())
        return;
    if (confirm_shown < 0) {
        char t[128] = "";
        GetWindowTextA(box, t, sizeof t);
        caption = t;
        confirm_shown = IsWindowVisible(GetDlgItem(box, LOCK_CONFIRM)) != 0;
    }
    SetDlgItemTextA(box, LOCK_PASSWORD, lock_new_pairs.front().first.c_str());
    SetDlgItemTextA(box, LOCK_CONFIRM, lock_new_pairs.front().second.c_str());
    lock_new_pairs.erase(lock_new_pairs.begin());
    SendMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST(LockDialog, NewProgramPasswordMustMatchAndNotBeEmpty)
{
    // The dialog has to stay open after the first two pairs; the call returns 1 with the third,
    // and the record is then made from "new".
    lock_new_pairs = {{"", ""}, {"a", "b"}, {"new", "new"}};
    caption.clear();
    confirm_shown = -1;
    UINT_PTR t = SetTimer(nullptr, 0, 40, lock_type_pair);
    char record[LOCK_RECORD_SIZE] = "";
    EXPECT_EQ(1, lock_ask_new_password(nullptr, record));
    KillTimer(nullptr, t);
    EXPECT_TRUE(lock_new_pairs.empty());
    EXPECT_EQ(1, confirm_shown);
    // The program lock's own caption, in the setting mode as when asking.
    EXPECT_EQ(res_string(4651, nullptr), caption);
    EXPECT_EQ(1, lock_verify_password("new", record)) << record;
}

}  // namespace
