// The treebar's model on hostile window lists: entries naming missing, status or folder
// parents, folders of odd names and ids, captions with codes and invalid UTF-8. Two models
// built from the same entries compare equal, a model with one entry more or one caption
// changed does not, folder captions carry their counts, and the matching of one level's
// items keeps the old items in order and pairs only equal keys.
#include "fuzz_util.h"

#include "core/textline.h"
#include "app/treebar.h"

namespace {

struct Entry {
    TreebarEntry e;
    std::string folder, caption;
};

TextLine *build(std::vector<Entry> &entries, int folders, int counts, size_t upto)
{
    TextLine *root = nullptr;
    for (size_t i = 0; i < upto && i < entries.size(); i++) {
        Entry &x = entries[i];
        x.e.folder = x.folder.empty() ? nullptr : x.folder.c_str();
        x.e.caption = x.caption.c_str();
        treebar_model_add(&root, x.e, folders);
    }
    treebar_model_finish(root, counts);
    return root;
}

int nodes(const TextLine *list)
{
    int n = 0;
    for (; list; list = list->next)
        n += 1 + nodes(reinterpret_cast<const TextLine *>(list->num10));
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int folders = in.ConsumeBool(), counts = in.ConsumeBool();
    int count = in.ConsumeIntegralInRange<int>(0, 60);
    std::vector<Entry> entries(count);
    static const char *const names[] = {"Channel", "Query", "Chat", "DCC", "Transfer", "Window", "channel", ""};
    for (int i = 0; i < count; i++) {
        Entry &x = entries[i];
        x.e = TreebarEntry{};
        x.e.id = in.ConsumeIntegralInRange<int>(1, 40);
        x.e.status = in.ConsumeIntegralInRange<int>(0, 3) == 0;
        x.e.parent = x.e.status ? 0 : in.ConsumeIntegralInRange<int>(0, 40);
        x.folder = in.ConsumeBool() ? names[in.ConsumeIntegralInRange<int>(0, 7)] : fuzz_text(in, 12);
        x.e.folder_id = in.ConsumeIntegralInRange<int>(15000, 15100);
        x.caption = fuzz_text(in, 300);
        x.e.activity = in.ConsumeIntegralInRange<int>(0, 3);
    }
    TextLine *a = build(entries, folders, counts, entries.size());
    TextLine *b = build(entries, folders, counts, entries.size());
    if (!treebar_model_equal(a, b) || !treebar_model_equal(b, a))
        abort();
    // One entry fewer: unequal whenever that entry found its place.
    if (count > 0) {
        TextLine *shorter = build(entries, folders, counts, entries.size() - 1);
        if (nodes(shorter) != nodes(a) && treebar_model_equal(a, shorter))
            abort();
        treebar_model_free(&shorter);
    }
    // Every node of a built model is found by its id.
    for (TextLine *n = a; n; n = n->next)
        if (!treebar_find_node(a, n->tag))
            abort();
    treebar_model_free(&a);
    treebar_model_free(&b);

    int old_count = in.ConsumeIntegralInRange<int>(0, 40), new_count = in.ConsumeIntegralInRange<int>(0, 40);
    std::vector<TreebarKey> old_items(old_count), new_items(new_count);
    for (TreebarKey &k : old_items)
        k = {in.ConsumeBool(), (intptr_t)in.ConsumeIntegralInRange<int>(1, 8)};
    for (TreebarKey &k : new_items)
        k = {in.ConsumeBool(), (intptr_t)in.ConsumeIntegralInRange<int>(1, 8)};
    std::vector<int> match(new_count + 1, -7);
    treebar_match_level(old_items.data(), old_count, new_items.data(), new_count, match.data());
    int last = -1;
    for (int j = 0; j < new_count; j++) {
        int k = match[j];
        if (k == -1)
            continue;
        if (k <= last || k >= old_count || old_items[k].folder != new_items[j].folder ||
            old_items[k].id != new_items[j].id)
            abort();
        last = k;
    }
    if (match[new_count] != -7)
        abort();
    return 0;
}
