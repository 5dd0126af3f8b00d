// What the speech-character code needs of COM, and where tests reach in: the factory that
// makes the server (CoCreateInstance in the program, an in-process fake in tests), the
// interface ids asked for, and the desktop's edges the characters are kept inside.
#pragma once

#include <windows.h>
#include <agtsvr.h>

extern const CLSID agent_clsid_server;
extern const IID agent_iid_server;        // IAgentEx
extern const IID agent_iid_character;     // IAgentCharacterEx
extern const IID agent_iid_balloon;       // IAgentBalloonEx
extern const IID agent_iid_commands;      // IAgentCommands
extern const IID agent_iid_property_sheet;
extern const IID agent_iid_audio_output;  // IAgentAudioOutputPropertiesEx
extern const IID agent_iid_notify_sink;   // IAgentNotifySinkEx

// Makes a new server object: S_OK and an owned pointer, or a failure.
typedef HRESULT (*AgentServerFactory)(IAgentEx **out);
// Null puts the system's back.
void agent_set_server_factory(AgentServerFactory factory);
// The desktop's right and bottom edges (null puts the system's back).
void agent_set_desktop_edges(void (*edges)(long *right, long *bottom));

// The server while one is connected, with the sink's registration id (-1 none).
IAgentEx *agent_server();
long agent_sink_id();
// The notify sink's handlers, as the server calls them.
void agent_on_request_start(long id);
void agent_on_request_complete(long id, long status);
void agent_on_click(long character_id, int keys, long x, long y);
void agent_on_command(long command_id);
