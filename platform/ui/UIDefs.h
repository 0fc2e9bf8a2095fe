#pragma once

// The few window-system types, message numbers and services the window library's callers
// use, with their customary names and values.

#include <cstdint>

using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LPCTSTR = const char*;

// A window handle: an opaque number that stays invalid once its window is gone.
using HWND = struct HWND__*;
using HINSTANCE = struct HINSTANCE__*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
    long x = 0;
    long y = 0;
};

struct RECT {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

struct SIZE {
    long cx = 0;
    long cy = 0;
};

struct CHARRANGE {
    long cpMin = 0;
    long cpMax = 0;
};

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;  // the sending control (a CControlUI*)
    UINT code = 0;
};

// The rich-edit link notification carried by WM_NOTIFY.
struct ENLINK {
    NMHDR nmhdr;
    UINT msg = 0;  // the mouse message on the link
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CHARRANGE chrg;  // the link's characters
};

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;  // wParam: SIZE_RESTORED or SIZE_MAXIMIZED
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets the focus, or 0
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;  // wParam: the virtual key
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr UINT EN_LINK = 0x070B;
constexpr DWORD ENM_LINK = 0x04000000;

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr int SW_SHOW = 5;
constexpr UINT IDOK = 1;
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;

// Queues a message for the window's thread; safe from any thread. FALSE when the window
// no longer exists (the message is then not delivered and the caller keeps what it passed).
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Hands a message to the window's handler now; window thread only. 0 when the window is gone.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ends the message loop with the given code.
void PostQuitMessage(int exitCode);
BOOL GetCursorPos(POINT* point);
// The window given as parent when `hwnd` was created; null for a top-level window or a
// handle that is gone.
HWND GetParent(HWND hwnd);
// Copies the window's class name (at most size - 1 bytes and a NUL); its length, 0 when the
// window is gone.
int GetClassNameA(HWND hwnd, char* name, int size);
// Makes the window the active one; FALSE when it is gone.
BOOL SetForegroundWindow(HWND hwnd);
// The window's rectangle in screen coordinates; FALSE when the window is gone.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// The work area of the screen that holds `point` (the primary screen when none does).
RECT GetMonitorWorkArea(POINT point);
// Shows `text` in a modal message box with an OK button (MB_OK; MB_ICONERROR adds the error
// icon) and returns IDOK once it is closed. `owner` may be null.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// Opens `file` (an address) with the desktop's handler for it; only "open" is supported.
// Returns a value above 32 on success, as the shell does.
std::intptr_t ShellExecuteA(HWND hwnd, const char* verb, const char* file, const char* parameters,
                            const char* directory, int showCommand);
