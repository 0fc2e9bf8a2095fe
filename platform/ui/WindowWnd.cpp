/*
 * Implements CWindowWnd and WindowImplBase on top of a Qt WindowWidget. Create builds the widget,
 * registers it with windowRegistry to get its handle, runs WM_CREATE through HandleMessage, then
 * fits and shows the window. WindowImplBase passes each message to the subclass's custom handler
 * first, then to the paint manager, then to the base class. Closing goes through WM_CLOSE to
 * DestroyWindow, which closes owned windows first, unregisters the handle, delivers queued
 * messages, sends WM_DESTROY and ends with OnFinalMessage. A null m_widget marks a window that is
 * not created yet or already closed, and most methods return early then.
 */
#include "platform/ui/WindowWnd.h"

#include "platform/log/Log.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/WindowWidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <algorithm>

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd()
{
    // Removing the handle stops new posts from reaching the widget, and detach stops it from
    // calling back into this object while it is being destroyed.
    if (m_widget != nullptr) {  // destroyed without closing: no message may reach it any more
        windowRegistry().remove(m_hWnd);
        m_widget->detach();
        m_widget->deleteLater();
    }
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy)
{
    // A second Create changes nothing and returns the existing handle.
    if (m_widget != nullptr)
        return m_hWnd;
    m_widget = new WindowWidget(this);
    // Only WS_POPUP together with WS_EX_TOOLWINDOW makes a Qt pop-up; WS_POPUP alone gives an
    // ordinary frameless window.
    const bool popup = (style & WS_POPUP) && (exStyle & WS_EX_TOOLWINDOW);
    if (popup)
        m_widget->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    else if (exStyle & WS_EX_TOPMOST)
        m_widget->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_resizable = !popup && (style & WS_THICKFRAME) != 0;
    m_widget->setObjectName(QString::fromUtf8(GetWindowClassName()));
    m_widget->setWindowTitle(QString::fromUtf8(name != nullptr ? name : ""));
    m_widget->move(x, y);
    // Both sizes must be positive: cx 400 with cy 0 counts as no size, and OnCreate then uses the
    // skin's initial size.
    m_sizeGiven = cx > 0 && cy > 0;
    if (m_sizeGiven && m_resizable)
        m_widget->resize(cx, cy);
    else if (m_sizeGiven)
        m_widget->setFixedSize(cx, cy);
    // The handle is registered before WM_CREATE, so the WM_CREATE handler already sees it through
    // GetHWND and can post to it.
    m_hWnd = windowRegistry().add(m_widget, parent);
    m_closing = false;
    // A negative result undoes the registration and the widget, so a failed window leaves nothing
    // behind.
    if (HandleMessage(WM_CREATE, 0, 0) < 0) {
        PG_LOG(LM_ERROR, "CWindowWnd, [creating window %s failed]", GetWindowClassName());
        windowRegistry().remove(m_hWnd);
        m_widget->detach();
        m_widget->deleteLater();
        m_widget = nullptr;
        m_hWnd = nullptr;
        return nullptr;
    }
    if (!popup)
        FitIntoScreen();
    if (style & WS_VISIBLE)
        m_widget->show();
    return m_hWnd;
}

