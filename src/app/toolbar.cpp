// The toolbar's records and decisions apart from the window: the built-in table, the button
// array, the layout, and the words of /toolbar and toolbar.ini.
#include "app/toolbar.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "script/services.h"

// ---- Built-in buttons -------------------------------------------------------------------------

const ToolbarBuiltin toolbar_builtins[TOOLBAR_BUILTIN_COUNT] = {
    {"connect", 5301, 0, 1, 0, 0, 10},
    {"connect2", 5302, 1, 1, 0, 0, 10},
    {"connect3", 5303, 1, 1, 0, 0, 10},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"options", 5305, 0, 1, 159, 3, 0},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"chanfolder", 5307, 0, 0, 142, 3, 16},
    {"chanlist", 5308, 0, 0, 150, 3, 0},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"scripts", 5310, 0, 1, 0, 0, 24},
    {"scripts2", 5311, 1, 1, 0, 0, 24},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"addrbook", 5313, 0, 0, 156, 3, 0},
    {"timer", 5314, 0, 0, 157, 3, 0},
    {"colors", 5315, 0, 0, 133, 3, 28},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"send", 5317, 0, 0, 151, 3, 23},
    {"chat", 5318, 0, 0, 152, 3, 18},
    {"dccopts", 5319, 0, 0, 153, 3, 21},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"rcvdfiles", 5321, 0, 0, 154, 3, 25},
    {"logfiles", 5322, 0, 0, 155, 3, 0},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"notify", 5324, 0, 0, 131, 0, 19},
    {"notify2", 5325, 1, 0, 131, 0, 19},
    {"urls", 5326, 0, 0, 132, 0, 29},
    {"urls2", 5327, 1, 0, 132, 0, 29},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"htile", 5329, 0, 0, 170, 1, 0},
    {"vtile", 5330, 0, 0, 171, 1, 0},
    {"cascade", 5331, 0, 0, 172, 1, 0},
    {"arrange", 5332, 0, 0, 173, 1, 0},
    {nullptr, 0, 0, 0, 0, 0, 0},
    {"about", 5334, 0, 0, 195, 0, 0},
};

// The index is checked before the table is read, so an index outside the table, such as 34, takes
// the "sep" form too. separator_number counts in that branch alone.
void toolbar_button_name(int index, int separator_number, char *out)
{
    if (index >= 0 && index < TOOLBAR_BUILTIN_COUNT && toolbar_builtins[index].name)
        buf_copy(out, BUF_NAME, toolbar_builtins[index].name);
    else
        snprintf(out, BUF_NAME, "sep%d", separator_number);
}

// The index is used unchecked and must be 0..33. The record starts zeroed, without bitmap or icon;
// toolbar_init_builtin adds the icon itself before it inserts the record.
void toolbar_builtin_record(int index, int separator_number, ToolbarButton *out)
{
    const ToolbarBuiltin &b = toolbar_builtins[index];
    memset(out, 0, sizeof *out);
    // Ids follow the table position: "options" at index 4 gets 1004 and "about" at index 33 gets
    // 1033. The switches in toolbar_win.cpp compare these numbers, so moving a table row means
    // changing them too.
    out->command = TOOLBAR_FIRST_ID + index;
    toolbar_button_name(index, separator_number, out->name);
    if (!b.name) {
        out->image = -1;
        out->style = TB_SEPARATOR;
        out->state = TB_ENABLED;
    } else {
        out->image = index;
        // Hidden takes the place of enabled here, so a button such as "connect2" starts disabled
        // as well, until a later state change sets TB_ENABLED.
        out->state = b.hidden ? TB_HIDDEN : TB_ENABLED;
        if (b.tip)
            buf_copy(out->tip, BUF_PATH, res_string(b.tip, nullptr));
    }
    out->wide = b.wide ? TOOLBAR_WIDE : 0;
    out->image_width = out->image_height = 16;
    // Offset, image text and crop name the same picture: index 4 gives 64, "4" and 64, 0, 16, 16.
    // crop[1] stays 0 from the memset.
    out->strip_offset = 16 * index;
    snprintf(out->image_text, sizeof out->image_text, "%d", index);
    out->crop[0] = 16 * index;
    out->crop[2] = out->crop[3] = 16;
}

