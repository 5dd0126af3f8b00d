// A speaking character on a recording seam: the texts queued for speech, the events offered
// (noted as "speech_speak_event" with their kind) and a queue length the test sets.
#pragma once

#include <string>
#include <vector>

#include "core/trace.h"
#include "media/speechevent.h"

struct SpeechRecord {
    std::vector<std::string> spoken;
    int waiting = 0;     // texts already waiting on the character
    bool loads = true;   // whether a character can be had
    SpeechAgentSeam seam{};

    static SpeechRecord *&now()
    {
        static SpeechRecord *current = nullptr;
        return current;
    }
    SpeechRecord()
    {
        now() = this;
        seam.default_speaker = [](ServerConnection *) {
            return now()->loads ? (AgentCharacter *)&now()->seam : nullptr;
        };
        seam.waiting = [](AgentCharacter *) { return now()->waiting; };
        seam.speak = [](AgentCharacter *, int, const char *text, const char *) {
            now()->spoken.push_back(text);
            return 1;
        };
        speech_set_agent_seam(&seam);
        speech_event_observer = [](int kind) { trace_note("speech_speak_event", std::to_string(kind).c_str()); };
        speech_last_target[0] = 0;
    }
    ~SpeechRecord()
    {
        speech_set_agent_seam(nullptr);
        speech_event_observer = nullptr;
        now() = nullptr;
    }
};
