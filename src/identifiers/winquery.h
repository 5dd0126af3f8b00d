// What the window, mouse, graphics and sound identifiers ask of the window system. The
// native build has no windows: it answers nothing (empty values, 0), and tests of the
// handlers' own logic run there.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct Window;
struct IdfCall;

// Which window a $window value describes.
enum { IDFQ_PROGRAM = 0, IDFQ_DESKTOP = 1, IDFQ_FRAME = 2, IDFQ_MDI = 3 };

// A property of $window read from the window system (.x .y .w .h .dx .dy .dw .dh .bw .bh
// .state .icon .mdi .ontop .title; for the desktop, frame and MDI client their own rules):
// 1 with the value in out (BUF_LINE), 0 when the property is none of these.
int idfq_window_property(Window *window, HWND hwnd, int which, const char *property, char *out);
// The window that was active before the current one, or null.
HWND idfq_previous_active();
// The text of an edit control (at most size - 1 bytes) and its selection: 1, or 0 when it
// cannot be read.
int idfq_edit_read(HWND edit, int rich, char *out, int size, int *start, int *end);
// $mouse with its property (the text after "mouse."): always stores a value.
void idfq_mouse(IdfCall *call, const char *property, char *out);
// Width (or height) in pixels of text in a face, size and weight; codes not 0 applies the
// control codes, else they count as characters.
int idfq_measure(Window *window, const char *text, const char *face, int size, int weight, int codes,
                 int want_height);
// The colour of a pixel of a picture window's back buffer: 1 and *colour (0xFFFFFFFF outside
// it), or 0 when the window has no back buffer.
int idfq_pixel(Window *window, int x, int y, uint32_t *colour);
// The state of a sound device alias ("quibwave" ...): is_open; with a property .pos or
// .length the device's answer ("0" when the command fails).
int idfq_sound_device_open(const char *alias);
void idfq_sound_device_status(const char *alias, const char *what, char *out);
