// Binary variables (&name): text-line nodes whose text is the name, one blank and the data
// bytes, with the data offset and length in the node.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/textline.h"

inline intptr_t &binvar_offset(TextLine *v) { return v->num1; }
inline intptr_t &binvar_length(TextLine *v) { return v->num2; }
inline intptr_t &binvar_owner(TextLine *v) { return v->num3; }
inline char *binvar_data(TextLine *v) { return v->text + binvar_offset(v); }

// Every binary variable, in creation order.
extern TextLine *binvar_list;

// The variable of that name (case ignored), or null; work is a line buffer.
TextLine *binvar_find(const char *name, char *work);
// Finds or makes the variable and gives it an empty buffer for capacity bytes: null when
// that buffer cannot be had (the variable is then removed).
TextLine *binvar_create(const char *name, int capacity, int key);
// Lets the variable hold length bytes of data, the new ones zero: 0 when memory runs out
// (the variable is then unchanged).
int binvar_grow(TextLine *var, int64_t length);
// Puts length bytes in place of the variable's data, keeping its name and owner: 0 when
// memory runs out (the variable is then unchanged).
int binvar_replace_data(TextLine *var, const void *data, int64_t length);
// Removes one variable.
void binvar_remove(TextLine *var);
// Drops the binary variables bound to a script run.
void binvar_end_invocation(int id);
// 1 for '&' followed by at least one character and no blank.
int binvar_valid_name(const char *name);

struct CommandContext;
struct IdfCall;
int cmd_bset(CommandContext *cmd);
int cmd_bunset(CommandContext *cmd);
int cmd_breplace(CommandContext *cmd);
int cmd_bread(CommandContext *cmd);
int cmd_bwrite(CommandContext *cmd);
int cmd_btrunc(CommandContext *cmd);
int idf_bvar(IdfCall *call);
int idf_bfind(IdfCall *call);

// File services of the file commands, apart for each platform: '\' paths, sharing allowed.
FILE *binvar_os_open(const char *path, const char *mode);
// 64-bit positioning and length: 1 done, 0 failed.
int binvar_os_seek(FILE *f, int64_t offset, int origin);
// The current 64-bit position into *at: 1 ok.
int binvar_os_tell(FILE *f, int64_t *at);
int binvar_os_set_length(FILE *f, int64_t length);
// The drive of the Windows folder ("C:"), empty when there is none.
void binvar_os_system_drive(char *out, int size);
