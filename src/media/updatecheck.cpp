// The update check: once a day at most it asks our own address for a newer version, and the
// program file it offers is started only when it carries a valid signature under the key the
// program knows. The answer and the file both come over plain HTTP, so nothing in them is
// trusted until that signature holds; the CRC only tells a broken download early.
#include "media/update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base64.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/seam.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "media/download.h"
#include "net/services.h"
#include "app/frame.h"

// The program's own key and addresses: none, so a plain build never checks or installs.
const char *const update_builtin_key = "";
const char *const update_builtin_address1 = "";
const char *const update_builtin_address2 = "";

UpdateState update_state;

namespace {

int64_t upd_system_now() { return (int64_t)time(nullptr); }
int upd_system_random() { return rand() % 1000; }

const UpdateSeam upd_system_record = {http_download_start, tls_ed25519_verify, upd_system_now, upd_system_random,
                                      nullptr};
const UpdateSeam *upd_system_seam() { return &upd_system_record; }
const UpdateSeam &upd_seam() { return seam_in_force(upd_system_seam); }

const UpdateTrust upd_builtin_record = {update_builtin_key, update_builtin_address1, update_builtin_address2};
const UpdateTrust *upd_builtin_trust() { return &upd_builtin_record; }
const UpdateTrust &upd_trust() { return seam_in_force(upd_builtin_trust); }

constexpr int UPDATE_GIVE_UP_TICKS = 60;
constexpr int64_t UPDATE_DAY = 86400;
// Larger than any program file we ship; a bigger one is not read into memory to be checked.
constexpr long UPDATE_FILE_MAX = 256L << 20;

void upd_read_setting(const char *key, const char *builtin, char *out, int size)
{
    ini_read("update", key, builtin, out, size, settings_main_file);
}

void upd_write_time(const char *key, int64_t value)
{
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)value);
    ini_write("update", key, text, settings_main_file);
}

// The signer is the program's: a settings file names no key, so whoever can write one cannot
// choose who is trusted to sign what the program starts.
int upd_read_key(unsigned char key[32])
{
    const char *text = upd_trust().key;
    return text && update_base64_exact(text, key, 32);
}

// A job the worker may still write to is never reused or freed (a check given up keeps its
// worker); a fresh one takes its place.
DownloadJob *upd_fresh_job(DownloadJob *old)
{
    if (old) {
        if (old->state.load() == DOWNLOAD_RUNNING || old->state.load() == DOWNLOAD_CANCEL)
            return new DownloadJob{};
        free(old->memory);
        delete old;
    }
    return new DownloadJob{};
}

void upd_end_check()
{
    UpdateState &s = update_state;
    s.ticks = 0;
    s.progress = 0;
    s.checking = 0;
    frame_seam()->kill_timer(TIMER_UPDATE_CHECK);
}

// 1 unless the running program file reads back with another CRC-32 than expected. A file
// that cannot be read tells nothing, so it is not taken for a damaged one.
int upd_program_matches(uint32_t expected)
{
    char exe[BUF_PATH] = "";
    int (*exe_path)(char *) = upd_seam().exe_path ? upd_seam().exe_path : settings_folder_system_seam()->exe_path;
    if (!exe_path || !exe_path(exe) || !exe[0])
        return 1;
    uint32_t actual = crc32_file(exe);
    return !actual || actual == expected;
}

