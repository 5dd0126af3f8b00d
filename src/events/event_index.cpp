// The remote-event index: one list per event number of the lines that can answer it, in
// file and line order, each file's run linked to the next file's first entry.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "events/scripts.h"

// Files the handler lines of the remote scripts into one list per event number.
// script_event_index_build empties the lists, steps through the definitions of each script of kind
// 2 and hands the usable ones to ei_file, which appends an entry pointing back to the source line.
// event_index_sync_enabled then copies the enabled flags into the entries, and
// event_has_pending_handlers reads those copies, so a flag changed in a script shows there only
// after another sync. Entries keep plain pointers to script lines, so the index must be rebuilt
// when those lines go away.
TextLine *event_lists[EVENT_COUNT];
// Goes up with every clear, so a holder of an entry can tell that the lists have changed since.
unsigned event_index_generation = 0;

// The position is the event number: ACTION is 5, LOAD 36, WAVEEND 78. Inserting a word shifts the
// later numbers, which other code writes as literals. A missing entry at the end would be a null
// pointer, which event_number_of_word would read through.
static const char *const event_words[EVENT_COUNT] = {
    "", "", "", "", "", "ACTION", "ACTIVE", "APPACTIVE", "AGENT", "BAN", "CHAT", "CLOSE", "CONNECT",
    "CONNECTFAIL", "CTCPREPLY", "DCCSERVER", "DEHELP", "DEOP", "DEOWNER", "DEVOICE", "DIALOG", "DISCONNECT",
    "DNS", "ERROR", "EXIT", "FILERCVD", "FILESENT", "GETFAIL", "HELP", "HOTLINK", "INPUT", "INVITE", "JOIN",
    "KEYDOWN", "KEYUP", "KICK", "LOAD", "LOGON", "MIDIEND", "MODE", "NICK", "NOSOUND", "NOTICE", "NOTIFY", "OP",
    "OPEN", "OWNER", "PART", "PING", "PLAYEND", "PONG", "QUIT", "RAWMODE", "SENDFAIL", "SERV", "SERVERMODE",
    "SERVEROP", "SIGNAL", "SNOTICE", "SOCKCLOSE", "SOCKLISTEN", "SOCKOPEN", "SOCKREAD", "SOCKWRITE", "SONGEND",
    "START", "TABCOMP", "TEXT", "TOPIC", "UDPREAD", "UDPWRITE", "UNBAN", "UNLOAD", "UNOTIFY", "USERMODE", "VCMD",
    "VOICE", "WALLOPS", "WAVEEND",
};

const char *event_word_of_number(int number)
{
    return number >= 0 && number < EVENT_COUNT ? event_words[number] : "";
}

int event_number_of_word(const char *word)
{
    if (!word || !isalpha((unsigned char)word[0]))
        return -1;
    if (strcasecmp(word, "MP3END") == 0)
        return 64;
    char first = (char)toupper((unsigned char)word[0]);
    // Starts past the empty words, whose slots are filled by line kind and not by name.
    for (int i = 5; i < EVENT_COUNT; i++)
        if (event_words[i][0] == first && strcasecmp(event_words[i], word) == 0)
            return i;
    return -1;
}

void event_index_clear(int free_nodes)
{
    event_index_generation++;
    // Taken by reference, so that the heads in the array itself are reset.
    for (TextLine *&l : event_lists) {
        if (free_nodes)
            list_free(&l);
        l = nullptr;
    }
}

