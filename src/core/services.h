// The ground floor: text buffers and text-line lists, settings files and options, the value
// store, matching, sorting, digests, encodings, time formats, hash tables, ids and the state of
// the process. Core includes only its own headers and those of resources (the ids the resource
// script shares); what it asks of a folder above goes through a hook of core/hooks.h or a
// registry (the owners of ids in core/ids.h, the sort comparators in core/sort.h) that the
// start-up wiring fills.
// Services of core parts that other code reaches through this header.
#pragma once

#include <cstdint>

#include "core/timefmt.h"

#include "core/wintypes.h"
