/*
 * Implements the window-system functions declared in UIDefs.h on Qt and the window registry, which
 * maps handles to WindowWidget objects. Functions taking a handle look it up first and return
 * FALSE, 0 or null when the window is gone; otherwise they forward to the window's owner, to the
 * widget or to Qt's cursor, screen, message box and desktop services.
 */
#include "platform/ui/UIDefs.h"

#include "platform/log/Log.h"
#include "platform/ui/PaintManagerUI.h"
#include "platform/ui/WindowWidget.h"
#include "platform/ui/WindowWnd.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return windowRegistry().post(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowWidget* widget = windowRegistry().find(hwnd);
    // Both the widget and its owner must exist; otherwise the result is 0, the same value a
    // handler may return.
    return widget != nullptr && widget->owner() != nullptr ? widget->owner()->SendMessageA(msg, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    // Inside a running loop Qt exits with the code; otherwise only quitPending is set.
    if (messageLoop().running)
        QCoreApplication::exit(exitCode);
    else
        messageLoop().quitPending = true;  // outside the loop Qt would end every later dialog at once
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
        return FALSE;
    *point = toPOINT(QCursor::pos());
    return TRUE;
}

HWND GetParent(HWND hwnd)
{
    return windowRegistry().parent(hwnd);
}

int GetClassNameA(HWND hwnd, char* name, int size)
{
    WindowWidget* widget = windowRegistry().find(hwnd);
    if (widget == nullptr || name == nullptr || size <= 0)
        return 0;
    const std::string className = widget->objectName().toStdString();
    // Example: the name "MainWnd" with size 5 copies "Main" and a NUL and returns 4.
    const size_t length = std::min(className.size(), static_cast<size_t>(size - 1));
    className.copy(name, length);
    name[length] = '\0';
    return static_cast<int>(length);
}

BOOL SetForegroundWindow(HWND hwnd)
{
    WindowWidget* widget = windowRegistry().find(hwnd);
    if (widget == nullptr)
        return FALSE;
    widget->activateWindow();
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    WindowWidget* widget = windowRegistry().find(hwnd);
    if (widget == nullptr || widget->owner() == nullptr || rect == nullptr)
        return FALSE;
    *rect = widget->owner()->GetWindowRect();
    return TRUE;
}

RECT GetMonitorWorkArea(POINT point)
{
    // A point on no screen uses the primary screen; with no screen at all, the RECT is zeroed.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(int(point.x), int(point.y)));
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? toRECT(screen->availableGeometry()) : RECT();
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    WindowWidget* parent = windowRegistry().find(owner);
    // Only the MB_ICONERROR bit is read from `type`; null texts are shown as empty.
    QMessageBox box((type & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromUtf8(caption != nullptr ? caption : ""), QString::fromUtf8(text != nullptr ? text : ""),
                    QMessageBox::Ok, parent);
    box.exec();
    return IDOK;
}

std::intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int)
{
    // 42 is above 32, which is the shell's success convention.
    constexpr std::intptr_t kFileNotFound = 2;
    constexpr std::intptr_t kSuccess = 42;
    // A null verb counts as "open".
    if (file == nullptr || *file == '\0' || (verb != nullptr && std::string(verb) != "open"))
        return kFileNotFound;
    const QUrl url = QUrl::fromUserInput(QString::fromUtf8(file));
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
        PG_LOG(LM_ERROR, "ShellExecuteA, [cannot open %s]", file);
        return kFileNotFound;
    }
    return kSuccess;
}