// Names are built with separator number 0, so "sep0" finds the first separator, index 3, while
// "sep1" finds nothing here.
int toolbar_builtin_by_name(const char *name)
{
    char built[BUF_NAME];
    for (int i = 0; i < TOOLBAR_BUILTIN_COUNT; i++) {
        toolbar_button_name(i, 0, built);
        if (text_equal_nocase(built, name))
            return i;
    }
    return -1;
}

// ---- The button array ----------------------------------------------------------------------------

int toolbar_command_to_index(const ToolbarData *data, int command)
{
    if (!data)
        return -1;
    for (int i = 0; i < data->count; i++)
        if (data->buttons[i].command == command)
            return i;
    return -1;
}

// toolbar_insert does not check for duplicate names or ids, so with duplicates the lower index
// wins.
int toolbar_name_to_index(const ToolbarData *data, const char *name)
{
    if (!data || !name)
        return -1;
    for (int i = 0; i < data->count; i++)
        if (text_equal_nocase(data->buttons[i].name, name))
            return i;
    return -1;
}

// The record is copied with its handles: on 1 the array owns the bitmap and icon, on 0 the caller
// still does. button must not point into data->buttons, because realloc or memmove could move that
// record before it is copied.
int toolbar_insert(ToolbarData *data, int index, const ToolbarButton *button)
{
    if (!data || !button)
        return 0;
    if (data->count >= data->capacity) {
        // Room grows 40, 80, 160 and so on. When realloc fails the old array is still valid, so
        // its result goes into grown first and capacity changes after success.
        int capacity = data->capacity ? data->capacity * 2 : 40;
        void *grown = realloc(data->buttons, (size_t)capacity * sizeof(ToolbarButton));
        if (!grown)
            return 0;
        data->buttons = (ToolbarButton *)grown;
        data->capacity = capacity;
    }
    if (index < 0 || index > data->count)
        index = data->count;
    // With 5 buttons and index 2, records 2..4 move to 3..5. When index equals count the length is
    // 0 and nothing moves.
    memmove(&data->buttons[index + 1], &data->buttons[index], (size_t)(data->count - index) * sizeof(ToolbarButton));
    data->buttons[index] = *button;
    if (button->style & TB_SEPARATOR)
        data->buttons[index].image = -1;
    data->count++;
    return 1;
}

int toolbar_delete(ToolbarData *data, int index)
{
    if (!data || index < 0 || index >= data->count)
        return 0;
    // The pictures go first, since the memmove overwrites the record and its handles would be
    // lost. The array keeps its capacity, and indexes above this one drop by one.
    toolbar_free_pictures(&data->buttons[index]);
    memmove(&data->buttons[index], &data->buttons[index + 1], (size_t)(data->count - index - 1) * sizeof(ToolbarButton));
    data->count--;
    return 1;
}

void toolbar_delete_all(ToolbarData *data)
{
    if (!data)
        return;
    // Deleting from the end keeps the memmove length at 0, and count - 1 is in range, so the loop
    // is sure to end.
    while (data->count > 0)
        toolbar_delete(data, data->count - 1);
}

// "to" is the index the record ends up at: moving 1 to 3 shifts records 2 and 3 to 1 and 2, then
// writes 3. Handles move with their records, so nothing is freed. Rectangles move too and are
// stale until the next layout.
int toolbar_move(ToolbarData *data, int from, int to)
{
    if (!data || from < 0 || from >= data->count || to < 0 || to >= data->count)
        return -1;
    if (from == to)
        return to;
    ToolbarButton moved = data->buttons[from];
    if (from < to)
        memmove(&data->buttons[from], &data->buttons[from + 1], (size_t)(to - from) * sizeof(ToolbarButton));
    else
        memmove(&data->buttons[to + 1], &data->buttons[to], (size_t)(from - to) * sizeof(ToolbarButton));
    data->buttons[to] = moved;
    return to;
}

