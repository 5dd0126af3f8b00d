// The native build shows no dialogs: every picker is cancelled.
#ifndef _WIN32

#include "dialogs/picker.h"

static int picker_host_cancel(PickerRun *)
{
    return 0;
}

const PickerSeam *picker_system_seam()
{
    static const PickerSeam cancelled = {picker_host_cancel, picker_host_cancel};
    return &cancelled;
}

#endif
