// The start-up wiring: the registries and hooks through which the lower folders reach the
// parts above them, filled by the program before its first step.
#pragma once

// Fills every registry and hook. Only fills tables: nothing is loaded or run. Safe to call
// again (the test programs do, before their tests).
void wiring_install();
// A name for the first slot the wiring should have filled and did not, else null.
const char *wiring_first_empty();
// Ends the process, naming the slot, when one is empty.
void wiring_check();

// The interpreter's part (wiring_script.cpp): its command handlers from the folders above it
// and its hooks; the first slot of it left empty, else null.
void wiring_install_script();
const char *wiring_script_empty();
