// The parts of script dialogs that a standard window does not give: link controls painted
// by the dialog, pictures in icon controls, tab pages under a drawn strip, and check and
// radio lists. Window side only.
#pragma once

#include <windows.h>

#include "extensions/sdialog.h"

// The builder made a control of the table: links, pictures and tab pages are taken in;
// 0 fails the build (the table message is pending).
int sdialog_part_made(ScriptDialog *d, const SdialogItem *it, HWND control);
// After the build: the dialog's own icon, the first tab page selected and shown.
void sdialog_parts_ready(ScriptDialog *d);

void sdialog_paint_parts(ScriptDialog *d);

// Links. Window ids throughout.
int sdialog_is_link(ScriptDialog *d, int window_id);
// mode 1 enable, 2 disable, 3 query: 1 done (or the enabled state), 0 when it is no link.
int sdialog_link_enable(ScriptDialog *d, int window_id, int mode);
int sdialog_link_set_text(ScriptDialog *d, int window_id, const char *text);
// The hover test at a client point: 1 when a link is under it.
int sdialog_links_hover(ScriptDialog *d, POINT point);
// The link-hover timer's tick.
void sdialog_hover_tick(ScriptDialog *d);
// The window id of the clickable picture or hovered link under the point, else 0.
int sdialog_hit_id(ScriptDialog *d, POINT point);

// Pictures. key 0 is the dialog's own icon.
int sdialog_is_picture(ScriptDialog *d, int window_id);
int sdialog_icon_enable(ScriptDialog *d, int window_id, int mode);
void sdialog_icon_set_clickable(ScriptDialog *d, int window_id, int clickable);
// Loads a picture into the key's entry (mode 0 only an existing one, 1 makes one): 1 loaded.
int sdialog_set_control_icon(ScriptDialog *d, int key, const char *file, int index, int mode, int border,
                             int clickable, int align, int size);
// The client area less every other control shown over it (links, pictures and see-through
// group boxes excepted): pictures are painted only inside it. The caller deletes it.
HRGN sdialog_build_clip_region(ScriptDialog *d, HWND spare);
// The text $did gives for a picture: "index file", the file alone for a bitmap; 0 for none.
int sdialog_picture_text(ScriptDialog *d, int window_id, char *out);

// Tab pages.
int sdialog_tab_index(ScriptDialog *d, HWND window);  // 1-based page, 0 none
int sdialog_tab_set_text(ScriptDialog *d, HWND window, const char *text);
void sdialog_show_tab(ScriptDialog *d, int mode);     // 0 the current page, 1 hide all
int sdialog_control_on_current_tab(ScriptDialog *d, HWND window);
// A notice of list 101: 1 when a new page was selected (the caller fires its sclick).
int sdialog_tab_notice(ScriptDialog *d, int code);
void sdialog_tab_scroll(ScriptDialog *d, int code);
// A left press on the strip: 1 when it was taken there.
int sdialog_tab_click(ScriptDialog *d, POINT point);
// The script id of the page shown, 0 without pages.
int sdialog_current_tab_id(ScriptDialog *d);
// Selects a page by its tab's window: 1 when it is one.
int sdialog_select_tab(ScriptDialog *d, HWND window);
// /did -v and -h on a page's id: the whole strip with its pages.
void sdialog_tab_strip_show(ScriptDialog *d, int show);
// Show or hide a control that may belong to a page: 1 when it does (then handled).
int sdialog_member_show(ScriptDialog *d, HWND window, int show);

// Check and radio lists.
void sdialog_list_measure(ScriptDialog *d, MEASUREITEMSTRUCT *m);
void sdialog_list_draw(const DRAWITEMSTRUCT *item);
// The mouse-activation notice: a click on a check or radio list's item.
void sdialog_list_mouse(ScriptDialog *d, UINT button);
// WM_VKEYTOITEM: -2 when the key was taken, -1 otherwise.
int sdialog_list_key(HWND list, int key, int caret);
// state -1 toggle (mouse), -2 keyboard, 1 check, 0 uncheck.
void checklist_toggle(HWND list, int item, int state, int kind);
