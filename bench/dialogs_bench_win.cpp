// The dialogs' helpers under the window system: repainting a 500-item tree drawn item by
// item against the control's own drawing, one-item updates of both, sorting list views of
// 1,000 and 100 rows, and checking a lock password at the stored 600,000 iterations against
// 1,000. Run under Wine with a display: build/x64/dialogs_bench_win.exe
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dialogs/listview.h"
#include "dialogs/lock.h"
#include "dialogs/tree.h"
#include "display/colour.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

// Times dialog helpers in pairs: a helper builds its control or password record, times just the
// operation in question and returns mean milliseconds, and main prints the second figure of a pair
// as a multiple of the first. The tree runs also depend on shared state, because
// dialogs_bench_tree stores its mode in this flag and the owner's window procedure reads it when
// the tree sends a notification. The common controls and the owner window have to exist before a
// tree or list is created.
int dialogs_bench_custom = 1;

// With the flag at 0 the tree's notifications fall through to DefWindowProcA, so the control draws
// its rows itself. The 100 has to equal the child id given to the tree in dialogs_bench_tree.
LRESULT CALLBACK dialogs_bench_owner(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NOTIFY && dialogs_bench_custom)
        return tree_on_notify(hwnd, 100, (int)wp, (void *)lp);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Empties the message queue without blocking, so painting left over from building a control is not
// counted in the next timing.
void dialogs_bench_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

struct TreeTimes {
    double repaint_ms, update_ms;
};

TreeTimes dialogs_bench_tree(HWND owner, int custom)
{
    // Set before the tree exists, so notifications sent while it is being filled already take the
    // path under test.
    dialogs_bench_custom = custom;
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 700, owner, (HMENU)100,
                                GetModuleHandleA(nullptr), nullptr);
    tree_init(tree, TREE_STATE_IMAGES | TREE_LINES | TREE_BUTTONS | TREE_SHOW_SELECTION, TREE_KIND_CHANNELS);
    for (int i = 1; i <= 500; ++i) {
        char path[32], text[64];
        snprintf(path, sizeof path, "Group %d", i % 10);
        snprintf(text, sizeof text, "\x02#channel\x02 \x03%d%d entry", i % 16, i);
        tree_insert_path(tree, path, text, i, 0, 0);
    }
    tree_expand_all(tree, (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), 0);
    dialogs_bench_pump();
    const int repaints = 40;
    auto t0 = std::chrono::steady_clock::now();
    // RDW_UPDATENOW paints before the call returns, so each pass is one complete repaint. With
    // RDW_INVALIDATE alone, the requests would merge into a single later paint.
    for (int i = 0; i < repaints; ++i)
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    TreeTimes t;
    t.repaint_ms = 1000.0 * seconds_since(t0) / repaints;
    // One item changes (its mark) and only its row is repainted.
    TreeItem items[30];
    TreeItem item = tree_walk_next(tree, 0);
    for (int k = 0; k < 30; ++k, item = tree_walk_next(tree, item))
        items[k] = item;
    const int updates = 400;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < updates; ++i) {
        // The mark flips on each pass over the 30 items: updates 0 to 29 set it, 30 to 59 clear
        // it, 60 to 89 set it again. An item therefore changes at each visit, and UpdateWindow,
        // which does nothing without an invalid area, has a row to paint.
        tree_set_marks(tree, items[i % 30], items[i % 30], 1, (i / 30) & 1 ? 0 : 1);
        UpdateWindow(tree);
    }
    t.update_ms = 1000.0 * seconds_since(t0) / updates;
    DestroyWindow(tree);
    return t;
}

double dialogs_bench_sort(HWND owner, int rows)
{
    // Created without WS_VISIBLE, so the sort is timed without painting.
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 400, 400, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    lv_insert_column(list, "name", 0, 200);
    // Both sizes sort 5,000 rows in total: 5 rounds of 1,000 or 50 rounds of 100.
    const int rounds = rows >= 1000 ? 5 : 50;
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        // Refilled each round, since a second sort would otherwise start from sorted rows. The
        // seed depends on the round alone, which makes runs repeatable.
        lv_reset(list);
        unsigned seed = 12345u + (unsigned)r;
        for (int i = 0; i < rows; ++i) {
            seed = seed * 1103515245u + 12345u;
            char text[32];
            // The top five bits give 0 to 31 and are wrapped to a letter: 30 % 26 is 4, so the
            // text starts with 'e'. The seed's eight hex digits follow.
            snprintf(text, sizeof text, "%c%08x", 'a' + (seed >> 27) % 26, seed);
            lv_set_cell(list, text, -1, 0);
        }
        auto t0 = std::chrono::steady_clock::now();
        lv_sort(list);
        total += seconds_since(t0);
    }
    DestroyWindow(list);
    return 1000.0 * total / rounds;
}

// Returns the mean milliseconds of one check, or -1 if the record could not be made or a check did
// not accept the password. Hashing happens before the clock starts, and the iteration count
// reaches the verifier through the record alone.
double dialogs_bench_verify(uint32_t iterations, int rounds)
{
    char record[LOCK_RECORD_SIZE];
    if (!lock_hash_password_with("correct horse", iterations, record))
        return -1;
    auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    for (int i = 0; i < rounds; ++i)
        ok += lock_verify_password("correct horse", record);
    double s = seconds_since(t0);
    return ok == rounds ? 1000.0 * s / rounds : -1;
}

}  // namespace

int main()
{
    wiring_install();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    colour_init();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = dialogs_bench_owner;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DialogsBench";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "DialogsBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 420, 720, nullptr, nullptr,
                                 wc.hInstance, nullptr);

    TreeTimes plain = dialogs_bench_tree(owner, 0);
    TreeTimes drawn = dialogs_bench_tree(owner, 1);
    printf("tree of 500 items, full repaint: plain %.2f ms (baseline), drawn item by item %.2f ms: %.2fx\n",
           plain.repaint_ms, drawn.repaint_ms, drawn.repaint_ms / plain.repaint_ms);
    printf("tree of 500 items, one-item update: plain %.3f ms (baseline), drawn %.3f ms: %.2fx\n", plain.update_ms,
           drawn.update_ms, drawn.update_ms / plain.update_ms);

    // For reading the ratio: a sort growing as n log n gives about 15x for ten times the rows, a
    // quadratic one about 100x.
    double sort100 = dialogs_bench_sort(owner, 100), sort1000 = dialogs_bench_sort(owner, 1000);
    printf("lv_sort: 100 rows %.3f ms (baseline), 1,000 rows %.3f ms: %.1fx for 10x the rows\n", sort100, sort1000,
           sort1000 / sort100);

    double low = dialogs_bench_verify(1000, 20), high = dialogs_bench_verify(LOCK_ITERATIONS, 2);
    printf("lock_verify_password: 1,000 iterations %.3f ms (baseline), %u iterations %.1f ms: %.0fx\n", low,
           (unsigned)LOCK_ITERATIONS, high, high / low);
    DestroyWindow(owner);
    return 0;
}
