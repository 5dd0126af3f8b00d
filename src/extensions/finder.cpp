// The file finder: $findfile and $finddir walk a folder and its subfolders for names that
// match one or more wildcard masks, answering the N-th match or their number, running a
// command for each or filling a list window.
#include "extensions/finder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/files.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "extensions/filter.h"
#include "extensions/textfiles.h"
#include "identifiers/builtins.h"
#include "irc/services.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

int (*finder_break_pressed)() = input_break_pressed;

namespace {

struct FinderEntry {
    std::string name;
    int is_folder;
};

int finder_collect(const char *name, int is_folder, uint64_t, void *ctx)
{
    ((std::vector<FinderEntry> *)ctx)->push_back({name, is_folder});
    return 1;
}

// The name against the mask; a name without a '.' also as "name." when the mask has one, so
// that "*.*" takes names without an extension.
int finder_name_matches(const char *mask, const char *name)
{
    if (text_match_wild(mask, name, 0))
        return 1;
    if (strchr(name, '.') || !strchr(mask, '.'))
        return 0;
    std::string dotted = std::string(name) + ".";
    return text_match_wild(mask, dotted.c_str(), 0);
}

}  // namespace

// One search of several masks: the paths the masks took, by ASCII-lowered path, and each
// folder's listing as the first mask read it. Every mask walks the same listings, so that a
// path names one entry throughout and a folder is read from the disk once, not once a mask.
struct FinderSeen {
    // The keys' text, in blocks that never move: a string of its own for each of 100,000
    // paths took a third of a search of two masks over them.
    std::unordered_set<std::string_view> keys;
    std::vector<std::unique_ptr<char[]>> blocks;
    char *free_at = nullptr;
    size_t free_left = 0;
    std::unordered_map<std::string, std::vector<FinderEntry>> listings;
};

FinderSeen *finder_seen_new()
{
    return new (std::nothrow) FinderSeen;
}

void finder_seen_free(FinderSeen *seen)
{
    delete seen;
}

