// The frame's private messages by id. The part that owns a message (the IRC engine its socket
// notices, DCC its transfers, the script sockets theirs...) registers its handler at start-up
// through the wiring; the frame's window procedure looks the id up and calls it. One table,
// so that a second owner of an id is refused at start-up instead of shadowing the first.
#pragma once

#include "core/wintypes.h"

// What the frame answers for the message (0 for a posted one).
typedef LRESULT (*MsgRouteHandler)(UINT message, WPARAM wparam, LPARAM lparam);

// The ids the table holds: the first 256 of the frame's private range.
constexpr UINT MSG_ROUTE_FIRST = 0x8000;
constexpr UINT MSG_ROUTE_COUNT = 256;

// 1 when the handler is registered for the id (also when it already was); 0 for a null
// handler, an id outside the table or one that another handler holds. A refusal is kept for
// msgroute_first_refused.
int msgroute_register(UINT message, MsgRouteHandler handler);
// The id's handler, or null.
MsgRouteHandler msgroute_find(UINT message);
// Takes the id's handler off the table; 1 when there was one.
int msgroute_unregister(UINT message);
// The number of ids with a handler.
int msgroute_count();
// Empties the table and forgets refusals (tests; the wiring fills it again).
void msgroute_clear();
// The first id refused since the last msgroute_clear_refused, 0 when none was.
UINT msgroute_first_refused();
void msgroute_clear_refused();
