// Script hash tables: named tables of text or binary items, timed items driven by the
// one-second tick, and the table files (text, binary and INI).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/hashtable.h"
#include "core/text.h"

struct TextLine;
struct CommandContext;
struct IdfCall;

struct ScriptHashTable {
    char name[BUF_NAME];
    int size;  // the size asked for (1..10,000), shown by .size
    HashTable table;
    ScriptHashTable *next;
};

// Every table, in creation order.
extern ScriptHashTable *htable_list;
// The timed items (null when there are none).
extern TextLine *htable_timed_list;

// The table of that name (ASCII case ignored), or null.
ScriptHashTable *htable_find(const char *name);
// Appends a new table (the caller made sure the name is free): null when memory runs out.
ScriptHashTable *htable_make(const char *name, int size);
// Sets an item: a copy of length bytes (length -1: a text). 1 done, 0 no memory.
int htable_set(ScriptHashTable *t, const char *item, const void *data, int length);
// Sets an item from n bytes, kept as a text (text 1) or as binary data.
int htable_store(ScriptHashTable *t, const char *item, const void *data, size_t n, int text);
// Removes an item and frees its data: 1 when it existed.
int htable_unset(ScriptHashTable *t, const char *item);
// Frees a table with its items and timed nodes.
void htable_free(ScriptHashTable *t);
// Frees every table and the timed list (shutdown).
void htable_free_all();
// The timed items: op 0 one tick, 1 remove the nodes of table `text`, 2 remove the node of
// "table item" `text`, 3 find it.
TextLine *htable_timed_items(const char *text, int op);

// Regular-expression matching of $hregex and the regex flags of $hfind: 1 match, 0 none.
// The script matcher (it records the captures for $regml); tests may put their own.
extern int (*htable_regex_match)(const char *pattern, const char *subject);

// The allocation of item data blocks; tests put their own in place to make it fail.
extern void *(*htable_alloc)(size_t size);

int cmd_hmake(CommandContext *cmd);
int cmd_hfree(CommandContext *cmd);
int cmd_hadd(CommandContext *cmd);
int cmd_hdel(CommandContext *cmd);
int cmd_hload(CommandContext *cmd);
int cmd_hsave(CommandContext *cmd);
int idf_hget(IdfCall *call);
int idf_hfind(IdfCall *call);

// Readers of the table files, apart from the commands so that fuzzing reaches them. Each
// calls store for every item read; a store answering 0 ends the load with result 2.
// Results: 0 the whole file read (a record cut by the end of the file ends it normally),
// 1 the file holds a name longer than allowed, 2 store failed, 3 a read error.
typedef int (*HtableStore)(void *ctx, const char *name, const void *data, size_t length, int text);
int htable_read_text(const unsigned char *bytes, size_t size, int data_only, HtableStore store, void *ctx);
int htable_read_binary(const unsigned char *bytes, size_t size, int data_only, HtableStore store, void *ctx);
