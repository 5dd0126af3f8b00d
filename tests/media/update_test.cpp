// Reading the update check's answer: attributes, versions, and when the next check is due.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../core/ini_temp.h"
#include "core/base64.h"
#include "core/digest.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "media/download.h"
#include "app/frame.h"
#include "media/update.h"

namespace {

std::string attr(const char *answer, const char *name, size_t size = 64)
{
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%s", answer);
    update_normalise(text);
    char out[BUF_LINE] = "junk";
    int found = update_attr(text, name, out, size);
    return found ? out : (out[0] ? "(not emptied)" : "-");
}

TEST(UpdateAnswer, AttributesAfterABlankWithTheirQuotesAndLimits)
{
    const char *answer = " version=99.9 GET=http://127.0.0.1:8000/new.exe\r\ncrc=1a2B\n  news=\"http://x/n a\" "
                         "sig='QUJD+/==' next= empty=\"\" crc=ffff";
    struct {
        const char *name, *value;
    } cases[] = {
        {"version", "99.9"},
        {"get", "http://127.0.0.1:8000/new.exe"},  // names without case
        {"crc", "1a2B"},                           // the first occurrence
        {"news", "http://x/n a"},
        {"sig", "QUJD+/=="},
        {"next", "-"},   // empty: absent
        {"empty", "-"},
        {"missing", "-"},
        {"ver", "-"},    // a name is matched whole up to its '='
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, attr(answer, c.name)) << c.name;
    // At the very start there is no blank before the name.
    EXPECT_EQ("-", attr("version=99.9 get=x", "version"));
    // An unclosed quote runs to the end; a value longer than the buffer is cut.
    EXPECT_EQ("abc def", attr(" a=\"abc def", "a"));
    EXPECT_EQ("abc", attr(" a=abcdefgh", "a", 4));
}

TEST(UpdateAnswer, NormalisingCollapsesBlanksAndLineEnds)
{
    char text[] = "\r\n  a=1 \r\n\r\n b=2   ";
    update_normalise(text);
    EXPECT_STREQ(" a=1 b=2", text);
    char plain[] = "a=1\r\nb=2";
    update_normalise(plain);
    EXPECT_STREQ("a=1 b=2", plain);
    char blank[] = " \r\n ";
    update_normalise(blank);
    EXPECT_STREQ("", blank);
}

TEST(UpdateVersion, MinorsBelowTenCountTenfold)
{
    struct {
        const char *announced, *running;
        int newer;
    } cases[] = {
        {"6.21", "6.3", 0}, {"6.4", "6.35", 1}, {"7.0", "6.99", 1}, {"6.3", "6.3", 0},
        {"6.30", "6.3", 0}, {"99.9", "6.35", 1}, {"6", "0.1", 0},  {"6.", "0.0", 0},
        {"0.1", "6", 1},    {"", "6.35", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.newer, update_version_newer(c.announced, c.running)) << c.announced << " vs " << c.running;
}

TEST(UpdateSchedule, DueTimesAndTheAnswersNextDays)
{
    const int64_t now = 1800000000, day = 86400;
    EXPECT_TRUE(update_check_due(now, now));
    EXPECT_TRUE(update_check_due(now, 0));
    EXPECT_FALSE(update_check_due(now, now + day));
    EXPECT_FALSE(update_check_due(now, now + 30 * day));
    EXPECT_TRUE(update_check_due(now, now + 30 * day + 1));  // a clock set back
    EXPECT_TRUE(update_check_due(now, now + 40 * day));

    EXPECT_EQ(now + 3 * day, update_next_from_days(now, "3"));
    EXPECT_EQ(now + 30 * day, update_next_from_days(now, "30"));
    for (const char *ignored : {"0", "31", "45", "-2", "3x", "", " 3"})
        EXPECT_EQ(-1, update_next_from_days(now, ignored)) << ignored;
}

}  // namespace

namespace {

TEST(UpdateAnswer, TheRunningVersionsFieldsReplaceThePlainAttributes)
{
    struct {
        const char *value;
        uint32_t program;
        const char *version, *get;
        uint32_t crc;
        const char *news;
    } cases[] = {
        {"1234, 6.4 , http://h/q.exe, 1A2b3C4d ,http://h/n", 0x1234, "6.4", "http://h/q.exe", 0x1a2b3c4d, "http://h/n"},
        {"x,6.5", 0, "6.5", "", 0, ""},
        {"x,6.5,g,zz,n", 0, "6.5", "g", 0, "n"},              // not numbers
        {" FFFFFFFF ,6.5,g,ff,n,more", 0xffffffff, "6.5", "g", 0xff, "n"},  // the news ends at the next comma
        {"", 0, "", "", 0, ""},
    };
    for (const auto &c : cases) {
        char version[64] = "old", get[64] = "old", news[64] = "old";
        uint32_t crc = 7, program = 7;
        update_version_fields(c.value, &program, version, get, &crc, news, sizeof version);
        EXPECT_EQ(c.program, program) << c.value;
        EXPECT_STREQ(c.version, version) << c.value;
        EXPECT_STREQ(c.get, get) << c.value;
        EXPECT_EQ(c.crc, crc) << c.value;
        EXPECT_STREQ(c.news, news) << c.value;
    }
    // Bounded by the buffers.
    char version[4], get[4], news[4];
    uint32_t crc, program;
    update_version_fields("x,123456,abcdef,1,uvwxyz", &program, version, get, &crc, news, sizeof version);
    EXPECT_STREQ("123", version);
    EXPECT_STREQ("abc", get);
    EXPECT_STREQ("uvw", news);
}


// ---- The check ----------------------------------------------------------------------------------

// What the check did outside itself, and what its peers answer.
struct CheckWorld {
    static CheckWorld *now_world;
    int64_t clock = 1000000000;
    int random = 0;
    std::string answer;      // the check address's body; "" fails the job
    int hold = 0;            // the job stays running
    std::vector<std::string> asked;
    std::vector<std::string> timers;  // "set 139", "kill 139"
    std::vector<std::string> posted;
    std::string good_signature;       // the one signature the fake verifier accepts
    std::string exe = "/nonexistent/quib.exe";  // the running program file
};
CheckWorld *CheckWorld::now_world;

int fake_start(DownloadJob *job)
{
    CheckWorld &w = *CheckWorld::now_world;
    w.asked.push_back(job->address);
    if (w.hold)
        return 1;
    if (job->to_file) {
        job->state = DOWNLOAD_FAILED;
        return 1;
    }
    if (w.answer.empty()) {
        job->state = DOWNLOAD_FAILED;
        return 1;
    }
    job->memory = strdup(w.answer.c_str());
    job->state = DOWNLOAD_DONE;
    return 1;
}
int fake_verify(const unsigned char *key, const unsigned char *sig, size_t sig_len, const unsigned char *data,
                size_t length)
{
    CheckWorld &w = *CheckWorld::now_world;
    // Valid when the signature is the data's bytes cycled, under the key of all 7s.
    if (sig_len != 64 || key[0] != 7 || w.good_signature.empty())
        return 0;
    std::string want(64, 0);
    for (size_t i = 0; i < 64; i++)
        want[i] = length ? (char)data[i % length] : 0;
    return std::string((const char *)sig, 64) == want ? 1 : 0;
}
int64_t fake_now() { return CheckWorld::now_world->clock; }
int fake_exe_path(char *out)
{
    buf_copy(out, BUF_PATH, CheckWorld::now_world->exe.c_str());
    return 1;
}
int fake_random() { return CheckWorld::now_world->random; }
void fake_set_timer(UINT id, UINT) { CheckWorld::now_world->timers.push_back("set " + std::to_string(id)); }
void fake_kill_timer(UINT id) { CheckWorld::now_world->timers.push_back("kill " + std::to_string(id)); }
void fake_post(UINT message, WPARAM wparam, LPARAM lparam)
{
    CheckWorld::now_world->posted.push_back(std::to_string(message) + " " + std::to_string(wparam) + " " +
                                            std::to_string(lparam));
}

std::string b64(const std::string &bytes)
{
    char out[256];
    base64_encode((const unsigned char *)bytes.data(), (int)bytes.size(), out, sizeof out, -1);
    return out;
}

struct UpdateCheck : ::testing::Test {
    IniTemp t{"upd"};
    CheckWorld world;
    UpdateSeam record = {fake_start, fake_verify, fake_now, fake_random, fake_exe_path};
    FrameSeam frame{};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_version[BUF_NAME];
    void SetUp() override
    {
        CheckWorld::now_world = &world;
        update_set_seam(&record);
        frame.set_timer = fake_set_timer;
        frame.kill_timer = fake_kill_timer;
        frame.post = fake_post;
        frame_set_seam(&frame);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_version, settings_version_text);
        std::string folder = t.root.string() + "/";
        buf_copy(settings_folder, folder.c_str());
        buf_copy(settings_main_file, (folder + "quib.ini").c_str());
        buf_copy(settings_version_text, "6.3");
        update_state.checking = 0;
        update_state.result = 0;
        update_state.verified[0] = 0;
    }
    void TearDown() override
    {
        ini_cache_drop_all();
        update_set_seam(nullptr);
        update_set_trust(nullptr);
        frame_set_seam(nullptr);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_version_text, saved_version);
        update_state.checking = 0;
        update_state.result = 0;
    }
    std::string trusted_key;
    UpdateTrust trust{};
    // The signer and addresses a test puts in place of the program's own.
    void configure(const char *key = nullptr)
    {
        trusted_key = key ? key : b64(std::string(32, 7));
        trust = {trusted_key.c_str(), "http://127.0.0.1:1/one", "http://127.0.0.1:1/two"};
        update_set_trust(&trust);
    }
    std::string setting(const char *key)
    {
        char out[BUF_LINE];
        ini_read("update", key, "-", out, sizeof out, settings_main_file);
        return out;
    }
    // Ticks until the check ends (at most its 60).
    void run_check()
    {
        for (int i = 0; i < 61 && update_state.checking; i++)
            update_check_tick();
    }
};