int toolbar_group_uncheck(ToolbarData *data, int index)
{
    if (!data || index < 0 || index >= data->count || !(data->buttons[index].style & TB_GROUP))
        return -1;
    // The run ends at the first neighbour without TB_GROUP, so a plain separator divides two
    // groups.
    int first = index, last = index;
    while (first > 0 && (data->buttons[first - 1].style & TB_GROUP))
        first--;
    while (last + 1 < data->count && (data->buttons[last + 1].style & TB_GROUP))
        last++;
    // One button at most is unchecked per call, which is enough while the run holds one earlier
    // check. index is skipped because toolbar_button_up has just set its new check.
    for (int i = first; i <= last; i++)
        if (i != index && (data->buttons[i].state & TB_CHECKED)) {
            data->buttons[i].state &= (uint8_t)~TB_CHECKED;
            return i;
        }
    return -1;
}

// start adds up the counts of the entries passed: after entries of 34 and 10 pictures, the next
// one starts at 44. data must not be null.
int toolbar_add_pictures(ToolbarData *data, int count, HMODULE module, int resource_id)
{
    int start = 0;
    for (int i = 0; i < data->picture_list_count; i++) {
        ToolbarPictureList &e = data->picture_lists[i];
        if (e.resource_id == resource_id && e.module == module) {
            if (e.count >= count)
                return start;
            // The last entry can grow in place. Growing an earlier one would shift the start of
            // those behind it, so a larger request for it falls through to a new entry at the end.
            if (i == data->picture_list_count - 1) {
                e.count = count;
                return start;
            }
        }
        start += e.count;
    }
    void *grown = realloc(data->picture_lists, (size_t)(data->picture_list_count + 1) * sizeof(ToolbarPictureList));
    if (!grown)
        return -1;
    data->picture_lists = (ToolbarPictureList *)grown;
    ToolbarPictureList &e = data->picture_lists[data->picture_list_count++];
    e.count = count;
    e.module = module;
    e.resource_id = resource_id;
    e.handle = nullptr;
    return start;
}

// The record itself is cleared, not freed; that is left to the caller. Handles in the picture
// lists are not released here: WM_DESTROY in toolbar_win.cpp deletes them before the call.
void toolbar_free_data(ToolbarData *data)
{
    if (!data)
        return;
    for (int i = 0; i < data->count; i++)
        toolbar_free_pictures(&data->buttons[i]);
    free(data->buttons);
    free(data->picture_lists);
    memset(data, 0, sizeof *data);
}

// ---- Layout ------------------------------------------------------------------------------------

static int toolbar_across(int side) { return side == 0 || side == 1; }

