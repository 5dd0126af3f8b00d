// Speaking IRC and DCC events: an event kind (1-46) with its server line or record becomes a
// short sentence from the string table, prepared for speech and queued on the first loaded
// character with the user's speed, pitch and volume.
#pragma once

struct AgentCharacter;
struct ServerConnection;
struct ServerLine;
struct SpeechCharClass;

// What the sentence builder asks of the character code.
struct SpeechAgentSeam {
    // The first loaded character, else the default one loaded for conn; null when none loads.
    AgentCharacter *(*default_speaker)(ServerConnection *conn);
    // The number of texts still waiting on the character.
    int (*waiting)(AgentCharacter *character);
    // Queues a text (mode 1 speak, 2 think, 3 speak with the sound file): 1/0.
    int (*speak)(AgentCharacter *character, int mode, const char *text, const char *sound);
};
const SpeechAgentSeam *speech_agent_seam();
// Null puts the program's own back.
void speech_set_agent_seam(const SpeechAgentSeam *seam);

// The program's own seam calls these.
AgentCharacter *agent_default_speaker(ServerConnection *conn);
int agent_waiting_lines(AgentCharacter *character);
int agent_speak(AgentCharacter *character, int mode, const char *text, const char *sound);

// Every loaded character speaks the [agent] language from now on (US English when it cannot).
void agent_set_language_all();

// The system's character classes where the program runs (the C library's on the build host).
const SpeechCharClass *speech_system_classes();

// 1 when the user's switch for the kind is on (kinds outside 1..46 and the unused ones: 0).
int speech_kind_enabled(int kind, ServerLine *line, ServerConnection *conn);
// Called with the kind of every event offered for speech, before anything else (null: none);
// lets a test see which events its lines offer.
extern void (*speech_event_observer)(int kind);
// The channel or nick of the last spoken event that names one (cleared between tests).
extern char speech_last_target[1074];
