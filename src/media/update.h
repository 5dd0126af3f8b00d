// The update check's reading of an answer: its attributes, the version comparison and when
// the next automatic check is due.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wintypes.h"

// CR and LF become blanks, runs of blanks one blank, and the end is trimmed, in place. A
// leading blank stays: it is what makes a first attribute one.
void update_normalise(char *text);

// The value of the attribute " name=" (name without case, first occurrence) into out (size
// bytes): quoted values run to the same quote, others to the next blank; trimmed. 1, or 0 when
// the attribute is missing or empty. An attribute at the very start (no blank) is not one.
int update_attr(const char *answer, const char *name, char *out, size_t size);

// 1 when the announced version ("major.minor") is above the running one. A minor below 10
// counts tenfold (6.3 is 6.30); a text without a minor is 0.0.
int update_version_newer(const char *announced, const char *running);

// 1 when the automatic check is due: now at or after next, or next more than 30 whole days
// ahead (a clock set back).
int update_check_due(int64_t now, int64_t next);

// The next check time an answer's "next" (days) gives, or -1 for a value outside 1-30.
int64_t update_next_from_days(int64_t now, const char *days);

// A whole hexadecimal number, else 0.
uint32_t update_hex(const char *text);

// The fields of the attribute named after the running version, "program,version,get,crc,news":
// each trimmed, a missing one empty. program is the CRC-32 the running program file should
// have and crc that of the file at get, both in hexadecimal (0 when not a number). The texts
// are size bytes each.
void update_version_fields(const char *value, uint32_t *program, char *version, char *get, uint32_t *crc,
                           char *news, size_t size);

// ---- The check itself (updatecheck.cpp) -------------------------------------------------------

struct DownloadJob;

// What the check reaches outside itself. Tests put their own in place.
struct UpdateSeam {
    int (*download_start)(DownloadJob *job);  // starts the worker: 1, or 0 (state failed)
    // Ed25519: 1 valid, 0 not, -1 no crypto library.
    int (*verify)(const unsigned char *key, const unsigned char *signature, size_t signature_length,
                  const unsigned char *data, size_t length);
    int64_t (*now)();  // seconds since 1970
    int (*random)();   // 0-999
    int (*exe_path)(char *out);  // the running program file (path buffer); null: the system's
};
void update_set_seam(const UpdateSeam *seam);  // null: the system's

// Message ids of the dialog's texts.
constexpr int UPDATE_MSG_AVAILABLE = 5651;
constexpr int UPDATE_MSG_NOTHING = 5652;
constexpr int UPDATE_MSG_UNREACHABLE = 5653;
constexpr int UPDATE_MSG_CLOSE = 5654;
constexpr int UPDATE_MSG_CANCEL = 5655;
constexpr int UPDATE_MSG_DOWNLOAD = 5656;
constexpr int UPDATE_MSG_DOWNLOADING = 5657;
constexpr int UPDATE_MSG_DONE = 5658;
constexpr int UPDATE_MSG_FAILED = 5659;
constexpr int UPDATE_MSG_INSTALL = 5660;

constexpr int UPDATE_TEXT = 4200;

// The process-wide state of the check and of the program download.
struct UpdateState {
    int checking;
    int dialog_closed;   // the user closed the dialog: a running check does not reopen it
    int result;          // 0 nothing found, 1 update available, 2 and the dialog is to open
    int ticks;           // seconds since the check began
    int progress;        // 0 none, 1 checking, 2 downloading; +4 once a download is cancelled
    int bar;             // the moving block's offset in pixels, from -50
    int unreachable;     // the check ended without an answer
    char version[UPDATE_TEXT];
    char get[UPDATE_TEXT];
    char news[UPDATE_TEXT];
    char sig[UPDATE_TEXT];  // the Base64 signature of the file at get
    uint32_t crc;
    DownloadJob *check;     // memory mode, a fresh one per check
    DownloadJob *file;      // file mode
    char verified[1074];    // the download that passed its checks, empty when none
};
extern UpdateState update_state;

// The key (Base64 of the 32-byte Ed25519 public key) and the two check addresses are the
// program's own, built in (none: no check is made and nothing is installed). No setting
// changes them.
extern const char *const update_builtin_key;
extern const char *const update_builtin_address1;
extern const char *const update_builtin_address2;

// Whom the check trusts to sign an update and where it asks. Only tests, and the test build
// of the program, put another record in place.
struct UpdateTrust {
    const char *key;
    const char *address1;
    const char *address2;
};
void update_set_trust(const UpdateTrust *trust);  // null: the program's own

// Strict Base64 of exactly `want` bytes (padding as Base64 has it): 1 with out filled, else 0.
int update_base64_exact(const char *text, unsigned char *out, size_t want);

// 1 when the file is whole as announced: it exists, its CRC-32 matches (when one was
// announced), and the signature verifies under the key. Anything else deletes the file.
int update_file_passes(const char *path);

// The program download has ended (state done or failed): checks it. UPDATE_MSG_DONE (the path
// is remembered for the start at exit) or UPDATE_MSG_FAILED (the file is gone).
int update_download_ended();
// Starts the program download into "updates\" below the settings folder: 1, or 0 without an
// address to download.
int update_download_start();
// Before Install: the remembered download still passes (else it is deleted and 0).
int update_install_ready();

void update_check_start(int forced);
void update_check_tick();
// The downloaded update to start at exit, checked once more: 1 and its path.
int update_take_verified_path(char *out, int size);
// The dialog (797) while open, else null; the Win32 side sets it.
extern HWND update_dialog_hwnd;
// What the check tells an open dialog: the progress stopped, the result, or no answer.
constexpr int UPDATE_SHOW_PROGRESS = 0;
constexpr int UPDATE_SHOW_RESULT = 1;
constexpr int UPDATE_SHOW_UNREACHABLE = 2;
void update_dialog_refresh(int what);
// The procedure of the update dialog (797); its parameter 1 shows the last result, 0 checks.
INT_PTR QUIB_CALLBACK update_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