// The screen the window is on (before it is shown: the one at its position), else the primary one.
static const QScreen* screenOf(const QWidget* widget)
{
    // screenAt returns null when the centre lies on no screen, for example for a window placed off
    // every display.
    if (const QScreen* screen = QGuiApplication::screenAt(widget->geometry().center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void CWindowWnd::FitIntoScreen()
{
    const QScreen* screen = m_widget != nullptr ? screenOf(m_widget) : nullptr;
    if (screen == nullptr)
        return;
    const QSize area = screen->availableGeometry().size();
    const QSize size = m_widget->size();
    // boundedTo takes the smaller value in each dimension: a 1600x1200 window in a 1920x1040 area
    // becomes 1600x1040.
    const QSize fitted = size.boundedTo(area);
    // The minimum is lowered first, because a minimum larger than the area would stop the resize
    // below from shrinking the window.
    if (m_resizable)  // where even the minimum does not fit, the content scrolls
        m_widget->setMinimumSize(m_widget->minimumSize().boundedTo(area));
    if (fitted != size) {
        PG_LOG(LM_INFO, "CWindowWnd, [window %s made %dx%d to fit the screen's %dx%d]", GetWindowClassName(),
               fitted.width(), fitted.height(), area.width(), area.height());
        if (m_resizable)
            m_widget->resize(fitted);
        else
            m_widget->setFixedSize(fitted);
    }
}

void CWindowWnd::SetIcon(UINT id)
{
    if (m_widget == nullptr)
        return;
    m_widget->setWindowIcon(QIcon(CPaintManagerUI::ResolveResource("../icons/" + std::to_string(id) + ".png")));
}

void CWindowWnd::CenterWindow()
{
    if (m_widget == nullptr)
        return;
    const QScreen* screen = screenOf(m_widget);
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = m_widget->frameGeometry();
    // In a 1920x1040 area, a 2000-pixel-wide frame is centred with its left edge near -40; the
    // next step moves that edge to 0.
    frame.moveCenter(area.center());
    // A window larger than the area still keeps its top-left corner (the caption) inside it.
    frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
    m_widget->move(frame.topLeft());
}

void CWindowWnd::ShowWindow(bool show)
{
    if (m_widget != nullptr)
        m_widget->setVisible(show);
}

void CWindowWnd::MoveWindow(const RECT& rect)
{
    if (m_widget == nullptr)
        return;
    // An empty or inverted rectangle still gives a 1x1 window, never a zero or negative size.
    const int width = std::max(1, int(rect.right - rect.left));
    const int height = std::max(1, int(rect.bottom - rect.top));
    if (m_resizable)
        m_widget->resize(width, height);
    else
        m_widget->setFixedSize(width, height);
    m_widget->move(int(rect.left), int(rect.top));
}

CDuiString CWindowWnd::GetTitle() const
{
    return CDuiString(m_widget != nullptr ? m_widget->windowTitle().toStdString() : std::string());
}

void CWindowWnd::SetResizeMargins(const RECT& box)
{
    if (m_widget != nullptr && m_resizable)
        m_widget->setResizeMargins(QMargins(int(box.left), int(box.top), int(box.right), int(box.bottom)));
}

bool CWindowWnd::IsMaximized() const
{
    return m_widget != nullptr && m_widget->isMaximized();
}

RECT CWindowWnd::GetWindowRect() const
{
    return m_widget != nullptr ? toRECT(m_widget->geometry()) : RECT();
}

void CWindowWnd::BringToFront()
{
    if (m_widget == nullptr)
        return;
    m_widget->show();
    m_widget->raise();
    if (m_widget->windowType() != Qt::Popup)  // a pop-up leaves the activation with its owner
        m_widget->activateWindow();
}

void CWindowWnd::Close(UINT result)
{
    // Close never destroys the window directly; the window closes only when WM_CLOSE is handled,
    // after the caller has returned.
    PostMessage(WM_CLOSE, result, 0);
}

LRESULT CWindowWnd::SendMessageA(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Sending runs the handler at once on the caller's stack, skipping the queue; a window without
    // a widget answers 0.
    return m_widget != nullptr ? HandleMessage(msg, wParam, lParam) : 0;
}

BOOL CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(m_hWnd, msg, wParam, lParam);
}

QWidget* CWindowWnd::GetWidget() const
{
    return m_widget;
}

// Base handling: WM_CLOSE destroys the window, SC_MAXIMIZE does nothing for a window that is not
// resizable, and SC_CLOSE goes back through Close and the queue.
LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_MINIMIZE && m_widget != nullptr)
            m_widget->showMinimized();
        else if (wParam == SC_MAXIMIZE && m_widget != nullptr && m_resizable)
            m_widget->showMaximized();
        else if (wParam == SC_RESTORE && m_widget != nullptr)
            m_widget->showNormal();
        else if (wParam == SC_CLOSE)
            Close();
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::OnFinalMessage(HWND) {}

bool CWindowWnd::IsCaptionPoint(const QPoint&) const
{
    // Without an override no point counts as caption, so the window cannot be dragged.
    return false;
}

void CWindowWnd::DestroyWindow()
{
    // m_closing blocks re-entry when a WM_DESTROY handler, or a child being closed, calls back
    // into DestroyWindow.
    if (m_widget == nullptr || m_closing)
        return;
    m_closing = true;
    const HWND hwnd = m_hWnd;
    // Each child runs this same sequence, so a whole tree of owned windows closes from the leaves
    // upward.
    for (HWND child : windowRegistry().children(hwnd))  // owned windows go first, as they depend on this one
        if (WindowWidget* widget = windowRegistry().find(child); widget != nullptr && widget->owner() != nullptr)
            widget->owner()->DestroyWindow();
    windowRegistry().remove(hwnd);  // from here on posts fail
    // Messages posted before the removal are delivered now, before WM_DESTROY; none can be added
    // after it.
    QCoreApplication::sendPostedEvents(m_widget, WindowMessageEvent::kType);
    HandleMessage(WM_DESTROY, 0, 0);
    WindowWidget* widget = m_widget;
    m_widget = nullptr;
    m_hWnd = nullptr;
    widget->detach();  // hiding may move the activation: the closing window hears nothing of it
    widget->hide();
    widget->deleteLater();  // we may be inside one of its event handlers
    OnFinalMessage(hwnd);   // may delete this: nothing of the object is used after it
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR)
{
    return nullptr;
}

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE skips the custom handler and the paint manager, because the skin does not exist
    // until OnCreate builds it.
    if (msg == WM_CREATE)
        return OnCreate();
    BOOL handled = FALSE;
    // A custom handler that sets handled takes the message away from both the paint manager and
    // the base class.
    LRESULT result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled)
        return result;
    if (m_PaintManager.MessageHandler(msg, wParam, lParam, result))
        return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void WindowImplBase::OnFinalMessage(HWND)
{
    m_PaintManager.RemoveNotifier(this);
}

