// A recording seam for flashing, the tray icon and the tips while it lives: every call is
// written to calls() as a line, icons are numbers that say what they show (strip * 100 +
// frame, a resource id, 9000 + index for a file's icon), tip windows are made-up handles.
// Window texts live in a map unless real_text forwards them to the system.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "app/app.h"
#include "app/attention.h"
#include "app/services.h"

// Texts by id: the id, then one placeholder per parameter, so a test reads which string
// was used with which values.
inline int attention_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    static const struct {
        int id;
        const char *format;
    } formats[] = {
        {321, "321 %s %s"}, {323, "323 %s"},       {324, "324 %s"},       {325, "325 %s %s"},    {326, "326 %s"},
        {327, "327"},       {328, "328 %s %s"},    {329, "329 %s"},       {330, "330 %s"},       {331, "331 %s"},
        {332, "332 %s %s"}, {333, "333 %s"},       {334, "334 %s %s"},    {335, "335 %s %s"},    {336, "336 %s %s %s"},
        {337, "337 %s"},    {338, "338 %s %s"},    {339, "339 %s %s"},    {340, "340 %s %s"},    {341, "341 %s %s"},
        {342, "342 %s %s"}, {343, "343 %s %s"},    {344, "344 %s"},       {345, "345 %s"},       {348, "348 %s"},
        {357, "357 %s %s"}, {360, "360 %s %s"},    {361, "361 %d"},       {362, "362"},          {365, "365 %s"},
        {366, "366 %s %s"}, {367, "367 %s %s %s"}, {368, "368 %s %s"},    {369, "369"},          {370, "370"},
        {371, "371"},       {372, "372"},          {6328, "6328 on"},     {6329, "6329 off"},    {4601, "%s [waiting]"},
    };
    for (const auto &f : formats)
        if (f.id == id)
            text = f.format;
    // An id in these two ranges has no format, so its own number becomes the text: 5603 gives
    // "5603". The buffer is static because text still points to it after this block ends.
    if (!text && ((id >= 5601 && id <= 5611) || (id >= 6301 && id <= 6327))) {
        static char made[16];
        std::snprintf(made, sizeof made, "%d", id);
        text = made;
    }
    // An unlisted id returns 0 and leaves out as it was.
    if (!text)
        return 0;
    buf_copy(out, size, text);
    return (int)std::strlen(out);
}

// The constructor publishes the object through current() and then installs seam, whose lambdas
// capture nothing and so reach the record through r(). Only one record may live at a time: a
// second would take over current(), and its destructor would leave it null for the first.
struct AttentionRecord {
    static AttentionRecord *&current()
    {
        static AttentionRecord *p = nullptr;
        return p;
    }
    std::vector<std::string> calls;
    std::map<HWND, std::string> texts;
    // Membership alone makes needs_frame answer 1.
    std::set<HWND> frame_stand_ins;   // windows that flash the frame
    // Returned by notify_icon after the call is noted, so a changed answer still leaves the
    // attempt in calls.
    int notify_answer = 1;
    // Bit 1 means minimized and bit 2 hidden; frame_show keeps them up to date, and a test may
    // also set them directly.
    int frame_state = 0;
    int frame_state_reads = 0;   // tray_sync and the restore read it
    int uncovered = 0;
    int shift = 0, ctrl = 0;
    int file_icon_ok = 1;
    RECT work = {0, 0, 1024, 768};
    int edge = 3;
    int full = 0;
    int right_button = 0;
    int fg_state = 0;
    HWND fg = nullptr;
    int real_text = 0;
    // The next handle to give out, and also the open end of the range is_tip accepts: after two
    // creations the tips are 0x7100 and 0x7101 and this is 0x7102.
    uintptr_t next_tip = 0x7100;
    AttentionSeam seam{};
    // Read before the constructor body installs the fake; the text calls go here while real_text
    // is set.
    const AttentionSeam *system = attention_system_seam();

