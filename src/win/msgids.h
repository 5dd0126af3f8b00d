// The ids of the frame's timers and of the private messages every part posts to the frame.
// They lie below everything that posts them, so that a part names the frame's message without
// reaching up to the frame, which handles them.
#pragma once

#include "core/wintypes.h"

// Frame timers (ids are fixed).
constexpr UINT TIMER_ACTIVATE = 122;
constexpr UINT TIMER_DDE_QUEUE = 123;
constexpr UINT TIMER_SWITCHBAR_BLINK = 124;
constexpr UINT TIMER_POPUP_DESTROY = 126;
constexpr UINT TIMER_FLASH = 127;
constexpr UINT TIMER_TRAY_RESTORE = 128;
constexpr UINT TIMER_CUSTOM_MOUSE = 129;
constexpr UINT TIMER_TRAY_SENT = 130;
constexpr UINT TIMER_TRAY_RECEIVED = 131;
constexpr UINT TIMER_TRAY_CONNECTING = 132;
constexpr UINT TIMER_DCC_SEND_START = 133;
constexpr UINT TIMER_AGENT = 134;
constexpr UINT TIMER_AGENT_SLOW = 136;
constexpr UINT TIMER_KEEP_ON_TOP = 137;
constexpr UINT TIMER_NICKLIST_PANEL = 138;
constexpr UINT TIMER_UPDATE_CHECK = 139;
// Counts query close guards down; apart from the panel timer so that neither keeps the other
// running.
constexpr UINT TIMER_CLOSE_GUARD = 140;
// Turns nick-list drawing back on after a burst of server lines (its own timer procedure).
constexpr UINT TIMER_NICKLIST_REDRAW = 141;
// Redraws the text panes' scroll bars after a burst of server lines (its own timer procedure).
constexpr UINT TIMER_SCROLLBAR_REDRAW = 142;

constexpr UINT WM_COMMAND_MESSAGE = 0x0111;

// Every private message of the frame lies in the application range; the frame's window
// procedure hands each message there to frame_on_private, so a new one needs no other change.
constexpr UINT MSG_FRAME_PRIVATE_FIRST = 0x8000;
constexpr UINT MSG_FRAME_PRIVATE_LAST = 0xBFFF;
// Private messages the frame itself posts or sends (the rest are in frame.cpp's table).
constexpr UINT MSG_IDENTD_START = 0x8029;
constexpr UINT MSG_FINGER_SERVER_START = 0x802D;
constexpr UINT MSG_DCC_SERVER_START = 0x8033;
constexpr UINT MSG_BAR_REFRESH = 0x8042;
constexpr UINT MSG_LOCK_REQUEST = 0x8043;
constexpr UINT MSG_AGENT_VISIBILITY = 0x8047;
// The speech characters' AGENT events: posted by the server's call-backs so that script runs
// only after the server call has returned.
constexpr UINT MSG_AGENT_EVENTS = 0x8067;
// Phrases the voice-command service heard: VCMD fires once its call has returned.
constexpr UINT MSG_VCMD_HEARD = 0x8068;
constexpr UINT MSG_CONN_TOGGLE = 0x8054;
constexpr UINT MSG_CHANFOLDER_OPEN = 0x8053;
constexpr UINT MSG_URL_OPEN = 0x805A;
constexpr UINT MSG_EDITOR_CLOSE = 0x8050;
constexpr UINT MSG_CHILD_RELAYOUT = 0x806F;
