#include "core/standin.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>


static std::vector<std::string> &call_record()
{
    static std::vector<std::string> calls;
    return calls;
}

// A long run calls stand-ins every second; keep the record bounded by dropping the oldest half.
static const size_t RECORD_MAX = 65536;

void standin_called(const char *name)
{
    std::vector<std::string> &calls = call_record();
    if (calls.size() >= RECORD_MAX) calls.erase(calls.begin(), calls.begin() + RECORD_MAX / 2);
    calls.emplace_back(name ? name : "");
}

const std::vector<std::string> &standin_calls()
{
    return call_record();
}

void standin_calls_clear()
{
    call_record().clear();
}

int standin_was_called(const char *name)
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
    const char *path = std::getenv("QUIB_STANDIN_JOURNAL");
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

void standin_note(const char *name, const char *detail)
{
    standin_called(name);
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

const std::vector<std::string> &standin_notes()
{
    return note_record();
}

void standin_notes_clear()
{
    note_record().clear();
}

namespace {

struct Answer {
    int value;
    std::string text;
};

std::map<std::string, Answer> &answers()
{
    static std::map<std::string, Answer> a;
    return a;
}

}  // namespace

void standin_set_answer(const char *name, int value, const char *text)
{
    answers()[name ? name : ""] = Answer{value, text ? text : ""};
}

int standin_answer(const char *name)
{
    auto it = answers().find(name ? name : "");
    return it == answers().end() ? 0 : it->second.value;
}

const char *standin_answer_text(const char *name)
{
    auto it = answers().find(name ? name : "");
    return it == answers().end() ? "" : it->second.text.c_str();
}

int standin_has_answers()
{
    return answers().empty() ? 0 : 1;
}

void standin_answers_clear()
{
    answers().clear();
}