// Positions are kept as one coordinate along the bar and one across it and become a RECT last, so
// horizontal and vertical bars share the code. One pass finds the largest shown picture, the next
// places the entries, the last closes up rows. The result is the last row's index, 0 for a single
// row.
int toolbar_layout_compute(ToolbarButton *buttons, int count, const ToolbarLayoutInput &in)
{
    int across = toolbar_across(in.side);
    int max_w = 0, max_h = 0;
    for (int i = 0; i < count; i++) {
        const ToolbarButton &b = buttons[i];
        if (b.state & TB_HIDDEN)
            continue;
        if (b.image_width > max_w)
            max_w = b.image_width;
        if (b.image_height > max_h)
            max_h = b.image_height;
    }
    if (max_w <= 0)
        max_w = 16;
    if (max_h <= 0)
        max_h = 16;
    // With 16 pixel pictures the cell is 32. Rows lie 32 - 7 = 25 apart and (32 - 16 - 14) / 2 is
    // 1, so a 25 pixel button spans 1..26 in row 0 and 26..51 in row 1.
    int cell_w = max_w + 14 + (across ? 0 : 2);
    int cell_h = max_h + 14 + (across ? 2 : 0);
    int start = in.locked ? 0 : 8;
    int running = start, row = 0;
    // Along the bar: "length" runs along it, "breadth" across it.
    int limit = across ? in.client_width : in.client_height;
    int cell = across ? cell_h : cell_w;
    for (int i = 0; i < count; i++) {
        ToolbarButton &b = buttons[i];
        if (b.state & TB_HIDDEN) {
            b.rect = {0, 0, 0, 0};
            b.row = row;
            continue;
        }
        int pic_across = across ? b.image_height : b.image_width;
        int along_pos, along_len, across_pos, across_len;
        if (b.style & TB_SEPARATOR) {
            // With running at 32 the line lies at 34 and the next entry starts at 37. Across the
            // bar it spans 3..23 beside a button's 1..26. A separator does not start a new row
            // itself.
            along_pos = running + 2;
            along_len = 1;
            across_pos = (cell - 7) * row + (cell - pic_across - 14) / 2 + 2;
            across_len = pic_across + 4;
            running += 5;
        } else {
            along_len = (across ? b.image_width : b.image_height) + b.wide + 9;
            across_len = pic_across + 9;
            // With limit 100, start 8 and 25 pixel buttons, three fit at 8, 32 and 56; the fourth
            // would end at 80 + 25 = 105 and wraps. The test against start keeps a button longer
            // than the bar on its row, since a fresh row would give it no more room.
            if (in.multi_row && running + along_len >= limit && running != start) {
                row++;
                // Separators left at the end of the finished row get zero length beyond the limit,
                // so no line shows there. The first shown button met going backwards ends the
                // search.
                for (int j = i - 1; j >= 0; j--) {
                    ToolbarButton &p = buttons[j];
                    if (p.state & TB_HIDDEN)
                        continue;
                    if (!(p.style & TB_SEPARATOR))
                        break;
                    if (across)
                        p.rect.left = p.rect.right = limit + 5;
                    else
                        p.rect.top = p.rect.bottom = limit + 5;
                }
                running = start;
            }
            across_pos = (cell - 7) * row + (cell - pic_across - 14) / 2;
            along_pos = running;
            // One less than the length, so neighbours share a border pixel: 8..33 is followed by
            // 32..57.
            running += along_len - 1;
        }
        if (across)
            b.rect = {along_pos, across_pos, along_pos + along_len, across_pos + across_len};
        else
            b.rect = {across_pos, along_pos, across_pos + across_len, along_pos + along_len};
        b.row = row;
    }
    // Rows of smaller pictures close up.
    int max_across = across ? max_h : max_w;
    // The rows were spaced for the largest picture. A row of smaller ones moves by t and the rows
    // after it by 2 * t. With 32 pixel pictures in row 0 and 16 in row 1, t is 8 and row 1 moves
    // from 50 to 42, right against row 0.
    for (int j = 0; j <= row; j++) {
        int row_max = 0;
        for (int i = 0; i < count; i++) {
            const ToolbarButton &b = buttons[i];
            if (b.state & TB_HIDDEN || b.row != j)
                continue;
            int pic = across ? b.image_height : b.image_width;
            if (pic > row_max)
                row_max = pic;
        }
        if (row_max >= max_across)
            continue;
        int t = (max_across - row_max) / 2;
        for (int i = 0; i < count; i++) {
            ToolbarButton &b = buttons[i];
            if (b.state & TB_HIDDEN || b.row < j)
                continue;
            int shift = b.row == j ? t : 2 * t;
            if (across) {
                b.rect.top -= shift;
                b.rect.bottom -= shift;
            } else {
                b.rect.left -= shift;
                b.rect.right -= shift;
            }
        }
    }
    return row;
}

// Relies on the layout numbering rows in rising array order, so a change of row closes the one
// before. One row of 25 gives 27 and two give 52; a bar with nothing shown gives 27.
int toolbar_thickness_compute(const ToolbarButton *buttons, int count, int side)
{
    int across = toolbar_across(side);
    int sum = 0, row = -1, row_h = 0, row_w = 0;
    for (int i = 0; i < count; i++) {
        const ToolbarButton &b = buttons[i];
        if (b.state & TB_HIDDEN)
            continue;
        if (b.row != row) {
            sum += across ? row_h : row_w;
            row = b.row;
            row_h = row_w = 0;
        }
        int h = b.rect.bottom - b.rect.top, w = b.rect.right - b.rect.left;
        if (h > row_h)
            row_h = h;
        if (w > row_w)
            row_w = w;
    }
    sum += across ? row_h : row_w;
    return (sum > 25 ? sum : 25) + 2;
}

