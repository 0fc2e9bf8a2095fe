#include "platform/ui/WindowWidget.h"

#include "platform/ui/WindowWnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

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
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

HWND WindowRegistry::add(WindowWidget* widget)
{
    std::lock_guard guard(lock_);
    const HWND hwnd = reinterpret_cast<HWND>(++next_);
    windows_[hwnd] = widget;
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
    QCoreApplication::postEvent(it->second, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

WindowWidget* WindowRegistry::find(HWND hwnd)
{
    std::lock_guard guard(lock_);
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second;
}

WindowRegistry& windowRegistry()
{
    static WindowRegistry registry;
    return registry;
}
