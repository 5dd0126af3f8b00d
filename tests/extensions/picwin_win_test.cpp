// The check and radio state images drawn into a DIB section, read back pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/process.h"
#include "extensions/services.h"

namespace {

constexpr uint32_t MAGENTA = 0xFF00FF;

uint32_t rgb_of(COLORREF c)
{
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

struct StateCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    static constexpr int W = 40, H = 30;

    StateCanvas()
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = W;
        bi.bmiHeader.biHeight = -H;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = (uint32_t *)p;
        old = SelectObject(dc, bitmap);
    }
    ~StateCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void clear()
    {
        GdiFlush();
        for (int i = 0; i < W * H; i++)
            bits[i] = MAGENTA;
    }
    uint32_t at(int x, int y)
    {
        GdiFlush();
        return bits[y * W + x] & 0xFFFFFF;
    }
};

TEST(CheckState, DrawsEachImageInItsBoxOverTheWindowColour)
{
    app_instance_handle = GetModuleHandleA(nullptr);
    StateCanvas c;
    ASSERT_NE(c.bits, nullptr);
    const RECT item{4, 0, 40, 30};
    const uint32_t window = rgb_of(GetSysColor(COLOR_WINDOW));
    // The box is (4, 7)-(20, 23); inside it, the mark's pixel that tells checked from not.
    struct Case {
        int kind, checked;
        int x, y;
        uint32_t mark;
    };
    const Case cases[] = {{0, 0, 4 + 6, 7 + 10, 0xFFFFFF}, {0, 1, 4 + 6, 7 + 10, 0},
                          {2, 0, 4 + 8, 7 + 8, 0xFFFFFF},  {2, 1, 4 + 8, 7 + 8, 0},
                          {1, 1, 4 + 6, 7 + 10, 0}};
    for (const Case &k : cases) {
        c.clear();
        EXPECT_EQ(gfx_draw_check_state(c.dc, &item, k.checked, k.kind), 20);
        EXPECT_EQ(c.at(k.x, k.y), k.mark) << k.kind << " " << k.checked;
        // Only the box is touched, and its corner shows the window colour.
        EXPECT_EQ(c.at(4, 7), window) << k.kind;
        EXPECT_EQ(c.at(19, 22), window) << k.kind;
        for (auto p : {POINT{3, 10}, POINT{20, 10}, POINT{10, 6}, POINT{10, 23}})
            EXPECT_EQ(c.at(p.x, p.y), MAGENTA) << k.kind << " at " << p.x << "," << p.y;
    }
    // The check box's frame is grey, the radio's round frame leaves its corner open.
    c.clear();
    gfx_draw_check_state(c.dc, &item, 0, 0);
    EXPECT_EQ(c.at(4 + 2, 7 + 2), 0x808080u);
    c.clear();
    gfx_draw_check_state(c.dc, &item, 0, 2);
    EXPECT_EQ(c.at(4 + 2, 7 + 2), window);
}

}  // namespace