TEST_F(UpdateCheck, StartsOnlyWhenDueSwitchedOnAndGivenAKeyAndAnAddress)
{
    const int64_t now = 1000000000, day = 86400;
    struct {
        const char *what;
        int configured;
        const char *check;
        int64_t next;
        int forced;
        int asks;
    } cases[] = {
        {"due", 1, "1", now, 0, 1},
        {"not yet", 1, "1", now + 10, 0, 0},
        {"clock set back: more than 30 days ahead", 1, "1", now + 30 * day + 1, 0, 1},
        {"30 days ahead is not due", 1, "1", now + 30 * day, 0, 0},
        {"switched off", 1, "0", now, 0, 0},
        {"forced though off and not due", 1, "0", now + 10, 1, 1},
        {"no key or address", 0, "1", now, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ini_cache_drop_all();
        std::filesystem::remove(t.native("quib.ini"));
        if (c.configured)
            configure();
        else
            update_set_trust(nullptr);
        ini_write("update", "check", c.check, settings_main_file);
        ini_write("update", "next", std::to_string(c.next).c_str(), settings_main_file);
        world.asked.clear();
        world.answer = "";
        update_state.checking = 0;
        update_check_start(c.forced);
        EXPECT_EQ((size_t)c.asks, world.asked.size());
        if (c.asks) {
            EXPECT_EQ(std::to_string(now + day), setting("next"));
            EXPECT_EQ(1, update_state.checking);
        } else {
            EXPECT_EQ(std::to_string(c.next), setting("next"));
        }
    }
    // A forced check without a key starts (the dialog waits for it) but asks nothing, and ends
    // at its first tick as unreachable.
    ini_cache_drop_all();
    std::filesystem::remove(t.native("quib.ini"));
    world.asked.clear();
    update_state.checking = 0;
    update_check_start(1);
    EXPECT_TRUE(world.asked.empty());
    update_check_tick();
    EXPECT_EQ(0, update_state.checking);
    EXPECT_EQ(1, update_state.unreachable);
}

TEST_F(UpdateCheck, ANextCheckPast2038IsKeptWhole)
{
    const int64_t now = 4000000000LL, day = 86400;
    world.clock = now;
    configure();
    world.answer = " version=6.3";
    update_check_start(0);
    EXPECT_EQ(std::to_string(now + day), setting("next"));
    run_check();
    // Read back whole, the next check is a day away, so an hour later nothing is asked.
    world.asked.clear();
    world.clock = now + 3600;
    update_check_start(0);
    EXPECT_TRUE(world.asked.empty());
    EXPECT_EQ(std::to_string(now + day), setting("next"));
}

TEST_F(UpdateCheck, TheFileCrcIsTakenOnlyAsAWholeHexNumber)
{
    // A CRC that is not a whole number holds the download to nothing rather than to a
    // number read from its first digits.
    struct {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"1a2B", 0x1a2b}, {"ffffffff", 0xffffffffu}, {"12zz", 0}, {"zz", 0}, {"\"\"", 0},
        {"-1", 0},        {"+1a", 0},              {"0x1a", 0},  {"1ffffffff", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ini_cache_drop_all();
        std::filesystem::remove(t.native("quib.ini"));
        configure();
        world.answer = std::string(" version=99.9 get=http://h/new.exe crc=") + c.text;
        world.exe = "/nonexistent/quib.exe";
        update_state.checking = 0;
        update_state.result = 0;
        update_state.crc = 12345;
        update_check_start(0);
        run_check();
        EXPECT_EQ(c.crc, update_state.crc);
    }
}

TEST_F(UpdateCheck, TheAnswerDecidesWhetherAnUpdateIsOffered)
{
    const int64_t now = 1000000000, day = 86400;
    const std::string program = "MZ the running program";
    {
        std::ofstream(t.native("quib.exe"), std::ios::binary) << program;
    }
    char whole[16], other[16];
    snprintf(whole, sizeof whole, "%08x", (unsigned)crc32_buffer(program.data(), (int)program.size()));
    snprintf(other, sizeof other, "%08x", (unsigned)crc32_buffer(program.data(), (int)program.size() - 1));
    const std::string plain = " version=6.3 get=http://h/plain.exe";
    struct {
        std::string answer;
        int offered;
        int64_t next;
        std::string exe;  // the running program file, "" for none to be read
        const char *get;  // the address offered
    } cases[] = {
        {"", 0, now + day, "", ""},  // no answer at all
        {" version=99.9 get=http://h/new.exe crc=1a2b news=http://h/n sig=AAAA", 1, now + day, "", "http://h/new.exe"},
        {"version=99.9 get=http://h/new.exe", 0, now + day, "", ""},  // no blank before the first name
        {" version=6.21", 0, now + day, "", ""},                      // 6.3 is 6.30
        {" version=6.4 next=3", 1, now + 3 * day, "", ""},
        {" version=6.31 next=45", 1, now + day, "", ""},             // 45 days is ignored
        // The running version's own attribute replaces the plain ones when the program file
        // is whole, or when there is no CRC to hold it against.
        {" version=99.9 6.3=x,6.3,http://h/same.exe,ff,http://h/m", 0, now + day, "", "http://h/same.exe"},
        {plain + " 6.3=" + whole + ",6.3,http://h/same.exe", 0, now + day, "quib.exe", "http://h/same.exe"},
        // A damaged program file: the plain attributes, offered though not newer.
        {plain + " 6.3=" + other + ",6.3,http://h/same.exe", 1, now + day, "quib.exe", "http://h/plain.exe"},
        // A program file that cannot be read is not taken for a damaged one.
        {plain + " 6.3=" + other + ",6.3,http://h/same.exe", 0, now + day, "missing.exe", "http://h/same.exe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer + " " + c.exe);
        ini_cache_drop_all();
        std::filesystem::remove(t.native("quib.ini"));
        configure();
        world.answer = c.answer;
        world.exe = c.exe.empty() ? "/nonexistent/quib.exe" : t.native(c.exe).string();
        world.timers.clear();
        world.posted.clear();
        update_state.checking = 0;
        update_state.result = 0;
        update_state.dialog_closed = 0;
        update_check_start(0);
        run_check();
        EXPECT_EQ(0, update_state.checking);
        EXPECT_EQ(std::to_string(c.next), setting("next"));
        EXPECT_EQ(c.offered ? 2 : 0, update_state.result);
        EXPECT_EQ(c.answer.empty() ? 1 : 0, update_state.unreachable);
        if (c.get[0]) {
            EXPECT_STREQ(c.get, update_state.get);
        }
        if (!c.offered)
            continue;
        // Offered: the dialog opens once no modal dialog is in the way.
        dlg_modal_depth = 1;
        update_check_tick();
        EXPECT_TRUE(world.posted.empty());
        dlg_modal_depth = 0;
        update_check_tick();
        EXPECT_EQ(std::vector<std::string>{"273 194 1"}, world.posted);
        EXPECT_EQ("kill 139", world.timers.back());
    }
}

TEST_F(UpdateCheck, ASilentCheckIsGivenUpAfterSixtyTicksAndItsJobNeverReused)
{
    configure();
    world.hold = 1;
    update_check_start(0);
    DownloadJob *held = update_state.check;
    ASSERT_EQ(DOWNLOAD_RUNNING, held->state.load());
    for (int i = 0; i < 59; i++)
        update_check_tick();
    EXPECT_EQ(1, update_state.checking);
    update_check_tick();
    EXPECT_EQ(0, update_state.checking);
    EXPECT_EQ("kill 139", world.timers.back());
    // A later check gets a job of its own while the first worker may still write to its job.
    update_check_start(1);
    EXPECT_NE(held, update_state.check);
    EXPECT_EQ(DOWNLOAD_RUNNING, held->state.load());
    held->state = DOWNLOAD_FAILED;  // its worker ends; the test owns it now
    delete held;
    update_state.check->state = DOWNLOAD_FAILED;  // and the second's: the next check frees it
}

TEST_F(UpdateCheck, ASettingsFileChoosesNeitherTheSignerNorTheAddresses)
{
    const std::string path = t.native("updates/new.exe").string();
    std::filesystem::create_directories(t.native("updates"));
    const std::string body = "MZ the new program";
    std::string signature(64, 0);
    for (size_t i = 0; i < 64; i++)
        signature[i] = body[i % body.size()];
    world.good_signature = signature;
    snprintf(update_state.sig, sizeof update_state.sig, "%s", b64(signature).c_str());
    update_state.crc = 0;
    // What a settings file once could name: a signer the fake verifier accepts, and addresses.
    ini_write("update", "key", b64(std::string(32, 7)).c_str(), settings_main_file);
    ini_write("update", "address1", "http://127.0.0.1:1/chosen", settings_main_file);
    ini_write("update", "address2", "http://127.0.0.1:1/chosen", settings_main_file);

    // The program's own (none here): nothing is asked and nothing passes.
    update_set_trust(nullptr);
    update_check_start(1);
    EXPECT_TRUE(world.asked.empty());
    std::ofstream(path, std::ios::binary) << body;
    EXPECT_EQ(0, update_file_passes(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    update_state.checking = 0;

    // Another signer trusted by the program: the file's own signature no longer holds, and
    // the check asks the program's addresses, not the file's.
    configure(b64(std::string(32, 9)).c_str());
    update_check_start(1);
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1:1/one"}, world.asked);
    snprintf(update_state.sig, sizeof update_state.sig, "%s", b64(signature).c_str());
    std::ofstream(path, std::ios::binary) << body;
    EXPECT_EQ(0, update_file_passes(path.c_str()));
    // Under the program's own signer the same file passes.
    configure();
    std::ofstream(path, std::ios::binary) << body;
    EXPECT_EQ(1, update_file_passes(path.c_str()));
}

TEST_F(UpdateCheck, TheProgramDownloadIsLimitedWhileItArrives)
{
    buf_copy(update_state.get, "http://127.0.0.1:1/new.exe");
    ASSERT_EQ(1, update_download_start());
    ASSERT_EQ(std::vector<std::string>{"http://127.0.0.1:1/new.exe"}, world.asked);
    DownloadJob *job = update_state.file;
    EXPECT_EQ(1, job->to_file);
    EXPECT_EQ(1, job->program_update);
    // No larger file could pass its checks afterwards, so none is written.
    EXPECT_EQ((int64_t)256 << 20, job->max_bytes);
    EXPECT_EQ((int64_t)256 << 20, download_limit(job));
    update_state.get[0] = 0;
}

TEST_F(UpdateCheck, OnlyAWholeSignedFileIsKeptAndStarted)
{
    configure();
    std::string body = "MZ the new program";
    std::string signature(64, 0);
    for (size_t i = 0; i < 64; i++)
        signature[i] = body[i % body.size()];
    world.good_signature = "yes";
    std::string path = t.root.string() + "/new.exe";
    struct {
        const char *what;
        std::string sig;
        uint32_t crc;
        std::string on_disk;
        int passes;
    } cases[] = {
        {"signed", b64(signature), 0, body, 1},
        {"signed with its CRC", b64(signature), crc32_buffer(body.data(), (int)body.size()), body, 1},
        {"another CRC", b64(signature), 1234, body, 0},
        {"swapped file", b64(signature), 0, "MZ something else", 0},
        {"no signature", "", 0, body, 0},
        {"not Base64", "!" + b64(signature).substr(1), 0, body, 0},
        {"short signature", b64(signature.substr(0, 63)), 0, body, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.on_disk;
        snprintf(update_state.sig, sizeof update_state.sig, "%s", c.sig.c_str());
        update_state.crc = c.crc;
        EXPECT_EQ(c.passes, update_file_passes(path.c_str()));
        EXPECT_EQ(c.passes == 1, std::filesystem::exists(path));  // a failed file is deleted
    }
    // Without a usable key nothing passes.
    std::ofstream(path, std::ios::binary) << body;
    snprintf(update_state.sig, sizeof update_state.sig, "%s", b64(signature).c_str());
    update_state.crc = 0;
    configure("short");
    EXPECT_EQ(0, update_file_passes(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));

    // The path handed to the start at exit is checked again there.
    configure();
    std::ofstream(path, std::ios::binary) << body;
    snprintf(update_state.verified, sizeof update_state.verified, "%s", path.c_str());
    char out[BUF_PATH];
    ASSERT_EQ(1, update_take_verified_path(out, sizeof out));
    EXPECT_EQ(path, std::string(out));
    std::ofstream(path, std::ios::binary) << "MZ swapped after the check";
    EXPECT_EQ(0, update_take_verified_path(out, sizeof out));
    EXPECT_STREQ("", out);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UpdateBase64, ExactLengthsOnly)
{
    unsigned char out[32];
    std::string key(32, 'k');
    char text[64];
    base64_encode((const unsigned char *)key.data(), 32, text, sizeof text, -1);
    EXPECT_EQ(1, update_base64_exact(text, out, 32));
    EXPECT_EQ(0, memcmp(out, key.data(), 32));
    std::string t(text);
    EXPECT_EQ(0, update_base64_exact((t + "A").c_str(), out, 32));
    EXPECT_EQ(0, update_base64_exact(t.substr(0, t.size() - 1).c_str(), out, 32));
    EXPECT_EQ(0, update_base64_exact((" " + t.substr(1)).c_str(), out, 32));
    EXPECT_EQ(0, update_base64_exact("", out, 32));
    EXPECT_EQ(0, update_base64_exact(nullptr, out, 32));
}

}  // namespace
