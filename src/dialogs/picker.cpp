// The file and folder picker's portable half: start paths, the filter list, the chosen names
// and the run's bookkeeping. The dialogs themselves are picker_win.cpp's.
#include "dialogs/picker.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "dialogs/services.h"
#include "net/dccchat.h"
#include "net/services.h"
#include "script/services.h"

// The folder and name work both ways: dlg_choose_file reads them as the start path, empties them,
// and fills them again with the first choice. A caller must set them before each run and read them
// before the next.
char dlg_file_folder[BUF_PATH] = "";
char dlg_file_name[BUF_PATH] = "";
// Handed to the run as its starting nick. It is written back only after a successful run in mode 2
// and emptied when a run gives no result.
char dlg_dcc_nick[BUF_NAME] = "";
// Ends in a separator after a successful run, so dlg_get_chosen_file can put a name straight
// behind it.
char picker_folder[BUF_PATH] = "";
// The chosen names, separated by tabs. Names inside picker_folder stand without their folder.
char picker_files[BUF_LINE] = "";
// Set for the length of a run; a second dlg_choose_file in that time is refused, as both would use
// the same globals.
int picker_running = 0;

// Null selects the system's own dialogs.
static const PickerSeam *picker_seam_now = nullptr;

void picker_set_seam(const PickerSeam *seam)
{
    // Only the pointer is kept, so the seam must outlive its use; null goes back to the system
    // one.
    picker_seam_now = seam;
}

static const PickerSeam *picker_seam()
{
    return picker_seam_now ? picker_seam_now : picker_system_seam();
}

// ---- Start path ---------------------------------------------------------------------------------

// The n-th pattern (from 1) of the filter text, or null.
static const char *picker_pattern(const char *text, int n, char *out, int size)
{
    size_t len = strlen(text);
    if (!len)
        return nullptr;
    // The text names its own separator by ending in it.
    const char sep = text[len - 1];
    int part = 0;
    for (const char *p = text; *p;) {
        const char *end = strchr(p, sep);
        if (!end)
            end = p + strlen(p);
        // Parts count from 0 and alternate between label and pattern, so pattern n is part 2n-1.
        // In "A|*.a|B|*.b|" pattern 1 is part 1, "*.a", and pattern 2 is part 3, "*.b".
        if (part == 2 * n - 1) {
            snprintf(out, (size_t)size, "%.*s", (int)(end - p), p);
            return out;
        }
        part++;
        if (!*end)
            break;
        p = end + 1;
    }
    // Null past the last pattern is what ends the caller's search loop.
    return nullptr;
}

// Splits a start path into folder, name and filter number (from 1). For example "c:\logs\a.txt"
// gives the folder "c:\logs", the name "a.txt" and the first filter whose pattern contains ".txt".
// Without a path the result is the settings folder, no name and filter 2.
void picker_decode_start(const char *path, const char *filter_text, const char *settings_dir,
                         int (*exists)(const char *folder), PickerStart *out)
{
    out->folder[0] = out->name[0] = 0;
    out->filter = 2;
    const char *filters = filter_text ? filter_text : "";
    if (path && *path) {
        // Drive and folder up to the last separator; the rest is name and extension.
        const char *slash = nullptr;
        for (const char *p = path; *p; p++)
            if (*p == '\\' || *p == '/')
                slash = p;
        // Without a separator a drive still counts as folder: "c:a.txt" splits into "c:" and
        // "a.txt".
        const char *base = slash ? slash + 1 : (path[0] && path[1] == ':' ? path + 2 : path);
        snprintf(out->folder, sizeof out->folder, "%.*s", (int)(base - path), path);
        buf_copy(out->name, base);
        const char *dot = strrchr(base, '.');
        const char *ext = dot ? dot : "";
        // The choice for names whose extension matches no pattern: 2 for "*.*", 1 for anything
        // else.
        out->filter = strcmp(out->name, "*.*") ? 1 : 2;
        if (!strcmp(out->name, ".") || !strcmp(out->name, ".."))
            out->name[0] = 0;
        // Only a dot with at least two characters behind it is looked up, so ".c" and ".*" keep
        // the filter chosen above.
        if (strlen(ext) > 2) {
            char pattern[BUF_PATH];
            for (int n = 1; picker_pattern(filters, n, pattern, sizeof pattern); n++)
                if (text_find_nocase(pattern, ext)) {
                    out->filter = n;
                    break;
                }
            // A name such as "*.txt" has done its work by choosing the filter and is not offered
            // as a file name. "*.*" does not get here and stays.
            if ((size_t)(dot - base) == 1 && base[0] == '*')
                out->name[0] = 0;
        }
    } else {
        buf_copy(out->folder, settings_dir ? settings_dir : "");
    }
    // A folder that is empty, does not exist or cannot be checked is replaced by the settings
    // folder; the name and filter stay.
    if (!out->folder[0] || !exists || !exists(out->folder))
        buf_copy(out->folder, settings_dir ? settings_dir : "");
    size_t len = strlen(out->folder);
    // The final separator goes, except in a text of up to three characters: "c:\" must keep it to
    // mean the root.
    if (len > 3 && (out->folder[len - 1] == '\\' || out->folder[len - 1] == '/'))
        out->folder[len - 1] = 0;
}

