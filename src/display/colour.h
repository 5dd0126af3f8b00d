// The colour palette, the colour items and the colour schemes.
//
// A colour value names either a palette index or a colour item, so that a line printed in
// an item's colour follows a later change of scheme:
//   low 16 bits 99            the Listbox text item
//   any other value < 0x10000 a palette index
//   0x10000 + n               colour item n (30 or more counts as item 0)
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

constexpr int COLOUR_PALETTE_SIZE = 16;
constexpr int COLOUR_ITEM_COUNT = 30;
constexpr uint32_t COLOUR_ITEM_REF = 0x10000;
constexpr uint32_t COLOUR_LISTBOX_TEXT_VALUE = 99;

// Colour items, in their fixed order (the order of a scheme's index list).
enum ColourItemId {
    COLOUR_BACKGROUND = 0,
    COLOUR_ACTION,
    COLOUR_CTCP,
    COLOUR_HIGHLIGHT,
    COLOUR_INFO,
    COLOUR_INFO2,
    COLOUR_INVITE,
    COLOUR_JOIN,
    COLOUR_KICK,
    COLOUR_MODE,
    COLOUR_NICK,
    COLOUR_NORMAL,
    COLOUR_NOTICE,
    COLOUR_NOTIFY,
    COLOUR_OTHER,
    COLOUR_OWN,
    COLOUR_PART,
    COLOUR_QUIT,
    COLOUR_TOPIC,
    COLOUR_WALLOPS,
    COLOUR_WHOIS,
    COLOUR_EDITBOX,
    COLOUR_EDITBOX_TEXT,
    COLOUR_LISTBOX,
    COLOUR_LISTBOX_TEXT,
    COLOUR_GRAY,
    COLOUR_TITLE,
    COLOUR_INACTIVE,
    COLOUR_TREEBAR,
    COLOUR_TREEBAR_TEXT,
};

// The colour value that refers to an item.
constexpr uint32_t colour_ref(int item) { return COLOUR_ITEM_REF + (uint32_t)item; }

struct ColourItem {
    char key[BUF_NAME];      // "Background", "Action text", ...
    char display[BUF_NAME];  // translated label (string table 1353 + item number)
    int current;             // palette index in use
    int preview;             // the colours dialog's working index
    int fallback;            // default index
    int selected;            // selected in the colours dialog
    uint32_t ref;            // colour_ref(item)
};

extern ColourItem colour_items[COLOUR_ITEM_COUNT];
extern COLORREF colour_palette[COLOUR_PALETTE_SIZE];          // what everything draws with
extern COLORREF colour_preview_palette[COLOUR_PALETTE_SIZE];  // the colours dialog's copy
extern COLORREF colour_default_palette[COLOUR_PALETTE_SIZE];

// System colours cached at start-up for drawing.
enum {
    SYSCOLOUR_BUTTON_TEXT,
    SYSCOLOUR_BUTTON_FACE,
    SYSCOLOUR_BUTTON_SHADOW,
    SYSCOLOUR_BUTTON_HIGHLIGHT,
    SYSCOLOUR_WINDOW_FRAME,
    SYSCOLOUR_ACTIVE_BORDER,
    SYSCOLOUR_3D_LIGHT,
    SYSCOLOUR_3D_DARK_SHADOW,
    SYSCOLOUR_COUNT
};
extern COLORREF colour_system[SYSCOLOUR_COUNT];
extern int colour_screen_bits;  // bits per pixel of the screen (8 when it cannot be read)

// The scheme list: text "name,i0,i1,...", second text the 16 palette values, tag 1 for the
// current scheme. Sorted by name.
extern TextLine *colour_schemes;

// Reads the screen depth and the system colours, fills the colour items and the default
// palette (start-up and system colour changes).
void colour_init();
// The palette index 0-15 of a colour value.
int colour_resolve(uint32_t value);
// The COLORREF a colour value draws with now.
COLORREF colour_rgb(uint32_t value);
// The item whose key name starts with name (case-insensitive; empty finds item 0), or -1.
int colour_item_find(const char *name);
// The default COLORREF of palette index 0-15 (0 for others), matched to the screen.
COLORREF colour_default_rgb(int index);

// A new unlinked scheme from source 0 defaults, 1 current, 2 preview; null for an empty
// name, another source or no memory.
TextLine *colour_scheme_from_current(const char *name, int source);
// Mode 0: the scheme named like name. Mode 1: the current scheme (the first is made
// current when none is), its name copied into name (a name buffer).
TextLine *colour_scheme_find(TextLine *list, char *name, int mode);
// Makes the scheme (null: the list's first) current and applies it to target 1 (current)
// or 2 (preview). Nonzero when done.
int colour_scheme_apply(TextLine *list, TextLine *scheme, int target);

// The name of a scheme text: cut at its first comma, blanks trimmed and collapsed (name: a
// name buffer).
void colour_scheme_name_of(const char *text, char *name);
// Sorts a scheme list by name (stable, case-insensitive): the new head.
TextLine *colour_schemes_sort(TextLine *list);
// String 1352, or "Quib Classic" when it is empty (name: a name buffer).
void colour_default_scheme_name(char *name);
// The screen's nearest colour, or fallback when it cannot be had.
COLORREF colour_nearest_or(COLORREF colour, COLORREF fallback);

// Writes [text] theme, [colors] and [palettes].
void colour_save_all();
// Reads the schemes (writing the built-in ones into a settings file that has none),
// applies the theme and repaints.
void colour_load_all();
// Frees the scheme list.
void colour_free_schemes();
// Repaints everything that shows the colours after a change.
void colour_repaint_all();

// The solid brushes of the Editbox, Inactive and Listbox items and of the button face.
enum { COLOUR_BRUSH_EDITBOX, COLOUR_BRUSH_INACTIVE, COLOUR_BRUSH_LISTBOX, COLOUR_BRUSH_FACE, COLOUR_BRUSH_COUNT };
// Re-makes the brushes whose colour changed (and makes missing ones).
void colour_update_brushes();
HBRUSH colour_brush(int which);
// Deletes the shared brushes (shutdown).
void colour_free_brushes();

// What the colour code asks of the system. Tests install their own.
struct ColourSeam {
    int (*screen_bits)();                            // 0 when no screen DC can be had
    int (*nearest)(COLORREF colour, COLORREF *out);  // 1 when the screen's nearest colour was found
    COLORREF (*system_colour)(int which);            // SYSCOLOUR_*
    void (*repaint_all)();
};
// Null puts the system's back.
void colour_set_seam(const ColourSeam *seam);
