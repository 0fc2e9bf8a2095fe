#pragma once

#include "platform/ui/ControlUI.h"

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Announcer;
class QTimer;

// Whether the message loop runs, and a quit asked for while it did not (the next loop then
// ends at once, as a queued quit message would make it).
struct MessageLoopState {
    bool running = false;
    bool quitPending = false;
    bool takePendingQuit()
    {
        const bool pending = quitPending;
        quitPending = false;
        return pending;
    }
};
MessageLoopState& messageLoop();

// The per-window manager of the control tree: finds controls by name, delivers
// notifications to the window's listeners, runs the controls' timers, holds the skin's fonts
// and default attributes, loads images and lays the tree out. Everything runs on the window
// thread; the static part holds the process-wide paths and the message loop.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Prepares the window system (the Qt application) for this process; once, before any window.
    static void SetInstance(HINSTANCE instance);
    // Directory of the executable, with a trailing '/'.
    static CDuiString GetInstancePath();
    // The current directory, without a trailing '/'.
    static CDuiString GetCurrentPath();
    // Where skin files are read from and what image paths in them are relative to.
    static void SetResourcePath(LPCTSTR path);
    static CDuiString GetResourcePath();
    // Runs the message loop until PostQuitMessage.
    static void MessageLoop();
    // Loads Qt's own translations for `locale` (e.g. "zh_CN", for its dialogs) and makes it the
    // default locale; false when Qt has no translations for it.
    static bool SetLanguage(LPCTSTR locale);
    // Releases what the windows left behind (deferred widget deletions, the Qt application).
    static void Term();
    // Turns a skin path ("..\images\x.png", either slash) into a file path under the resource path.
    static QString ResolveResource(const std::string& file);
    // ResolveResource, then the "@2x" variant beside the file when the screens are denser than
    // 1:1 and it exists.
    static QString ResolveImage(const std::string& file);
    // The image file to load at device pixel ratio `ratio`: "x@2x.png" beside "x.png" above 1,
    // when it exists.
    static QString ImageForRatio(const QString& path, qreal ratio);

    void Init(HWND hwnd, QWidget* paintWidget);
    HWND GetPaintWindow() const { return m_hwnd; }
    QWidget* GetPaintWidget() const { return m_paintWidget; }

    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // The control with this name (case-sensitive), or null.
    CControlUI* FindControl(LPCTSTR name) const;
    CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;

    // The control that holds the keyboard focus (its widget or one inside it), or null.
    CControlUI* GetFocus() const;

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    // Delivers a notification to every notifier, now (window thread).
    void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0,
                    POINT point = POINT());
    // Delivers it from the message loop instead, unless the control has gone by then.
    void PostNotify(CControlUI* control, LPCTSTR type);

    // Timer `id` of `control`: UIEVENT_TIMER events with wParam = id every `elapse` ms.
    bool SetTimer(CControlUI* control, UINT id, UINT elapse, LPCTSTR timerClass = nullptr, void* data = nullptr);
    bool KillTimer(CControlUI* control, UINT id);
    // The interval of a running timer in ms; -1 when it does not run.
    int GetTimerInterval(CControlUI* control, UINT id) const;
    void KillTimer(CControlUI* control);

    void SetInitSize(int cx, int cy);
    SIZE GetInitSize() const { return m_initSize; }
    // The smallest size of a resizable window ("mininfo"); 0 where the skin gives none.
    void SetMinInfo(int cx, int cy) { m_minInfo.cx = cx, m_minInfo.cy = cy; }
    SIZE GetMinInfo() const { return m_minInfo; }
    // How far in from its edges a resizable window is resized by the pointer ("sizebox").
    void SetSizeBox(RECT box) { m_rcSizeBox = box; }
    RECT GetSizeBox() const { return m_rcSizeBox; }
    void SetCaptionRect(RECT caption) { m_rcCaption = caption; }
    RECT GetCaptionRect() const { return m_rcCaption; }

    void AddFont(int id, LPCTSTR family, int size, bool bold, bool underline, bool italic, bool isDefault);
    // Font `id`, else the default font.
    QFont GetFont(int id) const;
    void AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR list);
    LPCTSTR GetDefaultAttributeList(LPCTSTR controlName) const;
    // The image, loaded once per manager; null when the file cannot be read.
    const QPixmap* GetImage(const std::string& file);
    // Shares fonts, default attributes and images of `parent` (for pop-up windows).
    void UseParentResource(CPaintManagerUI* parent);

    // The manager's own handling of a window message; false: not consumed.
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Has assistive technology announce `text` for this window (a verdict, a result).
    void Announce(LPCTSTR text);

    // Lays the tree out again from the message loop (coalesced) or at once.
    void NeedUpdate();
    void FlushLayout();
    // Lays the tree out now if a change asked for it and it has not happened yet.
    void FlushPendingLayout();

    // A control is being destroyed: its timers stop and the manager forgets it.
    void ReleaseControl(CControlUI* control);

private:
    struct Resources {
        std::map<int, QFont> fonts;
        QFont defaultFont;
        std::map<std::string, std::string> defaultAttributes;  // by lower-case control name
        std::map<std::string, std::unique_ptr<QPixmap>> images;
    };
    Resources& Shared() { return m_parent != nullptr ? m_parent->Shared() : m_resources; }
    const Resources& Shared() const { return m_parent != nullptr ? m_parent->Shared() : m_resources; }

    HWND m_hwnd = nullptr;
    QWidget* m_paintWidget = nullptr;
    CControlUI* m_pRoot = nullptr;
    std::vector<INotifyUI*> m_notifiers;
    std::map<std::pair<CControlUI*, UINT>, QTimer*> m_timers;
    SIZE m_initSize;
    SIZE m_minInfo;
    RECT m_rcCaption;
    RECT m_rcSizeBox;
    Resources m_resources;
    CPaintManagerUI* m_parent = nullptr;
    bool m_layoutPending = false;
    QObject m_context;  // owns the queued calls, which die with the manager
    QPointer<Announcer> m_announcer;
};
