#include "platform/ui/WindowWidget.h"

#include "platform/ui/WindowWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>

// A band along an edge or a corner of a resizable window: the pointer there resizes it. The
// window follows the pointer itself rather than through the window manager's resize, which
// starts from wherever the pointer is when it takes over and may miss the first moves.
class ResizeGrip : public QWidget {
public:
    ResizeGrip(QWidget* window, Qt::Edges edges) : QWidget(window), edges_(edges)
    {
        const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
        const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(horizontal ? Qt::SizeHorCursor
                  : vertical ? Qt::SizeVerCursor
                  : falling  ? Qt::SizeFDiagCursor
                             : Qt::SizeBDiagCursor);
    }
    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = event->globalPosition().toPoint();
        start_ = window()->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressed_ || !(event->buttons() & Qt::LeftButton))
            return;
        const QPoint delta = event->globalPosition().toPoint() - *pressed_;
        const QSize minimum = window()->minimumSize();
        QRect target = start_;
        if (edges_ & Qt::LeftEdge)
            target.setLeft(std::min(start_.left() + delta.x(), start_.right() + 1 - minimum.width()));
        if (edges_ & Qt::RightEdge)
            target.setRight(std::max(start_.right() + delta.x(), start_.left() + minimum.width() - 1));
        if (edges_ & Qt::TopEdge)
            target.setTop(std::min(start_.top() + delta.y(), start_.bottom() + 1 - minimum.height()));
        if (edges_ & Qt::BottomEdge)
            target.setBottom(std::max(start_.bottom() + delta.y(), start_.top() + minimum.height() - 1));
        window()->setGeometry(target);
    }
    void mouseReleaseEvent(QMouseEvent*) override { pressed_.reset(); }

private:
    Qt::Edges edges_;
    std::optional<QPoint> pressed_;
    QRect start_;
};

WindowWidget::WindowWidget(CWindowWnd* owner) : owner_(owner)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void WindowWidget::setResizeMargins(const QMargins& margins)
{
    resizeMargins_ = margins;
    if (grips_.empty() && !margins.isNull()) {
        for (const Qt::Edges edges :
             {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge),
              Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge,
              Qt::BottomEdge | Qt::RightEdge})
            grips_.push_back(new ResizeGrip(this, edges));
    }
    placeGrips();
}

// The grips lie above the window's content along its edges; a maximised window has none.
void WindowWidget::placeGrips()
{
    const QMargins m = resizeMargins_;
    const int w = width();
    const int h = height();
    const int corner = std::max({m.left(), m.top(), m.right(), m.bottom()}) * 2;
    for (ResizeGrip* grip : grips_) {
        const Qt::Edges e = grip->edges();
        QRect area;
        if (e == Qt::LeftEdge)
            area = QRect(0, corner, m.left(), h - 2 * corner);
        else if (e == Qt::RightEdge)
            area = QRect(w - m.right(), corner, m.right(), h - 2 * corner);
        else if (e == Qt::TopEdge)
            area = QRect(corner, 0, w - 2 * corner, m.top());
        else if (e == Qt::BottomEdge)
            area = QRect(corner, h - m.bottom(), w - 2 * corner, m.bottom());
        else
            area = QRect((e & Qt::LeftEdge) ? 0 : w - corner, (e & Qt::TopEdge) ? 0 : h - corner, corner, corner);
        grip->setGeometry(area);
        grip->setVisible(!isMaximized() && !area.isEmpty());
        grip->raise();
    }
}

bool WindowWidget::event(QEvent* event)
{
    if (event->type() != WindowMessageEvent::kType)
        return QWidget::event(event);
    const auto* message = static_cast<WindowMessageEvent*>(event);
    if (owner_ != nullptr)
        owner_->HandleMessage(message->msg_, message->wParam_, message->lParam_);  // may destroy the owner
    return true;
}

void WindowWidget::closeEvent(QCloseEvent* event)
{
    event->ignore();  // the window closes through WM_CLOSE, like every other close
    if (owner_ != nullptr)
        owner_->Close();
}

void WindowWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeGrips();
    if (owner_ != nullptr)
        owner_->OnResize();
}

void WindowWidget::mousePressEvent(QMouseEvent* event)
{
    if (windowType() == Qt::Popup && !rect().contains(event->position().toPoint())) {
        // A press outside a pop-up, whatever the button, takes the focus from it to the window
        // under the pointer (none, another pop-up, the owner); the pop-up closes.
        if (owner_ != nullptr) {
            const QWidget* under = QApplication::topLevelAt(event->globalPosition().toPoint());
            owner_->HandleMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(windowRegistry().handleOf(under)), 0);
        }
        if (owner_ != nullptr)
            owner_->Close();
        return;
    }
    if (owner_ != nullptr && event->button() == Qt::LeftButton &&
        owner_->IsCaptionPoint(event->position().toPoint()) && windowHandle() != nullptr) {
        pressCaption(event->globalPosition().toPoint());
        return;
    }
    if (owner_ != nullptr && event->button() == Qt::RightButton) {
        owner_->HandleMessage(WM_RBUTTONDOWN, 0, 0);
        return;
    }
    QWidget::mousePressEvent(event);
}

