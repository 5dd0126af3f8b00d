// Handle and geometry types that records shared with portable code need. On Windows they
// are the real ones; on the host they are minimal types of the same sizes, so that
// records and pure logic compile and test natively.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

#define QUIB_DECLARE_HANDLE(name) typedef struct name##__ *name
QUIB_DECLARE_HANDLE(HWND);
QUIB_DECLARE_HANDLE(HFONT);
QUIB_DECLARE_HANDLE(HBRUSH);
QUIB_DECLARE_HANDLE(HBITMAP);
QUIB_DECLARE_HANDLE(HDC);
QUIB_DECLARE_HANDLE(HMENU);
QUIB_DECLARE_HANDLE(HICON);
QUIB_DECLARE_HANDLE(HINSTANCE);
QUIB_DECLARE_HANDLE(HPEN);
QUIB_DECLARE_HANDLE(HRGN);
QUIB_DECLARE_HANDLE(HKEY);
#undef QUIB_DECLARE_HANDLE
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef void *HANDLE;
typedef void *HGDIOBJ;

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
#endif

// Procedures the system calls back (window, dialog, timer) carry its calling convention.
#ifdef _WIN32
#define QUIB_CALLBACK CALLBACK
#else
#define QUIB_CALLBACK
#endif
