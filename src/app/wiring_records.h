// The system records of the lower folders' seams, built here at the top since they reach the
// parts above those folders; the start-up wiring installs each in its module's slot.
#pragma once

struct BackgroundSeam;
struct ColourSeam;
struct DccFileSeam;
struct IrcSeam;
struct ScriptWatchSeam;
struct VstoreSeam;

// Installs every record; on the build host the lower folders keep their own records of the
// window system, and only those that are the same on every build are installed.
void wiring_install_seams();
// A name for the first seam whose record is not installed, else null.
const char *wiring_seams_empty();

const DccFileSeam *wiring_dcc_files_record();
// The IRC engine's: the system's slots are each build's own, the services the same.
const IrcSeam *wiring_irc_record();
void wiring_irc_fill_services(IrcSeam *seam);

#ifdef _WIN32
const BackgroundSeam *wiring_background_record();
const ColourSeam *wiring_colour_record();
const ScriptWatchSeam *wiring_scriptwatch_record();
const VstoreSeam *wiring_vstore_record();
#endif
