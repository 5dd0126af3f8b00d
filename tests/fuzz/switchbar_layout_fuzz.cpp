// The switchbar layout on odd bars: any number of buttons of bound and unbound windows of a
// few connections, across or along any side, with client sizes down to nothing, stored rows
// out of range and scroll offsets past the end. Rows stay within 0..9, the offset within the
// buttons, order numbers count up from 1, and nothing crashes or loops.
#include "fuzz_util.h"

#include "app/switchbar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    SwitchbarLayoutInput layout{};
    layout.side = in.ConsumeIntegralInRange<int>(0, 3);
    layout.client_width = in.ConsumeIntegralInRange<int>(-50, 4000);
    layout.client_height = in.ConsumeIntegralInRange<int>(-50, 4000);
    layout.row_height = in.ConsumeIntegralInRange<int>(0, 64);
    layout.extra_rows = in.ConsumeIntegralInRange<int>(-20, 40);
    layout.fixed_size = in.ConsumeBool();
    layout.auto_rows = in.ConsumeBool();
    layout.locked = in.ConsumeBool();
    layout.offset = in.ConsumeIntegralInRange<int>(-5, 700);
    layout.treebar_same_side = in.ConsumeBool();
    layout.themed = in.ConsumeBool();
    layout.toolbar_same_side = in.ConsumeBool();
    int count = in.ConsumeIntegralInRange<int>(0, 600);
    std::vector<SwitchbarItem> items(count);
    for (SwitchbarItem &it : items) {
        it = SwitchbarItem{};
        uint8_t b = in.ConsumeIntegral<uint8_t>();
        it.kind = b % 10;
        it.unbound = (b >> 4) & 1;
        it.connection = (const void *)(uintptr_t)(1 + ((b >> 5) & 3));
    }
    SwitchbarLayoutResult out{};
    switchbar_layout_compute(layout, items.data(), count, out);

    if (out.extra_rows < 0 || out.extra_rows > 9)
        abort();
    const int stored = switchbar_extra_rows_read(layout.extra_rows);
    if (layout.side <= 1 && out.changed != (out.extra_rows != stored))
        abort();
    // Along a bar the offset names a button, or, on a bar too short for any, the end.
    if (layout.side >= 2 && (out.offset < 0 || out.offset > count || (count && out.slots && out.offset >= count)))
        abort();
    int expect = 1;
    for (int i = 0; i < count; i++) {
        const SwitchbarItem &it = items[i];
        if (it.order == 0)
            continue;
        // (Along a bar a few pixels wide a button's edges may cross by a pixel or two.)
        if (it.order != expect++ || it.rect.right < it.rect.left - 8 || it.rect.bottom < it.rect.top - 64)
            abort();
    }
    // A bar across never drops a button; one along skips those above its offset.
    if (layout.side <= 1 && expect != count + 1)
        abort();
    return 0;
}
