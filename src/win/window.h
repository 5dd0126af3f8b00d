// The record behind every window that shows text or a list: status windows, channels,
// queries, DCC chats and transfers, the list windows and custom windows. Allocated
// zero-filled; texts are fixed buffers, lists are TextLine lists owned by the record.
#pragma once

#include <cstdint>

#include "core/hashtable.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"
#include "win/linebuf.h"

struct ServerConnection;
struct ScriptFile;
struct NickEntry;
struct IDropTarget;

// Window kinds.
enum {
    WIN_KIND_STATUS = 0,
    WIN_KIND_CHANNEL = 1,
    WIN_KIND_QUERY = 2,      // subtypes 1 query, 2 message window, 3 DCC chat, 4 file server
    WIN_KIND_DCC = 3,        // subtypes 1 send, 2 get
    WIN_KIND_CHANLIST = 4,
    WIN_KIND_FINGER = 5,
    WIN_KIND_URLS = 6,
    WIN_KIND_NOTIFY = 7,
    WIN_KIND_LINKS = 8,
    WIN_KIND_CUSTOM = 9,     // subtypes 0 text, 1 list only, 2 text and list
};

// Bits of Window::customTextFlags.
constexpr int WIN_CUSTOM_SORT_LINES = 1;
constexpr int WIN_CUSTOM_SORT_LIST = 2;

// Value of WindowRequest coordinates that were not given.
constexpr int32_t WIN_REQUEST_UNSET = INT32_MIN;

// The parsed switches of the custom window command; the custom creator keeps a copy.
struct WindowRequest {
    int x, y, width, height;
    int desktop;
    int desktopOnTop;
    int sortLines;
    int sortList;
    int minimised, maximised;
    int barFlags;
    int editMode;            // 0 none, 1 one line, 2 two lines, 3 growing, 4 the global mode
    int useMarker;
    int noBorder;
    int hasList;
    int listWidth;
    int reserved1;
    int listHidden, listOpt2;
    int picture;
    int styleBits;
    int centre;
    int clientSize;
    int hideAtSign;
    int keepFocus;
    int closeWithConnection, unbound, followsActive;
    int allowDesktop;
    int showOnCreate;
    int keepBound;           // released by its connection it stays bound to the next one
    int clipColumns;         // text in a tab column is cut at the next stop
    int tabStops[50];
    int tabsGiven;
    char font[BUF_NAME];     // face, a comma and the size; empty: the font settings
};

struct Window {
    // Identity and channel state
    HWND hwnd;
    int id;
    char name[BUF_NAME];
    char modes[BUF_NAME];
    char key[BUF_NAME];
    char address[BUF_NAME];
    char topic[BUF_PATH];
    TextLine *topicHistory;
    char joinNetwork[BUF_NAME];
    char logPath[BUF_PATH];
    char logBaseName[BUF_PATH];
    int logOn;
    int logSuspended;
    int logWaitsNetwork;
    intptr_t logFile;        // -1 when no log is open
    NickEntry *nickList;
    TextLine *namesPending;
    int namesExpected;
    HashTable nickHash;
    int nickCount;           // members in nickList, kept by the nick list's operations
    TextLine *nickOrder;     // root of the positions index over nickList's own nodes

    // Text buffer and lists
    TextLine *lines;
    TextLine *clicks;
    TextLine *history;
    TextLine *history2;
    TextLine *banList;
    TextLine *exceptList;
    TextLine *inviteList;
    TextLine *listHeader;    // channels list: the cache file's header line
    int banListState;
    int exceptListState;
    int inviteListState;
    int listFetchState;      // ban/except/invite reply run: 0 none, 1 receiving, 2 ended
    TextLine *markerLine;
    int markerOption;
    int markerStale;
    int markerRepaint;
    TextLine *markerScratch;
    int lineCount;
    int scrollMax;
    int scrollPos;
    int paintScratch;
    // Printing's view of the pane: pieces appended so far, and at the last paint at the end
    // of the buffer their count, the last piece and the time (ms); set while printing has
    // invalidated the pane since.
    unsigned paintPieces;
    unsigned paintShown;
    TextLine *paintTail;
    uint64_t paintTick;
    int paintPending;

