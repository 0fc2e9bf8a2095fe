#pragma once

#include "platform/ui/ControlUI.h"
#include "platform/ui/PaintManagerUI.h"

#include <atomic>

class WindowWidget;

// A top-level window. Messages posted to its handle (from any thread) and messages sent
// to it (window thread) reach HandleMessage on the window thread. Closing runs WM_CLOSE ->
// (messages already queued are still delivered) -> WM_DESTROY -> OnFinalMessage; from the
// moment the window starts to close, posts to its handle fail.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd.load(); }
    // Creates the window (WM_CREATE is handled before it returns) and shows it when `style`
    // holds WS_VISIBLE. Size 0 takes the skin's size. Null when WM_CREATE fails. A window
    // created with WS_POPUP and WS_EX_TOOLWINDOW is a pop-up: the desktop does not manage it
    // (no taskbar entry, no window-list entry), it takes the pointer and keys while open
    // without taking the activation from its owner, and a press outside it closes it. With
    // WS_THICKFRAME (not pop-ups) the user resizes the window at its edges (the skin's
    // "sizebox"), down to the skin's "mininfo", and may maximise it (SC_MAXIMIZE, a double
    // click on the caption); otherwise its size is fixed. A window with a parent closes with it.
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = 0, int y = 0, int cx = 0, int cy = 0);
    // Shrinks the window to the available area of its screen when it is larger (a main
    // window's layout gives the lost room from its flexible parts, and scrolls where even
    // their minimum does not fit). Create does it for every window but pop-ups.
    void FitIntoScreen();
    // Icon resource `id`: the file icons/<id>.png of the skin, beside the folder of its xml
    // files (the resource path).
    void SetIcon(UINT id);
    // Centres the window in its screen's available area, its caption never above or left of it.
    void CenterWindow();
    void ShowWindow(bool show = true);
    // Places the window at `rect` (screen coordinates); a window that is not resizable keeps
    // that size.
    void MoveWindow(const RECT& rect);
    bool IsResizable() const { return m_resizable; }
    bool IsMaximized() const;
    // The title given at Create (what the desktop's window list and taskbar show).
    CDuiString GetTitle() const;
    // The window's rectangle in screen coordinates.
    RECT GetWindowRect() const;
    // Shows the window above the others and makes it the active one (a pop-up: only shows it).
    void BringToFront();
    // Asks the window to close (posts WM_CLOSE with `result`).
    void Close(UINT result = IDOK);
    LRESULT SendMessageA(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The Qt window (for screenshots and benchmarks); null before Create and after closing.
    QWidget* GetWidget() const;

protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hwnd);
    // True when a press at `point` (window coordinates) should drag the window.
    virtual bool IsCaptionPoint(const QPoint& point) const;
    // The window's client area changed size.
    virtual void OnResize() {}
    // Create was given a size (else the window takes its skin's).
    bool IsSizeGiven() const { return m_sizeGiven; }
    // The band along the edges of a resizable window that resizes it.
    void SetResizeMargins(const RECT& box);

private:
    friend class WindowWidget;
    void DestroyWindow();

    std::atomic<HWND> m_hWnd{nullptr};  // read by threads that post to the window
    WindowWidget* m_widget = nullptr;
    bool m_closing = false;
    bool m_resizable = false;
    bool m_sizeGiven = false;  // Create had a size; the skin's is not used
};

// A window built from a skin file, with the window's notifications, control factory and
// custom messages handed to the subclass.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
public:
    CPaintManagerUI* GetPaintManager() { return &m_PaintManager; }

    void Notify(TNotifyUI& msg) override { (void)msg; }
    CControlUI* CreateControl(LPCTSTR className) override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

protected:
    virtual CDuiString GetSkinFolder() = 0;
    virtual CDuiString GetSkinFile() = 0;
    // After the skin is built; "windowinit" follows from the message loop.
    virtual void InitWindow() {}
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;
    bool IsCaptionPoint(const QPoint& point) const override;
    void OnResize() override { m_PaintManager.FlushLayout(); }

    CPaintManagerUI m_PaintManager;

private:
    LRESULT OnCreate();
};
