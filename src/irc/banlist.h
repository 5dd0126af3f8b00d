// What a channel window knows of its ban (0), ban-exception (1) and invite-exception (2)
// lists, and the connection's timed unbans.
#pragma once

#include "irc/services.h"

struct IdfCall;

// The list of a channel window by index, or null for another index.
TextLine **banlist_of(Window *channel, int list);
// The entry whose mask equals the mask without regard to case, or null.
TextLine *banlist_find(TextLine *list, const char *mask);
// Removes any entry of the mask; with add and a setter, puts a fresh entry in front.
// Nonzero when an entry was added.
int banlist_add(Window *channel, const char *setter, const char *address, const char *mask, int add, int list);
// Field 0 mask, 1 setter (with "!address" when known), 2 the time as a date, 3 the time
// number. out and scratch are BUF_LINE buffers.
void banlist_entry_field(const TextLine *entry, char *out, char *scratch, int field);
// Frees the three lists and clears their states.
void banlist_free_all(Window *channel);
// $ibl, $banlist, $iel, $iil.
int idf_banlist(IdfCall *call);

// Timed unbans: node text "channel mask", tag the seconds left.
void ban_timer_add(const char *channel, const char *mask, int seconds, ServerConnection *conn);
void ban_timer_tick(ServerConnection *conn);
void ban_timer_remove(const char *channel, const char *mask, ServerConnection *conn);
int ban_timer_get(const char *channel, const char *mask, ServerConnection *conn);