    static AttentionRecord &r() { return *current(); }
    // The attribute counts the hidden this as argument 1, so the format is 2 and its values start
    // at 3.
    void note(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // A longer line is cut to 511 characters.
        char line[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        calls.push_back(line);
    }
    static int icon_number(HICON icon) { return (int)(uintptr_t)icon; }
    std::vector<std::string> with_prefix(const char *prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The calls stay recorded.
        for (const auto &c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    // Handles are not reused, so a destroyed tip still counts as one.
    int is_tip(HWND w) const { return (uintptr_t)w >= 0x7100 && (uintptr_t)w < next_tip; }

    AttentionRecord()
    {
        current() = this;
        seam.flash_window = [](HWND w) { r().note("flash %p", (void *)w); };
        seam.set_text = [](HWND w, const char *t) {
            if (r().real_text)
                r().system->set_text(w, t);
            else
                r().texts[w] = t;
        };
        seam.get_text = [](HWND w, char *out, int size) {
            if (r().real_text)
                return r().system->get_text(w, out, size);
            // Looking up an unknown window adds an empty entry, so its text reads as "".
            std::snprintf(out, (size_t)size, "%s", r().texts[w].c_str());
        };
        seam.needs_frame = [](HWND w) { return (int)r().frame_stand_ins.count(w); };
        seam.notify_icon = [](int message, int flags, HICON icon, const char *tip) {
            // Indexed by the shell's message numbers, add 0, modify 1 and delete 2; message must
            // stay within them.
            static const char *names[] = {"add", "modify", "delete"};
            r().note("notify %s %d icon %d tip %s", names[message], flags, icon_number(icon), tip);
            return r().notify_answer;
        };
        // Strip 2, frame 5 gives 205, which icon_number turns back for the notify line. Frames
        // must stay below 100 to remain distinct.
        seam.strip_icon = [](int strip, int frame) { return (HICON)(uintptr_t)(strip * 100 + frame); };
        seam.resource_icon = [](int id) { return (HICON)(uintptr_t)id; };
        seam.file_icon = [](const char *, int index) {
            return r().file_icon_ok ? (HICON)(uintptr_t)(9000 + index) : (HICON) nullptr;
        };
        // The icons are plain numbers, so there is nothing to release.
        seam.destroy_icon = [](HICON) {};
        seam.frame_state = []() {
            r().frame_state_reads++;
            return r().frame_state;
        };
        // Applies the show command to frame_state as well as noting it. Hiding and minimizing are
        // separate bits: from 0, command 6 gives 1, command 0 then gives 3, and command 5 returns
        // to 1, shown but still minimized. Other commands are only noted.
        seam.frame_show = [](int command) {
            r().note("show %d", command);
            if (command == 0)
                r().frame_state |= 2;
            else if (command == 6 || command == 7)
                r().frame_state |= 1;
            else if (command == 5)
                r().frame_state &= ~2;
            else if (command == 9)
                r().frame_state &= ~1;
        };
        seam.frame_activate = []() { r().note("activate frame"); };
        // 0x10 is Shift and 0x11 is Ctrl; other keys read as up.
        seam.key_down = [](int vkey) { return vkey == 0x10 ? r().shift : vkey == 0x11 ? r().ctrl : 0; };
        seam.frame_uncovered = []() { return r().uncovered; };
        seam.bring_to_front = [](HWND w) { r().note("front %p", (void *)w); };
        seam.desktop_shown = [](HWND) { return 0; };
        // Creation is not noted, unlike destruction.
        seam.tip_window_create = [](TipRecord *) { return (HWND)(r().next_tip++); };
        seam.tip_window_destroy = [](HWND w) { r().note("destroy tip %p", (void *)w); };
        seam.tip_window_place = [](TipRecord *t, int show, const RECT *) {
            r().note("place %s %d %d,%d %dx%d", t->name, show, t->x, t->y, t->shown_width, t->shown_height);
        };
        seam.tip_repaint = [](TipRecord *t, int bar_only) { r().note("repaint %s %d", t->name, bar_only); };
        seam.work_area = [](RECT *w) { *w = r().work; };
        seam.taskbar_edge = []() { return r().edge; };
        seam.fullscreen = []() { return r().full; };
        seam.right_button_over_tip = []() { return r().right_button; };
        seam.foreground_state = []() { return r().fg_state; };
        // Eight pixels a byte keeps layouts independent of installed fonts: "Hello" is 40 wide.
        seam.heading_width = [](void *, const char *text) { return 8 * (int)std::strlen(text); };
        seam.font = [](char *face, int *height) {
            std::strcpy(face, "Tahoma");
            *height = 13;
            return 1;
        };
        seam.tip_class_ready = []() { return 1; };
        seam.is_tip_class = [](HWND w) { return r().is_tip(w); };
        seam.foreground = []() { return r().fg; };
        seam.check_tips_item = [](HWND w, int item) { r().note("check %p %d", (void *)w, item); };
        seam.activate_window = [](HWND w) { r().note("activate %p", (void *)w); };
        seam.minimize_window = [](HWND w) { r().note("minimize %p", (void *)w); };
        // Comes last, once the entries above are filled in.
        attention_set_seam(&seam);
    }
    ~AttentionRecord()
    {
        tips_close_all();
        attention_set_seam(nullptr);
        current() = nullptr;
    }
    // A copy would leave the installed seam and current() pointing at the original.
    AttentionRecord(const AttentionRecord &) = delete;
    AttentionRecord &operator=(const AttentionRecord &) = delete;
};