int finder_seen_add(FinderSeen *seen, const char *path)
{
    size_t len = strlen(path);
    try {
        if (seen->free_left < len) {
            size_t size = len > 65536 ? len : 65536;
            seen->blocks.push_back(std::unique_ptr<char[]>(new char[size]));
            seen->free_at = seen->blocks.back().get();
            seen->free_left = size;
        }
        char *key = seen->free_at;
        for (size_t i = 0; i < len; i++)
            key[i] = (char)text_lower_ascii(path[i]);
        if (!seen->keys.insert(std::string_view(key, len)).second)
            return 1;
        seen->free_at += len;
        seen->free_left -= len;
        return 0;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

namespace {

// The folder's entries: read from the disk, or within a search of several masks as the first
// mask read them. Null without memory.
const std::vector<FinderEntry> *finder_listing(const char *folder, FinderSeen *seen, std::vector<FinderEntry> *own)
{
    try {
        if (!seen) {
            fsys_list_kinds(folder, "*", finder_collect, own);
            return own;
        }
        auto found = seen->listings.find(folder);
        if (found != seen->listings.end())
            return &found->second;
        std::vector<FinderEntry> &entries = seen->listings[folder];
        fsys_list_kinds(folder, "*", finder_collect, &entries);
        return &entries;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

int file_walk_matches(char *folder, const char *mask, char *out, int n, Window *list, int kind, const char *command,
                      int depth, EvalContext *ctx, int short_form, FinderSeen *seen, uint32_t *counts)
{
    int count = 0;
    if (out)
        out[0] = 0;
    size_t base = strlen(folder);
    std::vector<FinderEntry> own;
    const std::vector<FinderEntry> *listing = finder_listing(folder, seen, &own);
    if (!listing)
        return WALK_NO_MEMORY;
    // Listings stay where they are while others are added: the walk below adds its folders'.
    const std::vector<FinderEntry> &entries = *listing;
    for (const FinderEntry &e : entries) {
        if ((e.is_folder && kind == WALK_FILES) || (!e.is_folder && kind == WALK_FOLDERS))
            continue;
        if (!finder_name_matches(mask, e.name.c_str()))
            continue;
        char path[BUF_PATH];
        snprintf(path, sizeof path, "%s%s", folder, e.name.c_str());
        if (short_form)
            path_get_short(path);
        if (seen) {
            int was = finder_seen_add(seen, path);
            if (was < 0)
                return WALK_NO_MEMORY;
            if (was)
                continue;
        }
        if (counts)
            *counts = e.is_folder ? ((*counts & 0xffff) | (((*counts >> 16) + 1) & 0xffff) << 16)
                                  : ((*counts & 0xffff0000u) | ((*counts + 1) & 0xffff));
        count++;
        if (n == 0 || count == n) {
            if (list && !filter_controls.add(list->listHwnd, FILTER_CTL_LIST, path, colour_ref(COLOUR_GRAY)))
                return WALK_NO_MEMORY;
            if (command) {
                int r = ctx ? script_run_nested(ctx, ctx->window, ctx->file, ctx->invocation, ctx->conn, command, path)
                            : script_run_nested(nullptr, nullptr, nullptr, 0, nullptr, command, path);
                if (r <= 0)
                    return r < 0 ? WALK_NO_MEMORY : WALK_COMMAND_FAILED;
                if (r == 2)
                    return WALK_HALTED;
            }
            if (seen && finder_break_pressed())
                return WALK_BREAK;
        }
        if (n > 0 && count == n) {
            if (out)
                buf_copy(out, BUF_PATH, path);
            return count;
        }
    }
    if (depth < 2)
        return count;
    for (const FinderEntry &e : entries) {
        if (!e.is_folder)
            continue;
        if (base + e.name.size() + 2 >= (size_t)BUF_PATH)
            continue;
        snprintf(folder + base, (size_t)BUF_PATH - base, "%s\\", e.name.c_str());
        int r = file_walk_matches(folder, mask, out, n > 0 ? n - count : 0, list, kind, command, depth - 1, ctx,
                                  short_form, seen, counts);
        folder[base] = 0;
        if (r < 0)
            return r;
        count += r;
        if (out && out[0])
            break;
    }
    return count;
}

namespace {

// The mask text split at ';', each trimmed and its inner runs of blanks made one.
std::vector<std::string> finder_masks(const char *text)
{
    std::vector<std::string> masks;
    std::string cur;
    for (const char *p = text;; p++) {
        if (*p == ';' || !*p) {
            std::string m;
            for (char c : cur)
                if (c != ' ' || (!m.empty() && m.back() != ' '))
                    m += c;
            while (!m.empty() && m.back() == ' ')
                m.pop_back();
            masks.push_back(m);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    return masks;
}

}  // namespace

int idf_finddir(IdfCall *call)
{
    int first = token_arg_count(call->ident) == 0;
    int answer;
    if (!idf_args_ready(call, 99, 3, 5, &answer)) {
        // A command in the last place keeps its text as written until it runs.
        if (first && answer == IDF_EVAL_ARGS) {
            int argc = idf_arg_count(call);
            TextLine *last = idf_arg(call, argc - 1);
            const char *t = last && last->text ? last->text : "";
            int command_place = argc == 5 || (argc == 4 && !num_is_integer(t));
            if (command_place && t[0] != '$' && t[0] != '%')
                token_state(last) = TOKEN_EVALUATED;
        }
        return answer;
    }
    int argc = idf_arg_count(call);
    for (int i = 0; i < argc; i++)
        if (!idf_arg_text(call, i)[0])
            return idf_answer(call, "");
    int folders = call->selector == 1;
    char name[BUF_PATH], folder[BUF_PATH];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    text_unquote(name);
    if (!path_full(name, folder)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    size_t len = strlen(folder);
    if (len && folder[len - 1] != '\\' && len + 1 < (size_t)BUF_PATH)
        buf_append(folder, BUF_PATH, "\\");
    std::string mask_text = idf_arg_text(call, 1);
    long long n = atoll(idf_arg_text(call, 2));
    if (n < 0 || !num_is_integer(idf_arg_text(call, 2)))
        n = 0;
    int depth = 999;
    std::string target;
    if (argc >= 4) {
        const char *fourth = idf_arg_text(call, 3);
        if (num_is_integer(fourth)) {
            depth = atoi(fourth);
            if (argc == 5)
                target = idf_arg_text(call, 4);
        } else {
            target = fourth;
            if (argc == 5)
                depth = atoi(idf_arg_text(call, 4));
        }
    }
    Window *list = nullptr;
    std::string command;
    if (!target.empty() && target[0] == '@') {
        list = win_find_by_name(target.c_str(), call->conn);
        if (!list || !list->listHwnd)
            return idf_answer(call, "");
    } else if (!target.empty()) {
        command = target;
    }
    int short_form = strcasecmp(idf_property(call), "shortfn") == 0;
    EvalContext *ctx = call->ctx;
    uint32_t counts = ctx ? ctx->found_counts : 0;
    counts &= folders ? 0x0000ffffu : 0xffff0000u;
    std::vector<std::string> masks = finder_masks(mask_text.c_str());
    FinderSeen *seen = nullptr;
    if (masks.size() > 1 && !(seen = finder_seen_new())) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    idf_done(call);
    char out[BUF_PATH];
    long long total = 0;
    int result = IDF_VALUE;
    call->value[0] = 0;
    for (const std::string &m : masks) {
        if (m.empty())
            continue;
        int r = file_walk_matches(folder, m.c_str(), out, (int)n, list, folders ? WALK_FOLDERS : WALK_FILES,
                                  command.empty() ? nullptr : command.c_str(), depth, ctx, short_form, seen, &counts);
        // Records can go while a command runs: the list window is looked up again.
        if (list && !win_find_by_name(target.c_str(), call->conn))
            list = nullptr;
        if (r == WALK_BREAK) {
            sound_error_beep(0);
            char text[BUF_LINE];
            res_string(STR_ERR_BREAK, text);
            script_report_command_error(nullptr, text, nullptr, 6);
            result = IDF_ERROR;
            break;
        }
        if (r == WALK_NO_MEMORY) {
            result = idf_fail(call, IDF_ERR_MEMORY);
            break;
        }
        if (r == WALK_COMMAND_FAILED) {
            result = IDF_ERROR;
            break;
        }
        if (r == WALK_HALTED) {
            call->value[0] = 0;
            break;
        }
        if (n > 0) {
            if (out[0]) {
                buf_copy(call->value, BUF_LINE, out);
                break;
            }
            n -= r;
            continue;
        }
        total += r;
        snprintf(call->value, 32, "%lld", total);
    }
    finder_seen_free(seen);
    if (ctx)
        ctx->found_counts = counts;
    return result;
}
