// Background pictures of windows and of the MDI client.
#pragma once

struct Window;

// The record that holds the MDI client's background ("@mdi"), or null.
extern Window *background_main;

// Creates the MDI client's background record and loads its picture (start-up).
void background_init_main();
