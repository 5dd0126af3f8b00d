// A sound device for tests: every multimedia command is recorded, opens and closes are
// tracked by alias, and nothing sounds. Installed for its lifetime.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/resstr.h"

// Replaces the sound device through sound_set_seam and keeps a log of command strings instead of
// playing them. The command function also reads opens and closes out of the text to maintain the
// open map, which the alias lookup then answers from. The table's functions capture nothing and
// find the recorder through current(), so one recorder at a time can be in use.
struct SoundRecorderSeam {
    std::vector<std::string> commands;
    std::map<std::string, unsigned> open;
    // Grows with each aliased open and is not reused after a close: the first gets 10, the next
    // 11. Starting above 0 keeps ids apart from the lookup's 0 for an alias that is not open.
    unsigned next_id = 10;

    static SoundRecorderSeam *&current()
    {
        static SoundRecorderSeam *now = nullptr;
        return now;
    }
    SoundRecorderSeam()
    {
        current() = this;
        static const SoundSeam seam = {
            [] {}, [] {}, [](int) -> const void * { return nullptr; }, [](const void *) { return 0; },
            [](unsigned, unsigned) -> uintptr_t { return 0; }, [](unsigned) {},
            [](const char *command, char *, int, int) -> unsigned {
                SoundRecorderSeam *r = current();
                std::string c = command;
                r->commands.push_back(c);
                if (!c.compare(0, 5, "open ")) {
                    // The last " alias " counts, so a file name containing that word does not
                    // mislead it. The rest of the command is the alias: "open a.mp3 alias snd"
                    // opens "snd". An open without an alias is only logged.
                    size_t at = c.rfind(" alias ");
                    if (at != std::string::npos)
                        r->open[c.substr(at + 7)] = r->next_id++;
                } else if (!c.compare(0, 6, "close ")) {
                    r->open.erase(c.substr(6));
                }
                // Zero is the multimedia system's code for success, so commands never fail here,
                // even a close of an unknown alias.
                return 0;
            },
            [](const char *alias) -> unsigned {
                auto it = current()->open.find(alias);
                return it == current()->open.end() ? 0 : it->second;
            },
            [](unsigned, char *, int) { return 0; }, [](const char *, int) { return 0; }};
        sound_set_seam(&seam);
    }
    ~SoundRecorderSeam()
    {
        sound_set_seam(nullptr);
        current() = nullptr;
    }
    // Commands starting with the prefix.
    std::vector<std::string> with(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : commands)
            if (!c.compare(0, prefix.size(), prefix))
                out.push_back(c);
        return out;
    }
};
