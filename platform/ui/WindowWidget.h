#pragma once

#include "platform/ui/UIDefs.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <vector>

class CWindowWnd;
class ResizeGrip;

// A window message on its way through the Qt event queue.
class WindowMessageEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1234);
    WindowMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
        : QEvent(kType), msg_(msg), wParam_(wParam), lParam_(lParam)
    {
    }
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
};

// The Qt top-level widget of a CWindowWnd: frameless (the skin draws the caption), hands
// window messages, closing and resizing to its owner, and drags the window by its caption
// (a double click on the caption maximises or restores a resizable window). Input that no
// control takes (right button, context-menu key, keys) and the loss of activation reach the owner as WM_RBUTTON*,
// WM_CONTEXTMENU, WM_KEYDOWN and WM_KILLFOCUS; a change between maximised and normal as
// WM_SIZE (SIZE_MAXIMIZED, SIZE_RESTORED).
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(CWindowWnd* owner);
    void detach() { owner_ = nullptr; }
    CWindowWnd* owner() const { return owner_; }
    // Resizing at the edges: a band of these widths along each edge (none: not resizable).
    void setResizeMargins(const QMargins& margins);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeGrips();
    void pressCaption(const QPoint& globalPointer);

    struct CaptionPress {
        std::chrono::steady_clock::time_point when;
        QPoint where;  // global
    };
    CWindowWnd* owner_;
    std::optional<CaptionPress> captionPress_;  // the last press in the caption
    std::optional<QPoint> dragOffset_;    // pointer to window corner while we move it ourselves
    QMargins resizeMargins_;
    std::vector<ResizeGrip*> grips_;
};

// Handles of live windows. Posting holds the lock while it queues, and a closing window
// leaves the registry before it goes, so a post never reaches a destroyed window.
class WindowRegistry {
public:
    HWND add(WindowWidget* widget, HWND parent = nullptr);
    void remove(HWND hwnd);
    bool post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The window of a live handle (window thread only).
    WindowWidget* find(HWND hwnd);
    // The handle of a live window's widget; null when it has none.
    HWND handleOf(const QWidget* widget);
    HWND parent(HWND hwnd);
    // The live windows created with `hwnd` as their parent.
    std::vector<HWND> children(HWND hwnd);

private:
    std::mutex lock_;
    struct Entry {
        WindowWidget* widget;
        HWND parent;
    };
    std::map<HWND, Entry> windows_;
    std::uintptr_t next_ = 0;
};

WindowRegistry& windowRegistry();
