#include "core/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>


static std::vector<std::string> &call_record()
{
    static std::vector<std::string> calls;
    return calls;
}

// A long run notes steps every second; the record stays bounded by dropping the oldest half.
static const size_t RECORD_MAX = 65536;

void trace_call(const char *name)
{
    std::vector<std::string> &calls = call_record();
    if (calls.size() >= RECORD_MAX) calls.erase(calls.begin(), calls.begin() + RECORD_MAX / 2);
    calls.emplace_back(name ? name : "");
}

const std::vector<std::string> &trace_calls()
{
    return call_record();
}

void trace_calls_clear()
{
    call_record().clear();
}

int trace_was_called(const char *name)
{
    for (const std::string &s : call_record())
        if (name && s == name) return 1;
    return 0;
}

static std::vector<std::string> &note_record()
{
    static std::vector<std::string> notes;
    return notes;
}

static void journal_append(const std::string &line)
{
    // Kept open: opening the file for each note made busy stretches (a netsplit's thousands
    // of event notes) slow. Each note is flushed, so a reader outside sees it at once.
    static FILE *f = nullptr;
    static std::string opened;
    const char *path = std::getenv("QUIB_TRACE_JOURNAL");
    if (!path || !*path) return;
    if (!f || opened != path) {
        if (f) std::fclose(f);
        f = std::fopen(path, "ab");
        opened = path;
        if (!f) return;
    }
    std::fprintf(f, "%s\n", line.c_str());
    std::fflush(f);
}

void trace_note(const char *name, const char *detail)
{
    trace_call(name);
    std::string line = name ? name : "";
    line += '\t';
    // One note is one line of the journal: line breaks are written as \r and \n.
    for (const char *p = detail ? detail : ""; *p; p++) {
        if (*p == '\r')
            line += "\\r";
        else if (*p == '\n')
            line += "\\n";
        else
            line += *p;
    }
    std::vector<std::string> &notes = note_record();
    if (notes.size() >= RECORD_MAX) notes.erase(notes.begin(), notes.begin() + RECORD_MAX / 2);
    notes.push_back(line);
    journal_append(line);
}

const std::vector<std::string> &trace_notes()
{
    return note_record();
}

void trace_notes_clear()
{
    note_record().clear();
}