void upd_read_answer(char *answer)
{
    UpdateState &s = update_state;
    update_normalise(answer);
    char text[UPDATE_TEXT];
    update_attr(answer, "version", s.version, sizeof s.version);
    update_attr(answer, "get", s.get, sizeof s.get);
    update_attr(answer, "news", s.news, sizeof s.news);
    update_attr(answer, "sig", s.sig, sizeof s.sig);
    s.crc = update_attr(answer, "crc", text, sizeof text) ? update_hex(text) : 0;
    if (update_attr(answer, "next", text, sizeof text)) {
        int64_t next = update_next_from_days(upd_seam().now(), text);
        if (next >= 0)
            upd_write_time("next", next);
    }
    int damaged = 0;
    if (update_attr(answer, settings_version_text, text, sizeof text)) {
        char version[UPDATE_TEXT], get[UPDATE_TEXT], news[UPDATE_TEXT];
        uint32_t program = 0, crc = 0;
        update_version_fields(text, &program, version, get, &crc, news, sizeof version);
        damaged = program && !upd_program_matches(program);
        // A damaged program file keeps the plain attributes: they name the newest whole file,
        // which the user is then always offered.
        if (!damaged) {
            buf_copy(s.version, version);
            buf_copy(s.get, get);
            buf_copy(s.news, news);
            s.crc = crc;
        }
    }
    if (damaged || update_version_newer(s.version, settings_version_text))
        s.result = 1;
}

}  // namespace

void update_set_seam(const UpdateSeam *record) { seam_put(record); }
void update_set_trust(const UpdateTrust *trust) { seam_put(trust); }

int update_base64_exact(const char *text, unsigned char *out, size_t want)
{
    if (!text)
        return 0;
    size_t len = strlen(text);
    size_t padded = (want + 2) / 3 * 4;
    if (len != padded)
        return 0;
    size_t pad = (3 - want % 3) % 3;
    for (size_t i = 0; i < len; i++) {
        int v = base64_char_value((unsigned char)text[i]);
        if (i >= len - pad ? v != -2 : v < 0)
            return 0;
    }
    unsigned char bytes[(UPDATE_TEXT / 4 + 1) * 3];
    if (want > sizeof bytes - 3 || base64_decode(text, (int)len, bytes, (int)sizeof bytes, -1) != (int)want)
        return 0;
    memcpy(out, bytes, want);
    return 1;
}

int update_file_passes(const char *path)
{
    UpdateState &s = update_state;
    unsigned char key[32], signature[64];
    int ok = path && path[0] && file_exists(path, 1) && upd_read_key(key) && update_base64_exact(s.sig, signature, 64);
    if (ok) {
        ok = 0;
        if (FILE *f = fopen(path, "rb")) {
            char *data = nullptr;
            long size = -1;
            if (fseek(f, 0, SEEK_END) == 0)
                size = ftell(f);
            if (size >= 0 && size <= UPDATE_FILE_MAX && fseek(f, 0, SEEK_SET) == 0 &&
                (data = (char *)malloc((size_t)size + 1)) != nullptr && fread(data, 1, (size_t)size, f) == (size_t)size)
                ok = (!s.crc || crc32_buffer(data, (int)size) == s.crc) &&
                     upd_seam().verify(key, signature, sizeof signature, (const unsigned char *)data, (size_t)size) == 1;
            free(data);
            fclose(f);
        }
    }
    if (!ok && path && path[0])
        fsys_remove(path);
    return ok;
}

int update_download_start()
{
    UpdateState &s = update_state;
    if (!s.get[0])
        return 0;
    s.verified[0] = 0;
    s.file = upd_fresh_job(s.file);
    DownloadJob *job = s.file;
    snprintf(job->address, sizeof job->address, "%s", s.get);
    job->to_file = 1;
    job->expected_crc = s.crc;
    job->program_update = 1;
    // Nothing larger could pass its checks: it is not written to the disk in the first place.
    job->max_bytes = UPDATE_FILE_MAX;
    snprintf(job->folder, sizeof job->folder, "%supdates\\", settings_folder);
    job->state = DOWNLOAD_RUNNING;
    s.progress = 2;
    upd_seam().download_start(job);
    return 1;
}

int update_download_ended()
{
    UpdateState &s = update_state;
    DownloadJob *job = s.file;
    s.progress = 0;
    int done = job && job->state.load() == DOWNLOAD_DONE;
    if (done && update_file_passes(job->file_name)) {
        snprintf(s.verified, sizeof s.verified, "%s", job->file_name);
        return UPDATE_MSG_DONE;
    }
    // A file that failed its checks is already gone, and a failed or cancelled download never
    // touched the target: an earlier whole file of that name stays.
    s.verified[0] = 0;
    return UPDATE_MSG_FAILED;
}

