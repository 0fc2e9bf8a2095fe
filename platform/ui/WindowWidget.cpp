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

WindowWidget::WindowWidget(CWindowWnd* owner) : owner_(owner)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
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
    if (owner_ != nullptr)
        owner_->OnResize();
}

void WindowWidget::mousePressEvent(QMouseEvent* event)
{
    if (owner_ != nullptr && event->button() == Qt::LeftButton &&
        owner_->IsCaptionPoint(event->position().toPoint()) && windowHandle() != nullptr) {
        // The window manager moves the window; without one, the window follows the pointer.
        if (!windowHandle()->startSystemMove())
            dragOffset_ = event->globalPosition().toPoint() - pos();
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