namespace {

WPARAM virtualKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    default:
        return key >= 0x20 && key <= 0x7E ? static_cast<WPARAM>(key) : 0;
    }
}

}  // namespace

// A second press soon after the first, at the same place, maximises or restores a resizable
// window; otherwise the window follows the pointer while the button is down. The window moves
// itself rather than through the window manager's move, which would start from where the
// pointer is when it takes over and lose the way the pointer has already come.
void WindowWidget::pressCaption(const QPoint& globalPointer)
{
    const auto now = std::chrono::steady_clock::now();
    const bool second = captionPress_ && now - captionPress_->when < std::chrono::milliseconds(QApplication::doubleClickInterval()) &&
                        (globalPointer - captionPress_->where).manhattanLength() < QApplication::startDragDistance();
    if (second && owner_->IsResizable()) {
        captionPress_.reset();
        owner_->HandleMessage(WM_SYSCOMMAND, isMaximized() ? SC_RESTORE : SC_MAXIMIZE, 0);
        return;
    }
    captionPress_ = CaptionPress{now, globalPointer};
    if (!isMaximized())  // a maximised window stays where it is
        dragOffset_ = globalPointer - pos();
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragOffset_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QPoint target = event->globalPosition().toPoint() - *dragOffset_;
    if (const QScreen* shown = screen()) {
        // The caption stays reachable: never above the area, and part of it always inside.
        const QRect area = shown->availableGeometry();
        const int margin = std::min(width(), 80);
        target.setY(std::clamp(target.y(), area.top(), std::max(area.top(), area.bottom() - margin)));
        target.setX(std::clamp(target.x(), area.left() - width() + margin, area.right() - margin));
    }
    move(target);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset_.reset();
    if (owner_ != nullptr && event->button() == Qt::RightButton)
        owner_->HandleMessage(WM_RBUTTONUP, 0, 0);  // may destroy the owner
    else
        QWidget::mouseReleaseEvent(event);
}

void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (owner_ != nullptr && event->button() == Qt::LeftButton && owner_->IsCaptionPoint(event->position().toPoint())) {
        pressCaption(event->globalPosition().toPoint());  // Qt's second press of a double click
        return;
    }
    if (owner_ != nullptr && event->button() == Qt::RightButton)
        owner_->HandleMessage(WM_RBUTTONDBLCLK, 0, 0);
    else
        QWidget::mouseDoubleClickEvent(event);
}

void WindowWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (owner_ != nullptr)
        owner_->HandleMessage(WM_CONTEXTMENU, 0, 0);
    else
        QWidget::contextMenuEvent(event);
}

void WindowWidget::keyPressEvent(QKeyEvent* event)
{
    const WPARAM key = virtualKey(event->key());
    if (owner_ != nullptr && key != 0)
        owner_->HandleMessage(WM_KEYDOWN, key, 0);
    else
        QWidget::keyPressEvent(event);
}

void WindowWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (owner_ != nullptr && event->type() == QEvent::WindowStateChange) {
        placeGrips();
        owner_->HandleMessage(WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, 0);
        if (owner_ == nullptr)
            return;
    }
    if (owner_ != nullptr && event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Qt has made the new window active before telling the old one.
        const HWND next = windowRegistry().handleOf(QApplication::activeWindow());
        owner_->HandleMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
    }
}

HWND WindowRegistry::add(WindowWidget* widget, HWND parent)
{
    std::lock_guard guard(lock_);
    const HWND hwnd = reinterpret_cast<HWND>(++next_);
    windows_[hwnd] = Entry{widget, parent};
    return hwnd;
}

void WindowRegistry::remove(HWND hwnd)
{
    std::lock_guard guard(lock_);
    windows_.erase(hwnd);
}

bool WindowRegistry::post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard guard(lock_);
    const auto it = windows_.find(hwnd);
    if (it == windows_.end())
        return false;
    QCoreApplication::postEvent(it->second.widget, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

WindowWidget* WindowRegistry::find(HWND hwnd)
{
    std::lock_guard guard(lock_);
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.widget;
}

HWND WindowRegistry::handleOf(const QWidget* widget)
{
    std::lock_guard guard(lock_);
    for (const auto& [hwnd, entry] : windows_)
        if (entry.widget == widget)
            return hwnd;
    return nullptr;
}

HWND WindowRegistry::parent(HWND hwnd)
{
    std::lock_guard guard(lock_);
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.parent;
}

std::vector<HWND> WindowRegistry::children(HWND hwnd)
{
    std::lock_guard guard(lock_);
    std::vector<HWND> found;
    for (const auto& [child, entry] : windows_)
        if (entry.parent == hwnd && hwnd != nullptr)
            found.push_back(child);
    return found;
}

WindowRegistry& windowRegistry()
{
    static WindowRegistry registry;
    return registry;
}
