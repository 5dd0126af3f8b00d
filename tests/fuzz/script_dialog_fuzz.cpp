// Dialog tables on random lines (keywords, ids, geometry, styles, tabs, menus, quotes and
// braces) read into their records, and /did switch words and id lists: a table is read or
// fails with one of its messages, ids stay within 1-3000 and unique, at most 50 tabs, and
// id lists end. Identifiers are left out of the tables: their own targets fuzz them, and
// some of them reach files and commands.
#include "fuzz_util.h"

#include <set>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/sdialog.h"
#include "script/records.h"
#include "script/services.h"
#include "support/dialog_table_strings.h"

namespace {

ScriptFile *dialog_fuzz_file(const std::string &text)
{
    ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    f->kind = 2;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (TextLine *h = list_append(f->lines, line.c_str(), 0))
            f->lines = h;
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return f;
}

void dialog_fuzz_table(const std::string &body, int headers)
{
    std::string text;
    // One table, or a header of names and masks before it.
    if (headers)
        text = "dialog -l a*,t {\n" + body + "\n}\n";
    text += "dialog t {\n" + body + "\n}\n";
    ScriptFile *rf = dialog_fuzz_file(text);
    remote_files = rf;
    script_parse_remote(rf);
    script_event_index_build();
    ScriptDialog *d = sdialog_new();
    if (!d)
        abort();
    strcpy(d->name, "x");
    strcpy(d->table, "t");
    d->file = headers ? rf : nullptr;
    script_clear_error();
    int built = sdialog_read_table(d);
    if (!built && strncmp(script_error_text, "* $dialog: table 't'", 20) != 0)
        abort();
    if (built) {
        std::set<int> ids;
        int tabs = 0;
        for (SdialogItem *it = d->items; it; it = it->next) {
            if (it->id == 0 && it->kind == SDC_MENU)
                continue;
            if (it->id < 1 || it->id > 3000 || !ids.insert(it->id).second)
                abort();
            tabs += it->kind == SDC_TAB;
            if (strlen(it->text) > 4150 || strlen(it->styles) > 4150)
                abort();
        }
        if (tabs > 50 || d->tab_count != tabs || !d->has_size)
            abort();
    }
    sdialog_free(d);
    if (script_dialogs)
        abort();
    event_index_clear(1);
    remote_files = nullptr;
    list_free(&rf->lines);
    free(rf);
}

void dialog_fuzz_ids(const std::string &sw, const std::string &ids)
{
    int op = sdialog_did_operation(sw.c_str());
    if (op < SDID_NONE || op > SDID_OVERWRITE)
        abort();
    const char *p = ids.c_str();
    int first = 0, last = 0, r, steps = 0;
    while ((r = sdialog_id_list_next(&p, &first, &last)) > 0) {
        if (first < 0 || last < first || last > 99999 || ++steps > (int)ids.size() + 1)
            abort();
    }
    if (p < ids.c_str() || p > ids.c_str() + ids.size())
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    res_set_string_loader(dialog_table_strings);
    FuzzedDataProvider in(data, size);
    int which = in.ConsumeIntegralInRange(0, 1);
    if (which == 1) {
        std::string sw = fuzz_text(in, 40);
        dialog_fuzz_ids(sw, fuzz_text(in, 400));
        return 0;
    }
    int headers = in.ConsumeBool();
    std::string body = fuzz_text(in, 20000);
    std::replace(body.begin(), body.end(), '$', '#');
    fuzz_on_program_stack([&] { dialog_fuzz_table(body, headers); });
    return 0;
}
