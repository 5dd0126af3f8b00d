// Loading the settings at start-up: core's own keys and every feature's loader, in the one
// order the features rely on (a later loader reads what an earlier one set).
#pragma once

// Runs once, after initialisation and before the frame is made.
void startup_load_settings();
