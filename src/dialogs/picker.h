// The one file and folder picker: how a caller's start path becomes the dialog's folder, name
// and filter, how the chosen names become the tab list, and the run itself, which asks the
// window system through a seam (tests answer in place of the user).
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

// The most the tab list of chosen files may hold.
constexpr int PICKER_LIST_CAP = 4150;
// The filter list's text (description and pattern pairs, the text's last character parting
// them) and the most of it that is used.
constexpr int PICKER_FILTER_TEXT = 5104;
constexpr int PICKER_FILTER_MAX = 255;

// Strings of the pickers.
constexpr int PICKER_STR_FILE = 5106;      // "file" after a count of one
constexpr int PICKER_STR_FILES = 5107;     // after any other count
constexpr int PICKER_STR_NO_FILE = 5108;
constexpr int PICKER_STR_NO_BYTES = 5109;
constexpr int PICKER_STR_SEND = 5111;      // the DCC send panel's OK
constexpr int PICKER_STR_SAVE = 5112;      // the save mode's OK
constexpr int PICKER_STR_NO_FOLDER = 5113; // the folder browser's refusal of a typed folder

// Templates and controls of the panels the file dialog is extended with.
constexpr int PICKER_TEMPLATE_DCC = 330;
constexpr int PICKER_TEMPLATE_PREVIEW = 340;
constexpr int PICKER_ID_NICK = 152;
constexpr int PICKER_ID_COUNT = 153;
constexpr int PICKER_ID_SIZE = 147;
constexpr int PICKER_ID_MINIMISE = 144;
constexpr int PICKER_ID_FAST = 151;
constexpr int PICKER_ID_BLANKS = 146;
constexpr int PICKER_ID_PACKET = 154;
constexpr int PICKER_ID_PICTURE = 139;
constexpr int PICKER_HELP_DCC = 1190;

// Where the dialog starts: the folder (no trailing backslash unless it is a drive's root),
// the name field and the filter (counted from 1).
struct PickerStart {
    char folder[BUF_PATH];
    char name[BUF_PATH];
    int filter;
};

// The start of a run from the caller's path (folder and name joined): an empty path starts in
// the settings folder with the second filter; a name of "*.*" picks that filter too; an
// extension found in a pattern picks that pattern's filter (and a bare "*" name then leaves the
// field empty); "." and ".." leave it empty. A folder for which exists() answers 0 becomes the
// settings folder.
void picker_decode_start(const char *path, const char *filter_text, const char *settings_dir,
                         int (*exists)(const char *folder), PickerStart *out);

// The filter text as the system wants it: pairs parted by NULs, ending in two; a text over
// 255 characters is cut after its 253rd. The bytes written, the last NUL included.
int picker_filter_list(const char *text, char *out, int size);

// The selection the dialog reports: its current folder and the name field's text (names in
// double quotes, or the whole text as one name). Entries that are the folder itself are
// skipped, those inside it keep only their name; with multiple 0 only the first counts. The
// tab list goes into out (a line buffer). The number of entries, or -1 when the list would
// pass 4150 characters (out empty).
int picker_collect(const char *folder, const char *names, int multiple, char *out);

// The DCC send panel's packet sizes: 512 doubled once per position, 8 of them.
constexpr int PICKER_PACKET_SIZES = 8;
inline int picker_packet_size(int at)
{
    return 512 << at;
}

// The panel's count line: "1 file", "N files", or the no-file texts when nothing is chosen;
// the total in bytes or their larger units. Both outputs are line buffers.
void picker_count_text(int count, double total, char *count_text, char *size_text);

// The files a preview tries for a typed path, in order, into out: a picture's name as it is,
// else the name with ".bmp" added and then that extension replaced by ".jpg", ".png", ".gif".
constexpr int PICKER_PREVIEW_TRIES = 4;
int picker_preview_candidates(const char *path, char (*out)[BUF_PATH]);

// One run, as the seam sees it.
struct PickerRun {
    HWND owner;
    int called_mode; // as the caller gave it
    int mode;        // 0-6, without the +10 and +100
    int multiple;
    int may_be_missing;
    int placement;
    const char *title;
    const char *ok_text;    // null: the mode's own
    char filters[BUF_PATH]; // the system's form
    PickerStart start;
    // The caller's start as given.
    char given_folder[BUF_PATH];
    char given_name[BUF_PATH];
    // Filled by a run that ends with OK: the dialog's current folder (without a trailing
    // backslash, or with it) and the tab list; in the DCC send mode the nick typed.
    char folder[BUF_PATH];
    char files[BUF_LINE];
    int count;
    char nick[BUF_NAME];
};

// What a run asks of the window system.
struct PickerSeam {
    // Runs the file dialog: 1 OK, 0 cancelled, -1 a selection too large for the list.
    int (*run_file)(PickerRun *run);
    // Runs the folder browser: 1 with the chosen folder in run->folder, 0 cancelled.
    int (*run_folder)(PickerRun *run);
};
// Null restores the system's.
void picker_set_seam(const PickerSeam *seam);
const PickerSeam *picker_system_seam();

// The chosen folder (with a trailing backslash) and tab list of the last run.
extern char picker_folder[BUF_PATH];
extern char picker_files[BUF_LINE];
// Set while a picker runs.
extern int picker_running;