static void ei_file(int number, TextLine *line)
{
    ScriptFile *owner = line_owner(line);
    char pattern[BUF_LINE];
    // ACTION, NOTICE and TEXT entries can carry their match text when it is literal. Other entries
    // get an empty text and no flag.
    int literal = (number == 5 || number == 42 || number == 67) && event_literal_match_field(line->text, pattern);
    TextLine *h = list_append(event_lists[number], literal ? pattern : "", literal ? EVENT_ENTRY_LITERAL : 0);
    if (!h)
        return;
    event_lists[number] = h;
    // The list head's prev is its last node, here the entry just added. If that is the head
    // itself, the list was empty and has no earlier run to link.
    TextLine *e = h->prev;
    e->num1 = reinterpret_cast<intptr_t>(line);
    line_set_owner(e, owner);
    if (e == h)
        return;
    // The previous file's run learns where the next file begins.
    TextLine *before = e->prev;
    if (line_owner(before) == owner)
        return;
    // Walks back over the previous file's run until an entry that already has a link, or the head.
    // With entries a1 a2 b1, adding b1 links a2 and a1 to it; a later c1 links b1 and stops at a2.
    for (TextLine *p = before;; p = p->prev) {
        if (ientry_next_file(p))
            break;
        ientry_set_next_file(p, e);
        if (p == h)
            break;
    }
}

// The event word of an "on" line; 0 when the line has no well-formed level and word.
static int ei_on_word(const char *text, char *word)
{
    // Steps over the two letters of "on", so the caller must have checked the line's kind. "on
    // 1:TEXT:*:#:" leaves "1:TEXT:*:#:", and the text after its first colon yields TEXT.
    const char *p = text + strspn(text, " ") + 2;
    p += strspn(p, " ");
    if (strncasecmp(p, "me:", 3) == 0) {
        p += 3;
        p += strspn(p, " ");
    }
    const char *colon = strchr(p, ':');
    if (!colon)
        return 0;
    p = colon + 1;
    p += strspn(p, " ");
    size_t n = strlen(p);
    // A word too long for the buffer loses its closing colon or brace here and so counts as
    // malformed.
    if (n > BUF_NAME_CAP)
        n = BUF_NAME_CAP;
    memcpy(word, p, n);
    word[n] = 0;
    size_t cut = strcspn(word, ":{");
    // Read before the cut below overwrites the character it tests.
    int terminated = word[cut] != 0;
    word[cut] = 0;
    word[strcspn(word, " ")] = 0;
    return word[0] && terminated;
}

void script_event_index_build()
{
    event_index_clear(1);
    for (ScriptFile *f = remote_files; f; f = f->next) {
        if (f->kind != 2)
            continue;
        TextLine *l = f->lines;
        while (l && !rline_kind(l))
            l = l->next;
        while (l) {
            int k = (int)rline_kind(l);
            TextLine *next = rline_next_def(l);
            if (k == RKIND_RAW)
                ei_file(2, l);
            else if (k == RKIND_CTCP)
                ei_file(1, l);
            else if (k == RKIND_MENU)
                ei_file(0, l);
            else if (k == RKIND_DIALOG)
                ei_file(4, l);
            else if (k == RKIND_ON) {
                char word[BUF_NAME];
                if (!ei_on_word(l->text, word)) {
                    // A malformed line: the next line may be a definition the chain skipped.
                    next = l->next;
                    while (next && !rline_kind(next))
                        next = next->next;
                } else {
                    int n = event_number_of_word(word);
                    if (n >= 0)
                        ei_file(n, l);
                }
            }
            l = next;
        }
    }
    event_index_sync_enabled();
}

void event_index_sync_enabled()
{
    for (TextLine *list : event_lists)
        for (TextLine *e = list; e; e = e->next)
            ientry_enabled(e) = rline_enabled(ientry_source(e));
}

// The entry is only compared and never read, so the question can be asked about one that may be
// gone.
int event_index_has_node(const TextLine *entry)
{
    for (TextLine *list : event_lists)
        for (TextLine *e = list; e; e = e->next)
            if (e == entry)
                return 1;
    return 0;
}

int event_has_pending_handlers(int number)
{
    if (number < 0 || number >= EVENT_COUNT)
        return 0;
    for (TextLine *e = event_lists[number]; e; e = e->next) {
        if (!ientry_enabled(e))
            continue;
        ScriptFile *f = line_owner(e);
        // LOAD lines count only while their file's load_state is 1, and START lines below only
        // while its start_state is 1. An entry without an owner counts for neither.
        if (number == 36 && (!f || f->load_state != 1))
            continue;
        if (number == 65 && (!f || f->start_state != 1))
            continue;
        return 1;
    }
    return 0;
}