int toolbar_hit_test(const ToolbarData *data, int x, int y)
{
    if (!data)
        return -1;
    for (int i = 0; i < data->count; i++) {
        const ToolbarButton &b = data->buttons[i];
        if (b.state & TB_HIDDEN || b.style & TB_SEPARATOR)
            continue;
        // The pixel shared by two neighbours is outside both tests, so it belongs to neither
        // button.
        if (x >= b.rect.left + 1 && x < b.rect.right - 1 && y >= b.rect.top + 1 && y < b.rect.bottom - 1)
            return i;
    }
    return -1;
}

int toolbar_past_last(const ToolbarData *data, int x, int y, int side)
{
    if (!data)
        return 1;
    int across = toolbar_across(side);
    for (int i = 0; i < data->count; i++) {
        const RECT &r = data->buttons[i].rect;
        if (data->buttons[i].state & TB_HIDDEN)
            continue;
        // Separators count here, unlike in toolbar_hit_test. An entry in the point's row that ends
        // beyond the point means the click fell before or between entries.
        if (across ? (y >= r.top && y < r.bottom && r.right > x) : (x >= r.left && x < r.right && r.bottom > y))
            return 0;
    }
    return 1;
}

// ---- toolbar.ini and /toolbar words ------------------------------------------------------------

int csv_get_field(const char *line, char *out, int n)
{
    // out stays an empty string on 0. The result tells an empty field from a missing one: in a,,b
    // field 2 is empty and gives 1, field 4 gives 0.
    out[0] = 0;
    if (!line || n < 1)
        return 0;
    const char *p = line;
    for (int field = 1;; field++) {
        while (*p == ' ' || *p == '\t')
            p++;
        const char *begin, *end;
        if (*p == '"') {
            // A comma inside the quotes does not split: in "a,b" x, c field 1 is a,b and field 2
            // is c.
            begin = p + 1;
            end = strchr(begin, '"');
            if (!end)
                return 0;
            p = end + 1;
            while (*p && *p != ',')
                p++;
        } else {
            begin = p;
            while (*p && *p != ',')
                p++;
            end = p;
            while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
                end--;
        }
        if (field == n) {
            size_t len = (size_t)(end - begin);
            if (len > (size_t)BUF_LINE_CAP)
                len = BUF_LINE_CAP;
            memcpy(out, begin, len);
            out[len] = 0;
            return 1;
        }
        if (*p != ',')
            return 0;
        p++;
    }
}

// The number right after a switch letter; 0 when there is no digit there. Saturates.
static int toolbar_switch_number(const char *&p, int *value)
{
    // p moves on success alone, so after a failed read toolbar_parse_switches goes on with the
    // character right after the switch letter.
    const char *q = p;
    int negative = 0;
    if (*q == '-') {
        negative = 1;
        q++;
    }
    if (*q < '0' || *q > '9')
        return 0;
    long long v = 0;
    // Once v reaches INT_MAX further digits are consumed but not added, so v cannot overflow. The
    // lowest result is -INT_MAX.
    for (; *q >= '0' && *q <= '9'; q++)
        if (v < INT_MAX)
            v = v * 10 + (*q - '0');
    if (v > INT_MAX)
        v = INT_MAX;
    *value = negative ? -(int)v : (int)v;
    p = q;
    return 1;
}