// Turns the separated text into NUL-separated strings ended by a second NUL, the form the Windows
// file dialogs take. "A|*.a|" becomes "A", NUL, "*.a", NUL, NUL, and the result is 7, both final
// NULs counted. An empty text gives two NULs.
int picker_filter_list(const char *text, char *out, int size)
{
    if (size < 2)
        return 0;
    char cut[PICKER_FILTER_MAX + 1];
    size_t len = strlen(text ? text : "");
    // The separator is the whole text's last character, whatever the cut leaves.
    const char sep = len ? text[len - 1] : 0;
    snprintf(cut, sizeof cut, "%.*s", (int)(len > PICKER_FILTER_MAX ? 253 : len), text ? text : "");
    len = strlen(cut);
    int at = 0;
    // Stops two short of the size, so both final NULs fit even when the text is cut here.
    for (size_t i = 0; i < len && at < size - 2; i++)
        out[at++] = cut[i] == sep ? 0 : cut[i];
    // The separator ends the text, so its last pair is closed already; a second NUL ends the list.
    if (!at || out[at - 1])
        out[at++] = 0;
    out[at++] = 0;
    return at;
}

// ---- The chosen names ---------------------------------------------------------------------------

static int picker_is_absolute(const char *name)
{
    // A colon anywhere counts, so "c:a.txt" is taken as it is and not put behind the folder.
    return strchr(name, ':') || name[0] == '\\' || name[0] == '/';
}

// Adds one entry to the list; 0 when it would pass the cap.
static int picker_add_entry(const char *folder, const char *name, char *out, int *count)
{
    char entry[BUF_LINE];
    // The folder's length without its final separators, so "c:\a" and "c:\a\" behave alike below.
    size_t flen = strlen(folder);
    while (flen && (folder[flen - 1] == '\\' || folder[flen - 1] == '/'))
        flen--;
    // A name cut to fit could be another file's: too long fails.
    int n = picker_is_absolute(name) ? snprintf(entry, sizeof entry, "%s", name)
                                     : snprintf(entry, sizeof entry, "%.*s\\%s", (int)flen, folder, name);
    if (n < 0 || n >= (int)sizeof entry)
        return 0;
    const char *kept = entry;
    size_t elen = strlen(entry);
    while (elen && (entry[elen - 1] == '\\' || entry[elen - 1] == '/'))
        elen--;
    // The folder itself is no choice.
    if (elen == flen && !strncasecmp(entry, folder, flen))
        return 1;
    // Shortens a name inside the folder: with "c:\a", "c:\a\b.txt" becomes "b.txt". The separator
    // check keeps "c:\ab.txt" whole, although it begins with the same characters.
    if (flen && elen > flen + 1 && !strncasecmp(entry, folder, flen) && (entry[flen] == '\\' || entry[flen] == '/'))
        kept = entry + flen + 1;
    size_t have = strlen(out);
    // The tab between two names counts towards the cap; out needs one more character for the NUL.
    if (have + (have ? 1 : 0) + strlen(kept) > (size_t)PICKER_LIST_CAP)
        return 0;
    if (have)
        strcat(out, "\t");
    strcat(out, kept);
    ++*count;
    return 1;
}

