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
