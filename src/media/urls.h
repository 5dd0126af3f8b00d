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