    // Kind, attention and per-window options
    int kind;
    int subtype;
    int activity;
    int beepOption;
    int flashOption;
    int openBehind;
    int closeState;
    int channelState;        // join request: 0 none, 1 asked, 3 rejoin wanted; 2 the link closed while joined
    int nickListWidth;
    int listWidthChars;
    int timestampOption;
    int channelLimit;
    int ialState;
    int nickListSide;
    int isPicture;
    int mouseInside;
    int hideAtSign;
    int urlTracking;
    int rolledUpHeight;
    int spacingOption;
    int speakOption;
    int tipsOption;
    int listColumnWidth;
    int partPending;
    int kicked;              // channel: the user was kicked and has not joined again
    int splitPercent;
    int closeGuard;
    int wasMaximized;
    int nickListOpt1;
    int nickListDirty;
    int nickListOpt2;
    int tabStops[50];
    int tabsGiven;
    RECT textRect;
    RECT layoutRect;

    // Child controls and edit box settings
    HWND paneHwnd;
    HWND scrollHwnd;
    HWND editHwnd;
    HWND edit2Hwnd;
    HWND listHwnd;
    int borderStyle;
    WNDPROC paneProc;
    WNDPROC editProc;
    WNDPROC edit2Proc;
    WNDPROC listProc;
    HWND lastFocus;
    int editSpare;
    int editBorder;
    int editRich;
    int editMultiline;
    int editLines;
    int edit2Enabled;
    int edit2Condition;
    char edit2Prefixes[BUF_NAME];
    char edit2Text[BUF_NAME];
    int edit2InsertText;

    // Picture, background and font
    HBITMAP pictureBitmap;
    int bgField1;
    int bgField2;
    int pictureWidth;
    int pictureHeight;
    int bgMode;
    int bgType;
    char *bgFile;
    HBITMAP bgBitmap;
    HBITMAP bgBitmap2;
    HFONT font;
    char fontName[BUF_NAME];
    int fontSize;
    int fontWeight;
    int fontCharset;
    int charWidth;
    int lineHeight;
    int fontExtra;
    int encoding;            // 2 = UTF-8
    HICON icon;

    // Event display, bars and connection
    int showJoins;
    int showParts;
    int showQuits;
    int showModes;
    int showTopics;
    int showCtcps;
    int showNicks;
    int showKicks;
    int modeReplies;
    int creationPending;     // creation-time replies asked for and still to come (hidden)
    int whoPending;
    int barFlags;
    int barField1;
    int unbound;
    RECT buttonRect;
    int buttonState[3];
    int barGroupOpen;
    int keepVisible;
    int treeExpanded;
    RECT buttonRect2;
    char popupFile[BUF_PATH];
    int customTextFlags;
    ScriptFile *scriptFile;    // the script that made the window, taken only while it is
    int scriptFileId;          // listed under this id (scriptfile_held)
    char editPrefix[BUF_NAME];
    ServerConnection *connection;
    int closeWithConnection;
    int followsActive;
    int orphaned;
    uint32_t statusScratch1;
    uint32_t statusScratch2;
    WindowRequest request;
    int64_t serial;
    int selState;
    RECT selRect;
    RECT selRect2;
    int isDebug;
    int listExtent;
    int treeItem[10];
    int showOnCreate;
    int wasActivated;
    IDropTarget *dropTarget;
    int frameSaved1;
    int frameSaved2;
    WINDOWPLACEMENT frameSaved3;
    int idleSeconds;
    Window *next;
};

// The program-wide window list, in switchbar order.
extern Window *win_list;
// The active child window (set on activation, moved on by closing).
extern HWND win_active;
// The creation counter behind Window::serial; counts every record, listed or not.
extern int64_t win_serial_next;
// The window list in switchbar order (stable), and its comparator.
Window *window_list_sort(Window *head);
int sort_compare_windows(const Window *a, const Window *b);

