// The start-up command line: switches that choose the settings location, the identity and
// the first server, and an irc: link that may go to an instance already running.
#pragma once

#include "core/process.h"
#include "core/text.h"

// Values the command line leaves for later start-up steps.
extern int cmdline_no_connect;              // -noconnect
extern char cmdline_link[BUF_PATH];         // an irc: link, opened after start-up
extern char cmdline_link_password[BUF_NAME]; // the server password before "@" in the link
extern char cmdline_nick[BUF_NAME];         // -n, before the comma
extern char cmdline_anick[BUF_NAME];        // -n, after the comma

// Forgets every value above (tests, and a second parse).
void cmdline_reset();

// What parsing does outside itself. Tests install a recording seam.
struct CmdlineSeam {
    // The settings location switches, in the order given: -portable, -r and -i (a null
    // folder or file leaves that part alone).
    void (*apply_location)(int portable, const char *folder, const char *file);
    // Offers the link to a running instance: 1 when one took it.
    int (*hand_off_link)(const char *link);
};
// Null restores the program's own.
void cmdline_set_seam(const CmdlineSeam *seam);

// Parses a command line: 1 go on with start-up, 0 end it (the link went to a running
// instance, or a smart-drive stop or clean-up switch was given).
int cmdline_parse_text(const char *text);

// Hands the link to the first running instance that answers the probe (window system);
// 1 when one took it.
int cmdline_hand_off_link(const char *link);
