// The executor on random script lines in every mode, with a few aliases (one calling itself)
// and command handlers that only take their words: a result of 0-3 and a bounded error
// text, never a crash, a leak or a run that leaves the next one broken. A run that never ends
// (a while whose condition stays true) is stopped by the break key.
#include "fuzz_util.h"

#include <map>

#include "core/text.h"
#include "core/textline.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

static std::map<std::string, TextLine *> fuzz_aliases;
static TextLine *fuzz_alias_lines;
static ScriptFile fuzz_vars_file;
// Polls of the break key in the current run: a run that loops for ever is broken off as a
// user would, with Ctrl+Break, after this many.
static int fuzz_break_polls;
constexpr int FUZZ_BREAK_AFTER = 5000;

static TextLine *fuzz_alias_find(const char *name, char *, ScriptFile *)
{
    std::string key(name);
    for (char &c : key)
        c = (char)tolower((unsigned char)c);
    auto it = fuzz_aliases.find(key);
    return it == fuzz_aliases.end() ? nullptr : it->second;
}

static int fuzz_handler(const CommandEntry *e, CommandContext *cmd)
{
    // /return and the variable commands are the executor's own business; the rest only
    // read their words.
    if (std::strcmp(e->handler, "cmd_return") == 0)
        return cmd_return(cmd);
    size_t total = 0;
    for (char **w = cmd->words; *w; w++)
        total += std::strlen(*w);
    return total > 4150 * 4 ? 0 : 1;
}

static void fuzz_setup()
{
    static ServerConnection conn{};
    if (conn_list)
        return;
    std::strcpy(conn.nick, "fuzz");
    conn_list = &conn;
    const char *defs[] = {
        "t echo $*", "twice t $1 | t $2-", "self self $1", "ret return $1-", "halter halt",
        "deep twice $1 $2 | self x",
    };
    for (const char *d : defs) {
        fuzz_alias_lines = list_append(fuzz_alias_lines, d, 0);
        fuzz_aliases[std::string(d, std::strcspn(d, " "))] = fuzz_alias_lines->prev;
    }
    fuzz_vars_file.kind = 1;
    script_hooks.alias_find = fuzz_alias_find;
    script_hooks.scriptfile_is_valid = [](const void *f) { return f == &fuzz_vars_file ? 1 : 0; };
    script_hooks.variables_file = [] { return &fuzz_vars_file; };
    script_hooks.win_say = [](HWND, const char *, int, ServerConnection *) { return 1; };
    script_hooks.send_raw = [](HWND, char **, char *, int, int, ServerConnection *) { return 1; };
    script_hooks.run_handler = fuzz_handler;
    script_hooks.break_pressed = [] { return ++fuzz_break_polls > FUZZ_BREAK_AFTER ? 1 : 0; };
    script_print = [](HWND, const char *, uint32_t) {};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_setup();
    FuzzedDataProvider in(data, size);
    int mode = in.ConsumeIntegralInRange<int>(0, 7);
    std::string params = fuzz_text(in, 300);
    std::string text = fuzz_text(in, 6000);
    // One script line per text line.
    TextLine *lines = nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string one = text.substr(start, end - start);
        if (one.size() > 4150)
            one.resize(4150);
        lines = list_append(lines, one.c_str(), 0);
        start = end + 1;
    }
    script_mark_comment_lines(lines);
    int depth = 0;
    for (TextLine *l = lines; l; l = l->next) {
        line_brace_depth(l) = depth;
        int next = script_update_brace_depth(l->text, depth, 0);
        depth = next < 0 ? 0 : next;
    }
    ExecArgs a{};
    a.lines = lines;
    a.params = params.empty() ? nullptr : params.c_str();
    a.mode = mode;
    a.show = 1;
    a.owns_locals = 1;
    a.invocation = script_new_invocation_id();
    a.conn = conn_list;
    int r = 0;
    fuzz_break_polls = 0;
    fuzz_on_program_stack([&] { r = script_exec_lines(&a); });
    if (r < 0 || r > 3)
        abort();
    if (std::strlen(script_error_text) > 4150)
        abort();
    script_clear_error();
    list_free(&lines);
    var_clear_index(1);
    list_free(&fuzz_vars_file.lines);
    // The next run starts clean: nesting and pending error are back at rest.
    fuzz_break_polls = 0;
    TextLine *probe = list_append(nullptr, "noop", 0);
    ExecArgs b{};
    b.lines = probe;
    b.mode = 1;
    b.show = 1;
    b.owns_locals = 1;
    b.invocation = script_new_invocation_id();
    b.conn = conn_list;
    if (script_exec_lines(&b) != 1)
        abort();
    list_free(&probe);
    return 0;
}
