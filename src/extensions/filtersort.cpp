// The order of /filter's sort (sort type 3): by a column of each line, as text or as
// numbers, or by the comparator alias the command names.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/sort.h"
#include "core/text.h"
#include "core/textline.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/services.h"

namespace {

struct SortAliasState {
    char text[BUF_LINE];  // "$name($1,$2)"; empty when none is installed
    ScriptFile *file;
    int running;
};
SortAliasState sort_alias;

int column_is_number(const char *s)
{
    if (*s == '+' || *s == '-')
        s++;
    return isdigit((unsigned char)*s);
}

// The column text up to its end character.
size_t column_length(const char *column, int end_char)
{
    const char *end = end_char ? strchr(column, end_char) : nullptr;
    return end ? (size_t)(end - column) : strlen(column);
}

// Evaluates the comparator alias for two columns; 1 with the result when it succeeded.
int compare_by_alias(const char *col_a, const char *col_b, ServerConnection *conn, int *result)
{
    if (!sort_alias.text[0])
        return 0;
    // Each comparison has its own work buffer: the alias may run other sorts, and the
    // text it is evaluated in must not be shared with any other comparison.
    char work[BUF_LINE];
    buf_copy(work, sort_alias.text);
    sort_alias.running++;
    const char *value = script_eval_text(conn ? conn->status_window : nullptr, work, col_a, col_b, 0, 0, 0,
                                         sort_alias.file, conn);
    sort_alias.running--;
    int ok = value != nullptr;
    if (ok)
        *result = sort_sign(strtol(value, nullptr, 10));
    return ok;
}

}  // namespace

int filter_compare_lines(const TextLine *a, const TextLine *b, void *context)
{
    ServerConnection *conn = static_cast<ServerConnection *>(context);
    int flags = (int)a->num2, end_char = (int)(unsigned char)a->num6;
    int has_a = a->num1 >= 0, has_b = b->num1 >= 0;
    const char *col_a = has_a ? sort_from_offset(a->text, a->num1) : "";
    const char *col_b = has_b ? sort_from_offset(b->text, b->num1) : "";
    int result;
    if ((flags & SORT_FILTER_ALIAS) && compare_by_alias(col_a, col_b, conn, &result))
        return result;
    if (flags & SORT_FILTER_NUMERIC) {
        int num_a = column_is_number(col_a), num_b = column_is_number(col_b);
        if (num_a && num_b) {
            int r = sort_sign_of(sort_number(col_a) - sort_number(col_b));
            if (!r)
                r = sort_nocase(col_a, col_b);
            return (flags & SORT_FILTER_REVERSE) ? -r : r;
        }
        // Lines without a number stay after the numbers in either direction.
        return num_a ? -1 : num_b ? 1 : 0;
    }
    if (!has_a || !has_b)
        return has_a == has_b ? 0 : has_a ? -1 : 1;
    int r = sort_nocase_n(col_a, column_length(col_a, end_char), col_b, column_length(col_b, (int)(unsigned char)b->num6));
    if (!r)
        r = sort_nocase(col_a, col_b);
    return (flags & SORT_FILTER_REVERSE) ? -r : r;
}

TextLine *filter_sort_lines(TextLine *head, void *context)
{
    if (sort_alias.running)
        return nullptr;  // a /filter sort inside the comparator alias is refused
    return sort_merge(head, [context](const TextLine *a, const TextLine *b) {
        return sort_compare_lines(a, b, SORT_FILTER, context);
    });
}

int sort_alias_install(const char *alias_name, ScriptFile *file)
{
    if (sort_alias.running || !alias_name || !alias_name[0])
        return 0;
    char text[BUF_LINE];
    snprintf(text, sizeof text, "$%s($1,$2)", alias_name);
    buf_copy(sort_alias.text, text);
    sort_alias.file = file;
    return 1;
}

void sort_alias_clear()
{
    if (sort_alias.running)
        return;
    sort_alias.text[0] = 0;
    sort_alias.file = nullptr;
}

int sort_alias_running() { return sort_alias.running > 0; }
