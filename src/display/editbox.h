// Edit box input, submit and history.
#pragma once

// Frees the kept copy of the last typed command line (shutdown).
void editbox_free_last_line();