// Unknown characters, capitals included, are passed over. "-ak1n2z3y300" gives a, k, checked 1,
// icon_index 2, icon_size 3 and alpha 255.
int toolbar_parse_switches(const char *word, ToolbarSwitches *out)
{
    memset(out, 0, sizeof *out);
    if (!word)
        return 1;
    const char *p = word[0] == '-' ? word + 1 : word;
    while (*p) {
        char c = *p++;
        int v;
        switch (c) {
        case 'a': out->a = 1; break;
        case 'i': out->i = 1; break;
        case 'd': out->d = 1; break;
        case 'm': out->m = 1; break;
        case 'e': out->e = 1; break;
        case 'b': out->b = 1; break;
        case 'w': out->w = 1; break;
        case 'h': out->h = 1; break;
        case 's': out->s = 1; break;
        case 'x': out->x = 1; break;
        case 't': out->t = 1; break;
        case 'p': out->p = 1; break;
        case 'l': out->l = 1; break;
        case 'o': out->o = 1; break;
        case 'u': out->u = 1; break;
        case 'c': out->c = 1; break;
        case 'r': out->r = 1; break;
        case 'k':
            out->k = 1;
            out->checked = toolbar_switch_number(p, &v) && v != 0;
            break;
        case 'n':
            if (toolbar_switch_number(p, &v))
                out->icon_index = v < 0 ? 0 : v;
            break;
        case 'z':
            if (toolbar_switch_number(p, &v))
                out->icon_size = v >= 1 && v <= 3 ? v : 0;
            break;
        case 'y':
            if (toolbar_switch_number(p, &v))
                out->alpha = v < 1 ? 1 : v > 255 ? 255 : v;
            break;
        case 'f':
            // At the end of the word *p is the closing zero, which fails this test too, so p
            // cannot step past it.
            if (*p != 'l' && *p != 's' && *p != 'd')
                return 0;
            out->file = *p++;
            break;
        default:
            break;
        }
    }
    return 1;
}

// A whole number (optional sign, digits, nothing else) into value: 1.
static int toolbar_whole(const char *text, long long *value)
{
    // An empty text or a lone sign is refused, where strtoll would give 0. The caller needs the
    // difference because 0 is a valid kind.
    const char *p = text;
    if (*p == '-' || *p == '+')
        p++;
    if (!*p)
        return 0;
    for (const char *q = p; *q; q++)
        if (*q < '0' || *q > '9')
            return 0;
    *value = strtoll(text, nullptr, 10);
    return 1;
}

