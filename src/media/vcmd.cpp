// Voice-command phrases and the records built from them; see vcmd.h.
#include "media/vcmd.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"

// Keeps the registered phrases and turns them into what the recogniser's menu takes. Phrases
// become CR LF lines in vcmd_menu_text, and vcmd_build_commands cuts such a text back into lines
// and packs a record for each. Its sizing pass and its filling pass both take record sizes from
// vcmd_command_size, so they must go on skipping the same lines. Choosing a recognition mode is
// separate and touches no shared state.
TextLine *vcmd_phrases = nullptr;

namespace {

// The fixed head of a command record: nine 32-bit fields (size, flags, id, then the offsets
// of the command, description and category texts, of the command-text field and of the
// action, and the action's size), then the data. The head counts 40 bytes: the record type
// ends in a one-byte data array padded to four.
constexpr size_t vcmd_head = 40;
// Nine 4-byte fields end at 36, so the first text begins inside the 40 counted head bytes and each
// record ends with four spare zero bytes.
constexpr size_t vcmd_data_at = 36;
const char vcmd_category[] = "Main";
constexpr size_t vcmd_category_room = 8;  // "Main" and its end, padded to four

// Room for the text and its end, rounded up to four: length 3 takes 4 bytes, length 4 takes 8.
size_t vcmd_text_room(size_t length) { return (length + 1 + 3) & ~(size_t)3; }

void vcmd_put32(unsigned char *at, uint32_t value)
{
    // Little-endian, as the recogniser reads it.
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
    at[2] = (unsigned char)(value >> 16);
    at[3] = (unsigned char)(value >> 24);
}

}  // namespace

size_t vcmd_command_size(size_t length) { return vcmd_head + 2 * vcmd_text_room(length) + vcmd_category_room + 4; }

int vcmd_edit_phrases(const char *joined, int remove)
{
    char text[BUF_LINE];
    // The cutting below writes zeros into the text, so it works on a copy.
    buf_copy(text, joined ? joined : "");
    int changed = 0;
    char *piece = text;
    while (piece) {
        char *comma = std::strchr(piece, ',');
        if (comma)
            *comma = 0;
        while (*piece == ',' || *piece == ' ')
            piece++;
        size_t n = std::strlen(piece);
        while (n && piece[n - 1] == ' ')
            piece[--n] = 0;
        if (n) {
            if (remove) {
                TextLine *e = vcmd_phrases;
                while (e) {
                    // Read before the removal, after which the entry can no longer be followed.
                    // The loop runs on to the end of the list.
                    TextLine *next = e->next;
                    if (!strcasecmp(e->text, piece)) {
                        vcmd_phrases = list_remove(vcmd_phrases, e);
                        changed = 1;
                    }
                    e = next;
                }
            } else {
                int known = 0;
                // Pieces added earlier in this call are compared too, so "Go,go" adds only "Go".
                for (TextLine *e = vcmd_phrases; e && !known; e = e->next)
                    known = !strcasecmp(e->text, piece);
                if (!known) {
                    TextLine *head = list_append(vcmd_phrases, piece, 0);
                    // The list head is replaced only after this check, so a failed append leaves
                    // vcmd_phrases usable.
                    if (!head)
                        return -1;
                    vcmd_phrases = head;
                    changed = 1;
                }
            }
        }
        piece = comma ? comma + 1 : nullptr;
    }
    return changed;
}

char *vcmd_menu_text()
{
    // One byte for the end of the text, then two per phrase for CR LF.
    size_t total = 1;
    for (TextLine *e = vcmd_phrases; e; e = e->next)
        total += std::strlen(e->text) + 2;
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz\r\n";
    if (!vcmd_phrases)
        total += sizeof alphabet;
    char *out = (char *)std::malloc(total);
    if (!out)
        return nullptr;
    out[0] = 0;
    for (TextLine *e = vcmd_phrases; e; e = e->next) {
        std::strcat(out, e->text);
        std::strcat(out, "\r\n");
    }
    if (!vcmd_phrases)
        std::strcpy(out, alphabet);
    return out;
}

unsigned char *vcmd_build_commands(const char *text, int *count, size_t *size)
{
    *count = 0;
    *size = 0;
    if (!text)
        return nullptr;
    // First the size of the block, then the records.
    size_t total = 0;
    int lines = 0;
    for (const char *p = text; *p;) {
        // A run of CR and LF counts as one break, so blank lines get neither a record nor a
        // number.
        size_t n = std::strcspn(p, "\r\n");
        if (n) {
            total += vcmd_command_size(n);
            lines++;
        }
        p += n;
        while (*p == '\r' || *p == '\n')
            p++;
    }
    if (!lines)
        return nullptr;
    // The zeroed block supplies the text ends and the padding, since the copies below take only
    // the n bytes of the line.
    unsigned char *block = (unsigned char *)std::calloc(1, total);
    if (!block)
        return nullptr;
    unsigned char *at = block;
    int number = 0;
    for (const char *p = text; *p;) {
        size_t n = std::strcspn(p, "\r\n");
        if (n) {
            number++;
            const size_t room = vcmd_text_room(n), record = vcmd_command_size(n);
            // Offsets count from the start of the record. For "open" (n 4, room 8) the command is
            // at 36, the description at 44, the category at 52 and the action at 60, in a record
            // of 68 bytes.
            const size_t command = vcmd_data_at, description = command + room, category = description + room,
                         action = category + vcmd_category_room;
            vcmd_put32(at, (uint32_t)record);
            vcmd_put32(at + 4, 0);                            // flags
            vcmd_put32(at + 8, 0);                            // id
            vcmd_put32(at + 12, (uint32_t)command);
            vcmd_put32(at + 16, (uint32_t)description);
            vcmd_put32(at + 20, (uint32_t)category);
            vcmd_put32(at + 24, 0);                           // no command-text field
            vcmd_put32(at + 28, (uint32_t)action);
            vcmd_put32(at + 32, 4);
            std::memcpy(at + command, p, n);
            std::memcpy(at + description, p, n);
            std::memcpy(at + category, vcmd_category, sizeof vcmd_category);
            vcmd_put32(at + action, (uint32_t)number);
            at += record;
        }
        p += n;
        while (*p == '\r' || *p == '\n')
            p++;
    }
    *count = lines;
    *size = total;
    return block;
}

int vcmd_choose_mode(const char *const *makers, int count, int n)
{
    if (count <= 0)
        return -1;
    // With 3 modes, n 2 gives index 1 and n 5 gives index 0. Zero and negative n go on to the
    // search by maker.
    if (n >= 1)
        return n <= count ? n - 1 : 0;
    // A null maker is passed over, though its mode can still be the fallback at index 0.
    for (int i = 0; i < count; i++)
        if (makers[i] && text_find_nocase(makers[i], "microsoft"))
            return i;
    return 0;
}