// Reads what was typed or chosen: either one bare name or a row of quoted ones. Gives the number
// of names written to out, separated by tabs, or -1 with out empty when one does not fit. Null
// gives 0.
int picker_collect(const char *folder, const char *names, int multiple, char *out)
{
    out[0] = 0;
    int count = 0;
    if (!names)
        return 0;
    // Without quotes the whole text is one name, inner blanks included; only those at its ends are
    // trimmed.
    if (!strchr(names, '"')) {
        char one[BUF_LINE];
        const char *p = names;
        while (*p == ' ')
            p++;
        if (strlen(p) >= sizeof one)
            return -1;
        memcpy(one, p, strlen(p) + 1);
        size_t n = strlen(one);
        while (n && one[n - 1] == ' ')
            one[--n] = 0;
        if (n && !picker_add_entry(folder, one, out, &count)) {
            out[0] = 0;
            return -1;
        }
        return count;
    }
    // Each pass starts on an opening quote and goes on behind the closing one, so whatever stands
    // between two pairs is skipped.
    for (const char *p = strchr(names, '"'); p; p = strchr(p, '"')) {
        const char *end = strchr(p + 1, '"');
        // A missing closing quote lets the last name run to the end of the text.
        if (!end)
            end = p + 1 + strlen(p + 1);
        char one[BUF_LINE];
        size_t n = (size_t)(end - p - 1);
        if (n >= sizeof one) {
            out[0] = 0;
            return -1;
        }
        memcpy(one, p + 1, n);
        one[n] = 0;
        if (n && !picker_add_entry(folder, one, out, &count)) {
            out[0] = 0;
            return -1;
        }
        // Tests the count and not the pass, because an entry naming the folder itself succeeds
        // without being counted; the next name is then tried.
        if (!multiple && count)
            break;
        if (!*end)
            break;
        p = end + 1;
    }
    return count;
}

void picker_count_text(int count, double total, char *count_text, char *size_text)
{
    if (count <= 0) {
        res_string(PICKER_STR_NO_FILE, count_text);
        res_string(PICKER_STR_NO_BYTES, size_text);
        return;
    }
    char word[BUF_LINE];
    res_string(count == 1 ? PICKER_STR_FILE : PICKER_STR_FILES, word);
    snprintf(count_text, BUF_LINE, "%d %s", count, word);
    num_format_bytes(total, size_text, 1, 1, 0, 0, 2);
}

// Fills out with the paths to try as a preview, in order, and returns how many. A picture is its
// own preview. For another file the picture extensions are added to its full name: "a.txt" gives
// "a.txt.bmp", "a.txt.jpg", "a.txt.png" and "a.txt.gif". The array must hold four paths.
int picker_preview_candidates(const char *path, char (*out)[BUF_PATH])
{
    static const char *const pictures[] = {".bmp", ".png", ".jpg", ".jpeg", ".gif"};
    const char *slash = strrchr(path, '\\');
    // Searching from the last backslash keeps a dot in a folder's name from passing as the
    // extension.
    const char *dot = strrchr(slash ? slash : path, '.');
    for (const char *ext : pictures)
        if (dot && text_equal_nocase(dot, ext)) {
            buf_copy(out[0], BUF_PATH, path);
            return 1;
        }
    // Each extension added below takes four characters; a path without room for them gets no
    // candidates instead of cut ones.
    if (strlen(path) + 4 >= (size_t)BUF_PATH_CAP)
        return 0;
    static const char *const others[] = {".jpg", ".png", ".gif"};
    snprintf(out[0], BUF_PATH, "%s.bmp", path);
    size_t stem = strlen(path);
    for (int i = 0; i < 3; i++)
        snprintf(out[i + 1], BUF_PATH, "%.*s%s", (int)stem, path, others[i]);
    return PICKER_PREVIEW_TRIES;
}

// ---- The run ------------------------------------------------------------------------------------

static int picker_folder_exists(const char *folder)
{
    return file_exists(folder, FILE_EXISTS_FOLDER);
}

static void picker_clear_results()
{
    dlg_file_folder[0] = dlg_file_name[0] = 0;
    picker_folder[0] = picker_files[0] = 0;
}

// The folder with one trailing backslash into out (a path buffer).
static void picker_folder_with_slash(const char *folder, char *out)
{
    buf_copy(out, BUF_PATH, folder);
    size_t n = strlen(out);
    if (!n || (out[n - 1] != '\\' && out[n - 1] != '/'))
        path_add_trailing_slash(out);
}

