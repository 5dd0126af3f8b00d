// The table of the seams whose system record the wiring installs: a row names the record for
// the start-up check and installs it. Records of the window system are the Windows build's
// rows; the host build's stay in the lower folders' *_host.cpp files.
#include "app/wiring_records.h"

#include "core/seam.h"
#include "display/background.h"
#include "display/colour.h"
#include "events/scriptwatch.h"
#include "irc/engine.h"
#include "net/dccxfer.h"
#include "media/vstore.h"

namespace {

struct SeamRow {
    const char *name;
    void (*install)();
    int (*installed)();
};

template <typename Seam, const Seam *(*record)()>
void install_row()
{
    seam_install(record());
}

template <typename Seam>
int row_installed()
{
    return seam_installed<Seam>() != nullptr;
}

const SeamRow seam_rows[] = {
    {"the DCC transfers' files record", install_row<DccFileSeam, wiring_dcc_files_record>, row_installed<DccFileSeam>},
    {"the IRC engine's system record", install_row<IrcSeam, wiring_irc_record>, row_installed<IrcSeam>},
#ifdef _WIN32
    {"the background pictures' system record", install_row<BackgroundSeam, wiring_background_record>,
     row_installed<BackgroundSeam>},
    {"the colours' system record", install_row<ColourSeam, wiring_colour_record>, row_installed<ColourSeam>},
    {"the script watcher's system record", install_row<ScriptWatchSeam, wiring_scriptwatch_record>,
     row_installed<ScriptWatchSeam>},
    {"the value store mover's system record", install_row<VstoreSeam, wiring_vstore_record>,
     row_installed<VstoreSeam>},
#endif
    {nullptr, nullptr, nullptr},
};

}  // namespace

void wiring_install_seams()
{
    for (const SeamRow *row = seam_rows; row->name; row++)
        row->install();
}

const char *wiring_seams_empty()
{
    for (const SeamRow *row = seam_rows; row->name; row++)
        if (!row->installed())
            return row->name;
    return nullptr;
}
