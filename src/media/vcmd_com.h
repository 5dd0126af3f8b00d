// Where the voice-command code gets its COM objects: the system's classes by default, the
// tests' in-process fakes otherwise.
#pragma once

#include "media/sapi4.h"

struct VcmdFactory {
    HRESULT (*create_voice_cmd)(IVoiceCmdA **out);
    HRESULT (*create_mode_enum)(ISREnumA **out);
};
// Null puts the system's back.
void vcmd_set_factory(const VcmdFactory *factory);