static int toolbar_int_field(const char *line, int n)
{
    // A missing or non-numeric field reads as 0 and "12abc" as 12. Large values are clamped
    // instead of wrapping in the cast.
    char field[BUF_LINE];
    if (!csv_get_field(line, field, n))
        return 0;
    long long v = strtoll(field, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// The field order is that of toolbar_button_to_ini_line, and the two must change together. The
// line "foo","Tip",0,"",0,0,0,0,0,0,0,"/x","",0,1,0,0,"" becomes /!.toolbar -an0z0ew foo "Tip" ""
// "/x".
int toolbar_ini_line_to_command(const char *line, char *out)
{
    out[0] = 0;
    char field[BUF_LINE];
    // Reaching field 18 proves that the seventeen before it can be read, so later csv_get_field
    // calls go unchecked. Its text is not used.
    if (!csv_get_field(line, field, 18))
        return 0;
    long long kind;
    if (!csv_get_field(line, field, 14) || !toolbar_whole(field, &kind) || kind < 0 || kind > 2)
        return 0;
    char name[BUF_LINE];
    csv_get_field(line, name, 1);
    // The name is one word of the command: an empty one, or one with a blank or a quote,
    // would shift the words after it.
    if (!name[0] || strpbrk(name, " \t\"") || strlen(name) > BUF_NAME_CAP)
        return 0;
    std::string cmd = "/!.toolbar -a";
    if (kind == 2)
        cmd += "s";
    if (toolbar_int_field(line, 3))
        cmd += "x";
    if (kind == 1)
        cmd += toolbar_int_field(line, 17) ? "k1" : "k0";
    char number[64];
    if (kind != 2) {
        snprintf(number, sizeof number, "n%dz%d", toolbar_int_field(line, 5), toolbar_int_field(line, 6));
        cmd += number;
    }
    cmd += toolbar_int_field(line, 15) ? "e" : "b";
    cmd += toolbar_int_field(line, 16) ? "h" : "w";
    int alpha = toolbar_int_field(line, 7);
    // 0 is left out because toolbar_parse_switches would raise y0 to 1.
    if (alpha >= 1 && alpha <= 255) {
        snprintf(number, sizeof number, "y%d", alpha);
        cmd += number;
    }
    cmd += " ";
    cmd += name;
    // A separator's command ends with its name. For the others, tip and picture are written even
    // when empty, as quoted words, so the words after them keep their places.
    if (kind != 2) {
        csv_get_field(line, field, 2);
        cmd += " \"";
        cmd += field;
        cmd += "\"";
        char path[BUF_PATH];
        csv_get_field(line, field, 4);
        // field is a line buffer and may hold more than a path can: the line is skipped rather
        // than the path cut.
        if (strlen(field) > BUF_PATH_CAP)
            return 0;
        buf_copy(path, field);
        if (!num_is_number(path) && path[0] != '@' && path[0])
            settings_make_absolute(path);
        cmd += " \"";
        cmd += path;
        cmd += "\"";
        int crop[4];
        for (int i = 0; i < 4; i++)
            crop[i] = toolbar_int_field(line, 8 + i);
        if (crop[0] || crop[1] || crop[2] || crop[3]) {
            snprintf(number, sizeof number, " %d %d %d %d", crop[0], crop[1], crop[2], crop[3]);
            cmd += number;
        }
        char popup[BUF_LINE];
        csv_get_field(line, popup, 13);
        csv_get_field(line, field, 12);
        // A popup without a command still gets an empty quoted command before it, or the popup
        // would stand in the command's place.
        if (field[0] || popup[0]) {
            cmd += " \"";
            cmd += field;
            cmd += "\"";
        }
        if (popup[0]) {
            if (strlen(popup) > BUF_PATH_CAP)
                return 0;
            buf_copy(path, popup);
            if (path[0] != '@')
                settings_make_absolute(path);
            cmd += " \"";
            cmd += path;
            cmd += "\"";
        }
    }
    if (cmd.size() > (size_t)BUF_LINE_CAP)
        return 0;
    buf_copy(out, BUF_LINE, cmd.c_str());
    return 1;
}

// Paths are made relative in local copies, so the button is left as it was. Numbers, "@" names and
// empty texts are not paths and are written unchanged. The script file is written even when empty,
// since the reader skips a line without field 18.
void toolbar_button_to_ini_line(const ToolbarButton *b, char *out)
{
    char image[BUF_PATH], popup[BUF_PATH], script[BUF_PATH];
    buf_copy(image, b->image_text);
    const char *image_shown = image;
    if (image[0] && image[0] != '@' && !num_is_number(image))
        image_shown = path_make_relative(image);
    buf_copy(popup, b->popup);
    const char *popup_shown = popup[0] && popup[0] != '@' ? path_make_relative(popup) : popup;
    buf_copy(script, b->script_file);
    const char *script_shown = script[0] ? path_make_relative(script) : script;
    int kind = b->style & TB_SEPARATOR ? 2 : b->style & TB_CHECK ? 1 : 0;
    // The record holds the flags for icon_load, the file the number of the z switch: 4 becomes 3,
    // 1 and 2 stay, anything else becomes 0.
    int size = b->icon_size == 4 ? 3 : b->icon_size == 1 || b->icon_size == 2 ? b->icon_size : 0;
    snprintf(out, BUF_LINE, "\"%s\",\"%s\",%d,\"%s\",%d,%d,%d,%d,%d,%d,%d,\"%s\",\"%s\",%d,%d,%d,%d,\"%s\"", b->name,
             b->tip, b->wide ? 1 : 0, image_shown, b->icon_index, size, b->alpha, b->crop[0], b->crop[1], b->crop[2],
             b->crop[3], b->command_text, popup_shown, kind, b->state & TB_ENABLED ? 1 : 0,
             b->state & TB_HIDDEN ? 1 : 0, kind == 1 && (b->state & TB_CHECKED) ? 1 : 0, script_shown);
}
