/*
 * Defines the shared drag pointer, null while no selection is dragged.
 */
#include "display/textsel_state.h"

Window *textsel_drag_window = nullptr;