// The mode carries two flags: 100 added allows several files, 10 added allows a missing one, and 0
// to 6 remains. So 113 is mode 3 with both. Mode 0 picks a folder, the others files. Returns 0 for
// no choice, 1 for a choice, or, with 100 added, the number of files or -1 when the seam reported
// an error.
int dlg_choose_file(HWND owner, int mode, const char *title, const char *ok_text, int placement)
{
    const PickerSeam *seam = picker_seam();
    int multiple = 0, may_be_missing = 0;
    const int called_mode = mode;
    if (mode >= 100) {
        multiple = 1;
        mode -= 100;
    }
    if (mode >= 10) {
        may_be_missing = 1;
        mode -= 10;
    }
    // A refused call beeps and leaves the globals alone, as they are cleared only further down.
    if (picker_running || !seam || mode < 0 || mode > 6) {
        sound_error_beep(0);
        return 0;
    }
    // Keeps the caller's own wish apart from run->multiple: mode 2 allows several files too, but
    // returns their number only when 100 was added.
    const int counted = multiple;
    // Zeroed memory, so the folder and files the seam does not fill in read as empty.
    PickerRun *run = (PickerRun *)calloc(1, sizeof(PickerRun));
    if (!run) {
        sound_error_beep(0);
        return 0;
    }
    picker_running = 1;
    run->owner = owner;
    run->called_mode = called_mode;
    run->mode = mode;
    run->multiple = multiple || mode == 2;
    run->may_be_missing = may_be_missing || mode == 3;
    run->placement = placement;
    run->title = title ? title : "";
    run->ok_text = ok_text && *ok_text ? ok_text : nullptr;
    // The inputs are copied into the run, and joined into path, before picker_clear_results
    // empties the same globals.
    buf_copy(run->given_folder, dlg_file_folder);
    buf_copy(run->given_name, dlg_file_name);
    buf_copy(run->nick, dlg_dcc_nick);
    char path[BUF_PATH * 2];
    snprintf(path, sizeof path, "%s%s", dlg_file_folder, dlg_file_name);
    picker_clear_results();

    char filter_text[BUF_LINE];
    res_string(PICKER_FILTER_TEXT, filter_text);
    picker_filter_list(filter_text, run->filters, sizeof run->filters);
    if (strlen(filter_text) > PICKER_FILTER_MAX)
        filter_text[253] = 0;
    picker_decode_start(path, filter_text, settings_folder, picker_folder_exists, &run->start);

    int result = 0;
    DlgModalCount modal;
    if (mode == 0) {
        if (seam->run_folder(run) == 1 && run->folder[0]) {
            picker_folder_with_slash(run->folder, dlg_file_folder);
            buf_copy(picker_folder, dlg_file_folder);
            result = 1;
        }
    } else {
        int r = seam->run_file(run);
        // Success without a single name counts as no choice.
        if (r == 1 && run->files[0]) {
            picker_folder_with_slash(run->folder, picker_folder);
            buf_copy(picker_files, run->files);
            // The first choice gives the name; one typed with its own folder gives that too.
            char first[BUF_LINE];
            buf_copy(first, picker_files);
            if (char *tab = strchr(first, '\t'))
                *tab = 0;
            const char *slash = nullptr;
            for (const char *p = first; *p; p++)
                if (*p == '\\' || *p == '/')
                    slash = p;
            if (slash && picker_is_absolute(first)) {
                snprintf(dlg_file_folder, sizeof dlg_file_folder, "%.*s", (int)(slash - first + 1), first);
            } else if (slash) {
                // A typed name may hold a subfolder: "sub\a.txt" adds "sub\" to the run's folder
                // and leaves "a.txt" as the name.
                snprintf(dlg_file_folder, sizeof dlg_file_folder, "%s%.*s", picker_folder, (int)(slash - first + 1),
                         first);
            } else {
                buf_copy(dlg_file_folder, picker_folder);
            }
            buf_copy(dlg_file_name, slash ? slash + 1 : first);
            if (mode == 2) {
                buf_copy(dlg_dcc_nick, run->nick);
                dcc_nick_history_put_front(dlg_dcc_nick);
                dcc_nick_history_save();
            }
            result = counted ? run->count : 1;
        } else if (r < 0 && counted) {
            result = -1;
        }
    }
    // After a cancelled or failed run none of the result globals keeps a value, not even the start
    // path the caller had set.
    if (result <= 0) {
        picker_clear_results();
        dlg_dcc_nick[0] = 0;
    }
    free(run);
    picker_running = 0;
    return result;
}

// Names count from 1. Number 0 writes the count as text and returns it; a number out of range
// gives 0 and an empty out, which must hold BUF_PATH characters.
int dlg_get_chosen_file(int n, char *out)
{
    out[0] = 0;
    int count = 0;
    const char *at = picker_files;
    // One more name than there are tabs: "a", tab, "b" counts 2. Empty text must stay 0.
    if (*at)
        for (count = 1; (at = strchr(at, '\t')); at++)
            count++;
    if (n == 0) {
        snprintf(out, BUF_PATH, "%d", count);
        return count;
    }
    if (n < 0 || n > count)
        return 0;
    const char *p = picker_files;
    // The range check above guarantees a tab before each name skipped here, so strchr cannot give
    // null.
    for (int i = 1; i < n; i++)
        p = strchr(p, '\t') + 1;
    const char *end = strchr(p, '\t');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    char name[BUF_LINE];
    snprintf(name, sizeof name, "%.*s", (int)len, p);
    if (strpbrk(name, ":\\/"))
        buf_copy(out, BUF_PATH, name);
    else
        snprintf(out, BUF_PATH, "%s%s", picker_folder, name);
    return 1;
}

void dlg_file_placement_done()
{
    dlg_placement_mode = 0;
}
