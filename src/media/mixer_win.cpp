// The system's mixer functions behind MixerSeam: mixer 0 opened for each operation.
#include <windows.h>
#include <mmsystem.h>

#include "media/mixer.h"

// One request is a chain in which each step needs the last one's result: the open handle finds the
// line by component type, the line's ID finds the control, and the control's ID reads or sets the
// value. The result turns 1 only after the last step, and *value is written only by a successful
// read. Failures after the open fall through the nested blocks to the single mixerClose, so a new
// early return in between would leak the handle.
static int mixer_win_control(unsigned line_type, unsigned control_type, unsigned *value, int set)
{
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
        return 0;
    int ok = 0;
    MIXERLINEA line;
    ZeroMemory(&line, sizeof line);
    // The mixer functions tell the structure's version by its size, so each cbStruct is set after
    // the zeroing and before the call.
    line.cbStruct = sizeof line;
    line.dwComponentType = line_type;
    if (mixerGetLineInfoA((HMIXEROBJ)mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER) ==
        MMSYSERR_NOERROR) {
        MIXERCONTROLA control;
        ZeroMemory(&control, sizeof control);
        control.cbStruct = sizeof control;
        MIXERLINECONTROLSA controls;
        ZeroMemory(&controls, sizeof controls);
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line.dwLineID;
        controls.dwControlType = control_type;
        controls.cControls = 1;
        // With ONEBYTYPE the answer is a single control, written into this function's own
        // structure, so count, element size and pointer describe just that one.
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        if (mixerGetLineControlsA((HMIXEROBJ)mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) ==
            MMSYSERR_NOERROR) {
            // One value applied to every channel.
            MIXERCONTROLDETAILS_UNSIGNED detail;
            // A write sends this value; a read overwrites it.
            detail.dwValue = *value;
            MIXERCONTROLDETAILS details;
            ZeroMemory(&details, sizeof details);
            details.cbStruct = sizeof details;
            details.dwControlID = control.dwControlID;
            details.cChannels = 1;
            details.cbDetails = sizeof detail;
            details.paDetails = &detail;
            MMRESULT r = set ? mixerSetControlDetails((HMIXEROBJ)mixer, &details,
                                                      MIXER_SETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER)
                             : mixerGetControlDetailsA((HMIXEROBJ)mixer, &details,
                                                       MIXER_GETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER);
            if (r == MMSYSERR_NOERROR) {
                if (!set)
                    *value = detail.dwValue;
                ok = 1;
            }
        }
    }
    mixerClose(mixer);
    return ok;
}

static const MixerSeam mixer_system_record = {mixer_win_control};

const MixerSeam *mixer_system_seam()
{
    return &mixer_system_record;
}
