// The recent-servers grouping and the help-name filter on random text: [recent] and
// [servers] entries (descriptions, "SERVER:" and "GROUP:" parts, repeated captions) become the
// recent-servers popup, which must keep at most ten top items and five group submenus with
// every item's data naming an entry; and words go through the help file-name filter and the
// help menu's grouping of file names.
#include "fuzz_util.h"

#include "core/text.h"
#include "core/textline.h"
#include "events/mainmenu.h"
#include "events/popups.h"

static TextLine *fuzz_lines(const std::string &text)
{
    TextLine *list = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (TextLine *h = list_append(list, line.c_str(), 0))
            list = h;
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return list;
}

static int fuzz_has_tag(uintptr_t data)
{
    for (TextLine *l = recent_servers_entries; l; l = l->next)
        if ((uintptr_t)l->tag == data)
            return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::string word = fuzz_text(in, 1200);
    std::string recent = fuzz_text(in, 4000);
    std::string servers = fuzz_text(in, 8000);

    char names[2][BUF_PATH];
    int n = help_file_candidates(word.c_str(), names);
    if (n < 0 || n > 2)
        abort();
    for (int i = 0; i < n; i++)
        if (!memchr(names[i], 0, BUF_PATH) || strchr(names[i], '*'))
            abort();

    // The same text as a folder listing: one group, each name once.
    TextLine *files = fuzz_lines(word);
    HMENU help = popup_menu_ops->create();
    int made = menu_insert_file_group(help, 0, "Help", files, 5000);
    if (made < 0 || made > list_count(files) || popup_menu_ops->count(help) != (made ? 1 : 0))
        abort();
    popup_menu_ops->destroy(help);
    list_free(&files);

    HMENU menu = recent_servers_build(fuzz_lines(recent), fuzz_lines(servers));
    if (!menu)
        return 0;
    int items = 0, groups = 0;
    for (int i = 0, count = popup_menu_ops->count(menu); i < count; i++) {
        PopupEntry e{};
        if (!popup_menu_ops->get(menu, i, &e))
            abort();
        if (e.submenu) {
            groups++;
            for (int j = 0, m = popup_menu_ops->count(e.submenu); j < m; j++) {
                PopupEntry s{};
                if (!popup_menu_ops->get(e.submenu, j, &s) || !fuzz_has_tag(s.data))
                    abort();
            }
        } else if (!e.separator && e.id >= 7000 && !(e.flags & POPUP_MF_GRAYED)) {
            items++;
            if (!fuzz_has_tag(e.data))
                abort();
        }
    }
    if (items > 10 || groups > 5)
        abort();
    popup_menu_ops->destroy(menu);
    list_free(&recent_servers_entries);
    return 0;
}
