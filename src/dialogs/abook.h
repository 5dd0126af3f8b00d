// The address book's file: one section per nick with a name, an e-mail address, a web site,
// an address, a picture and numbered note lines. It is read afresh on every use; saving an
// entry moves its section to the end of the file.
#pragma once

#include <cstdio>

#include "core/files.h"
#include "core/text.h"
#include "core/textline.h"

// The tags of an entry list's nodes (the first node, tag 0, is the nick).
constexpr int ABOOK_NAME = 1;
constexpr int ABOOK_EMAIL = 2;
constexpr int ABOOK_WEBSITE = 3;
constexpr int ABOOK_IPADDR = 4;
constexpr int ABOOK_NOTE = 5;
constexpr int ABOOK_PICTURE = 6;

// One entry as the Users page holds it.
struct AbookEntry {
    char nick[BUF_NAME];
    char name[BUF_NAME];
    char email[BUF_NAME];
    char website[BUF_NAME];
    char ipaddr[BUF_NAME];
    char picture[BUF_PATH];  // full path, or empty
    const char *notes;       // the notes box's text, lines ending in CR LF; null for none
};

// Rewrites the file with the nick's section (if any) taken out and the entry appended at
// the end. The new file is written beside the old one and replaces it in one step: 1 saved;
// 0 (with the error signal) when it could not be written, the old file then unchanged.
int abook_write_entry(const AbookEntry *entry);
// Takes the nick's section out of the file: 1 when the file is as wanted.
int abook_remove_entry(const char *nick);
// The first node with the tag (its text into out, a buffer of size bytes, when given), or
// null with out emptied.
TextLine *abook_find_tag(TextLine *list, int tag, char *out, int size);

// The picture picker's start: the folder of the first stored picture (mode 2 of the reader)
// and the remembered file type ("bmp", "png", "jpg" or "gif").
extern char abook_picture_start[BUF_PATH];
extern char abook_picture_type[8];
// Sets the remembered file type from a file name's extension (others leave it).
void abook_note_picture_type(const char *path);

// Where the finished rewrite is put in place (tests make it fail).
extern int (*abook_save_finish)(FileSave *save, int ok);