bool WindowImplBase::IsCaptionPoint(const QPoint& point) const
{
    // With a caption rect of {0, 0, 0, 32} in an 800x600 window, x from 0 to 799 and y from 0 to
    // 31 count as caption.
    const RECT caption = m_PaintManager.GetCaptionRect();
    const QWidget* widget = GetWidget();
    if (widget == nullptr)
        return false;
    const long width = widget->width();
    const long height = widget->height();
    // Like the skin's own convention: left, top, right margin, height from the top.
    return point.x() >= caption.left && point.x() < width - caption.right && point.y() >= caption.top &&
           point.y() < std::min(height, caption.bottom);
}

LRESULT WindowImplBase::OnCreate()
{
    std::string resources = CPaintManagerUI::GetResourcePath().str();
    std::string folder = GetSkinFolder().str();
    // Backslashes are turned into slashes, so "main\" becomes "main/"; a resource path "skins/"
    // then becomes "skins/main/", while a path that already ends in "main/" is left unchanged.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (resources.empty())
        resources = CPaintManagerUI::GetInstancePath().str();
    if (resources.size() < folder.size() || resources.compare(resources.size() - folder.size(), folder.size(), folder) != 0)
        CPaintManagerUI::SetResourcePath((resources + folder).c_str());

    m_PaintManager.Init(GetHWND(), GetWidget());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().GetData(), "xml", this, &m_PaintManager);
    // The tree is deleted if attaching fails, and -1 makes Create undo the window.
    if (root == nullptr || !m_PaintManager.AttachDialog(root)) {
        delete root;
        return -1;
    }
    m_PaintManager.AddNotifier(this);
    const SIZE size = m_PaintManager.GetInitSize();
    QWidget* widget = GetWidget();
    if (!IsResizable()) {
        // A minimum width of 0 means Create gave no fixed size (setFixedSize also sets the
        // minimum), so the skin's size applies only then.
        if (widget->minimumWidth() == 0 && size.cx > 0 && size.cy > 0)
            widget->setFixedSize(int(size.cx), int(size.cy));
    } else {
        if (!IsSizeGiven() && size.cx > 0 && size.cy > 0)
            widget->resize(int(size.cx), int(size.cy));
        // The skin's minimum size is set after the initial size, and FitIntoScreen later lowers it
        // when it does not fit the screen.
        const SIZE minimum = m_PaintManager.GetMinInfo();
        widget->setMinimumSize(int(minimum.cx), int(minimum.cy));
        SetResizeMargins(m_PaintManager.GetSizeBox());
    }
    InitWindow();
    m_PaintManager.PostNotify(root, "windowinit");
    return 0;
}
