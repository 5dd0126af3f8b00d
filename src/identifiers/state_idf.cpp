// Script-state identifiers: the loaded alias files and aliases, and the groups of the
// remote scripts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "events/scripts.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "script/records.h"
#include "script/services.h"

namespace {

int state_text(IdfCall *call, const char *text)
{
    buf_copy(call->value, BUF_LINE, text ? text : "");
    return idf_done(call);
}

int state_number(IdfCall *call, long long n)
{
    snprintf(call->value, 32, "%lld", n);
    return idf_done(call);
}

// The body of a definition line: what follows the alias's name (after an "alias" word and
// its switches in remote scripts), leading blanks skipped.
const char *state_alias_body(const char *line, const char *name)
{
    const char *p = line;
    for (int words = 0; words < 4; words++) {
        while (*p == ' ')
            p++;
        size_t n = strcspn(p, " ");
        if (!n)
            break;
        int is_name = n == strlen(name) && strncasecmp(p, name, n) == 0;
        p += n;
        if (is_name) {
            while (*p == ' ')
                p++;
            return p;
        }
    }
    return "";
}

}  // namespace

int idf_alias(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return state_text(call, "");
    if (num_is_integer(arg)) {
        long long n = idf_read_int(arg), count = 0;
        if (n > 9998)
            n = 9998;
        for (ScriptFile *f = alias_files; f; f = f->next)
            if (++count == n)
                return state_text(call, f->path);
        return n <= 0 ? state_number(call, count) : state_text(call, "");
    }
    ScriptFile *f = alias_find_file(arg);
    return state_text(call, f ? f->path : "");
}

int idf_isalias(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    char name[BUF_LINE];
    TextLine *def = *arg ? alias_find(arg, name, call->file) : nullptr;
    const char *p = idf_property(call);
    if (!strcasecmp(p, "fname")) {
        ScriptFile *f = def ? line_owner(def) : nullptr;
        return state_text(call, f && scriptfile_is_valid(f) ? f->path : "");
    }
    if (!strcasecmp(p, "alias"))
        return state_text(call, def && def->text ? state_alias_body(def->text, name) : "");
    if (*p)
        return state_text(call, "");
    return state_text(call, def ? "$true" : "$false");
}

int idf_group(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return state_text(call, "");
    int by_number = isdigit((unsigned char)arg[0]) != 0;
    long long n = by_number ? idf_read_int(arg) : 0, count = 0;
    if (n > 9998)
        n = 9998;
    TextLine *found = nullptr;
    ScriptFile *file = nullptr;
    for (ScriptFile *f = remote_files; f && !found; f = f->next) {
        if (f->kind != 2)
            continue;
        for (TextLine *l = f->lines; l; l = l->next) {
            if (rline_kind(l) != RKIND_GROUP_ON && rline_kind(l) != RKIND_GROUP_OFF)
                continue;
            count++;
            const char *t = l->text ? l->text : "";
            while (*t == ' ')
                t++;
            size_t word = strcspn(t, " ");
            if (by_number ? count == n : word == strlen(arg) && strncasecmp(t, arg, word) == 0) {
                found = l;
                file = f;
                break;
            }
        }
    }
    if (by_number && n <= 0)
        return state_number(call, count);
    if (!found)
        return state_text(call, "");
    const char *status = rline_kind(found) == RKIND_GROUP_ON ? "on" : "off";
    char name[BUF_LINE];
    const char *t = found->text;
    while (*t == ' ')
        t++;
    buf_copy(name, BUF_LINE, t);
    name[strcspn(name, " ")] = 0;
    const char *p = idf_property(call);
    if (!strcasecmp(p, "status"))
        return state_text(call, status);
    if (!strcasecmp(p, "name"))
        return state_text(call, name);
    if (!strcasecmp(p, "fname"))
        return state_text(call, file->path);
    if (*p)
        return state_text(call, "");
    return state_text(call, arg[0] == '#' ? status : name);
}
