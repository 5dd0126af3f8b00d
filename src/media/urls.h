// The URL list: one entry per caught or added address, "%c:%sURL:%s" (mark, description,
// address), kept sorted and saved in the URL list file.
#pragma once

#include <cstddef>

struct TextLine;

// Set by every change of the list; a save clears it.
extern int urls_changed;

// The entry of an address (with_prefix 0) or of a "URL:address" text (with_prefix 1),
// without regard to case and to trailing '/'; an address also finds an entry stored with
// its scheme. Null when none.
TextLine *urls_find(const char *text, int with_prefix);
// The address part of an entry (after its first "URL:"), or null.
const char *urls_entry_address(const TextLine *entry);
// Makes the entry text of a mark, description and address into out (size bytes). A "URL:"
// in the description loses its colon, so that the first "URL:" is always the separator.
void urls_entry_make(char *out, size_t size, char mark, const char *description, const char *address);
// The description as an entry keeps it, into out (size bytes).
void urls_entry_description(char *out, size_t size, const char *description);
// Writes the list file when the list changed; drop_caught first empties the entries still
// marked '?'. 1 written or nothing to write, 0 when the file could not be written.
int urls_write(int drop_caught);
// Reads the list from the file (only entries holding "URL:"), replacing it.
void urls_load(const char *file);

// Every change of the list other than urls_load goes through one of these, so that
// urls_find's address index never answers from a list that changed under it.
// Appends an entry text at the end: its node, or null when none could be made.
TextLine *urls_append(const char *entry);
void urls_remove(TextLine *entry);
// Sorts the list in the list window's order.
void urls_sort();
// Puts the last entry where urls_sort would (after its equals), in one pass when the rest
// is in order.
void urls_sort_last();
// Sets the mark (first character) of an entry that has one; the address index stays.
void urls_set_mark(TextLine *entry, char mark);
void urls_free();
// Makes the next look-up scan the list afresh (the changes above call it).
void urls_index_forget();

// Flags of a row of the URL prefix table.
constexpr int URL_ROW_SHELL = 1;           // opened by the shell
constexpr int URL_ROW_DROP_SLASHES = 2;    // up to two '/' or '\' after the ':' go
constexpr int URL_ROW_FORCE_SLASHES = 4;   // two '/' always follow the ':'
constexpr int URL_ROW_ADD_HTTP = 8;
constexpr int URL_ROW_ADD_FTP = 16;
constexpr int URL_ROW_ADD_MAILTO = 32;
constexpr int URL_ROW_OPEN_CAUGHT = 64;    // opened at once when caught in a window that asks

struct Window;
// The open URL list window, or null.
Window *urls_list_window();
// The list-box row of an entry, " mark<TAB>description<TAB>URL:address", into out (size
// bytes): 1, or 0 (out empty) for an entry with no address, which gets no row.
int urls_window_line(char *out, size_t size, const TextLine *entry);

// Appends a caught address as an entry marked '?' (trailing '/' removed) and shows it in the
// list window or sets the new-URL indicator: 1, or 0 when no node could be made.
int urls_add(const char *address);
// The row of the prefix table the opener takes for the text, or -1.
int url_open_row(const char *text);
// Rewrites the text (a line buffer) by a row's flags: slashes dropped or forced, a scheme added.
void url_open_rewrite(char *text, int flags);
// 1 when the shell may be handed the text: it starts with a scheme of the table (one that
// takes "//" with them) and holds no double quote or control character.
int url_shell_safe(const char *text);
// 1 when the text may go to the browser as one quoted argument: a web address (http://,
// https://, ftp:// or ftps:// and a host) without a double quote or control character.
int url_browser_safe(const char *text);

// Reads the browser's answer to a window-information request: its first quoted text is the
// page's address, the quoted text after the next comma its title (a framed title keeps only
// the page's name). 1 with both filled (size bytes each), 0 for an answer of another form.
int url_parse_window_info(const char *answer, char *address, char *description, size_t size);

// The link warning the opener asks (tests put their own in).
struct UrlOpenSeam {
    int (*warn)(char *url);  // 1 go on (the 4,200-byte text possibly edited), 0 refused
};
extern UrlOpenSeam url_open_seam;