int update_install_ready()
{
    UpdateState &s = update_state;
    if (s.verified[0] && update_file_passes(s.verified))
        return 1;
    s.verified[0] = 0;
    return 0;
}

int update_take_verified_path(char *out, int size)
{
    if (out && size > 0)
        out[0] = 0;
    if (!out || size <= 0 || !update_install_ready() || (int)strlen(update_state.verified) >= size)
        return 0;
    snprintf(out, (size_t)size, "%s", update_state.verified);
    return 1;
}

void update_check_start(int forced)
{
    UpdateState &s = update_state;
    if (s.checking)
        return;
    char text[64];
    upd_read_setting("check", "1", text, sizeof text);
    int check = atoi(text);
    upd_read_setting("next", "0", text, sizeof text);
    int64_t now = upd_seam().now();
    int due = update_check_due(now, strtoll(text, nullptr, 10));
    if (!forced && !(check && due))
        return;
    // The addresses are the program's too, like its key.
    char address[2][UPDATE_TEXT];
    buf_copy(address[0], upd_trust().address1 ? upd_trust().address1 : "");
    buf_copy(address[1], upd_trust().address2 ? upd_trust().address2 : "");
    unsigned char key[32];
    // Without a key nothing could be installed, so there is nothing to ask.
    int usable = upd_read_key(key) && (address[0][0] || address[1][0]);
    if (!usable && !forced)
        return;
    snprintf(text, sizeof text, "%d", check);
    ini_write("update", "check", text, settings_main_file);
    upd_write_time("next", now + UPDATE_DAY);

    s.ticks = 0;
    s.progress = 1;
    s.bar = -50;
    s.checking = 1;
    s.dialog_closed = 0;
    s.result = 0;
    s.unreachable = 0;
    s.version[0] = s.news[0] = s.get[0] = s.sig[0] = 0;
    s.crc = 0;
    s.check = upd_fresh_job(s.check);
    frame_seam()->set_timer(TIMER_UPDATE_CHECK, 1000);
    if (!usable)
        return;
    const char *chosen = upd_seam().random() > 500 ? address[1] : address[0];
    if (!chosen[0])
        chosen = address[0][0] ? address[0] : address[1];
    snprintf(s.check->address, sizeof s.check->address, "%s", chosen);
    s.check->to_file = 0;
    s.check->state = DOWNLOAD_RUNNING;
    upd_seam().download_start(s.check);
}

void update_check_tick()
{
    UpdateState &s = update_state;
    if (s.result == 2) {
        if (!dlg_modal_depth) {
            frame_seam()->kill_timer(TIMER_UPDATE_CHECK);
            frame_seam()->post(WM_COMMAND_MESSAGE, 194, 1);  // opens dialog 797 on the result
        }
        return;
    }
    if (!s.checking)
        return;
    if (++s.ticks >= UPDATE_GIVE_UP_TICKS) {
        upd_end_check();
        update_dialog_refresh(UPDATE_SHOW_PROGRESS);
        return;
    }
    DownloadJob *job = s.check;
    if (job && (job->state.load() == DOWNLOAD_RUNNING || job->state.load() == DOWNLOAD_CANCEL))
        return;
    char *answer = job && job->state.load() == DOWNLOAD_DONE ? job->memory : nullptr;
    s.unreachable = !answer;
    if (answer)
        upd_read_answer(answer);
    if (job) {
        free(job->memory);
        job->memory = nullptr;
    }
    upd_end_check();
    if (update_dialog_hwnd)
        update_dialog_refresh(answer ? UPDATE_SHOW_RESULT : UPDATE_SHOW_UNREACHABLE);
    else if (answer && !s.dialog_closed && s.result == 1) {
        s.result = 2;
        frame_seam()->set_timer(TIMER_UPDATE_CHECK, 1000);
    }
}