// A record with its defaults; listed: it takes an id and is appended to the list. Null when
// memory (or the id space) is exhausted; nothing is listed then.
Window *win_alloc_record(int listed);
// Releases what the record owns, unlinks and frees it; does not destroy the window.
void win_free_record(Window *window);
// Frees the text buffer and forgets every place in it (marker, paint tail, scroll position).
void win_free_text(Window *window);
// 1 when a listed window holds the object id.
int win_id_in_use(int id);
// The listed record of a window handle / window id, or null.
Window *win_find_by_hwnd(HWND window);
// Gives a listed record its window handle. A handle that moves from one record to another
// goes through here: lookups by handle remember the record they found.
void win_set_hwnd(Window *window, HWND handle);
Window *win_find_by_id(int id);
// The first listed window of the kind (of the connection when one is given), or null.
Window *win_find_by_kind(int kind, ServerConnection *conn);
// 1 when the pointer is a record of the window list. Callers check again after anything
// that may run script code, a modal loop or a message.
int win_is_live_record(const Window *record);
// Counts the window records freed: a record found live stays live while it is unchanged.
extern unsigned win_records_freed;
// The first listed window that is the handle or one of its ancestors, else 0.
HWND win_find_owner(HWND window);
// Ids 32918-32922 of a listed window: the control kept in its record (0 when missing);
// other ids or unlisted windows: the dialog-item lookup.
HWND win_get_control(HWND window, int control_id);
// Invalidates the display pane (the window itself without one) and updates it now.
// 0 for a null record.
int win_repaint(Window *window, int erase);
void win_repaint(HWND window);
// Invalidates the display pane only: it is painted once when the queue is idle, however many
// script commands changed it meanwhile.
void win_invalidate(Window *window);
// 1 when the handle is a live window whose parent is the MDI client.
int win_is_mdi_child(HWND window);
// The active window's handle when it is listed and not minimised, else 0.
HWND win_get_active_hwnd();
// 1 "@desktop", 2 "@quib", 4 "@mdi", 8 "@", 16 "@" and digits only, else 0.
int win_classify_name(const char *name);
// Flags: 0x40 "-1" desktop, "-2" frame, "-3" MDI client; 0x20 the special "@" names;
// 0x10 "@<id>" a listed window. 0 when nothing matches.
HWND win_resolve_name(const char *name, int flags);
// Closes every window, status windows last (shutdown). Bounded: a window still listed
// after its close request is passed over and freed at the end.
void win_close_all();

// Creates a window of a kind for a live connection; the new handle, or null.
HWND win_create(const char *name, int kind, int subtype, int open_behind, ServerConnection *conn, HWND *out);

// What the records need of the window system. Tests install their own.
struct WindowSystemSeam {
    void (*release_handles)(Window *window);  // saved procedures, bitmaps, font, icon
    HWND (*desktop_window)();
    void (*send_close)(HWND window);          // a close request, handled before it returns
    HWND (*parent)(HWND window);              // null for a top-level window or a dead handle
    HWND (*dialog_item)(HWND window, int id);
    int (*is_minimised)(HWND window);
    int (*is_window)(HWND window);
    void (*repaint)(HWND window, int erase);  // invalidate and update at once
    void (*invalidate)(HWND window);          // painted when the queue is idle
};
// Null restores the system's.
void window_set_seam(const WindowSystemSeam *seam);
const WindowSystemSeam *window_system_seam();

// Every place that keeps a window handle registers here, so that a window re-created
// elsewhere (frame or desktop) is re-pointed everywhere by one call. A slot is a handle
// variable; a replacer walks records of its own. 1 registered (or already), 0 full.
typedef void (*WindowHandleReplacer)(HWND old_window, HWND new_window);
int win_holder_add_slot(HWND *slot);
int win_holder_add_replacer(WindowHandleReplacer replacer);
void win_holder_remove(HWND *slot, WindowHandleReplacer replacer);
// Points every registered holder (and the active window) at the new handle.
void win_holders_replace(HWND old_window, HWND new_window);

// Nested holds (on 1, off 0): while one lasts, the window in front is asked of the system only
// once. Each ask is a round trip to the window server, and printing one line asks it for the
// marker, the paint, the beep, the flash and the attention mark; nothing done while one line
// prints moves the front.
void win_front_hold(int on);
// The window in front (held while a hold lasts); null in the native build.
HWND win_front_window();
