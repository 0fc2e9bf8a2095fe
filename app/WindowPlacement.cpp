/*
 * Saves and restores the main window's normal rectangle and maximised flag in an INI file through
 * QSettings, with one group per screen keyed by that screen's geometry. The screen is the one
 * under the window's centre, else the primary screen. restore fits the saved rectangle into that
 * screen's current available area before moving the window.
 */
#include "app/WindowPlacement.h"

#include "framework/config/ConfigSearch.h"
#include "platform/log/Log.h"
#include "platform/ui/WindowWnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace {

QString screenKey(const QScreen* screen)
{
    const QRect area = screen->geometry();
    // A 1366 by 768 screen at the origin gives the group 1366x768+0+0.
    return QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
}

const QScreen* screenOf(const QWidget* widget)
{
    if (const QScreen* screen = QGuiApplication::screenAt(widget->geometry().center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

WindowPlacement::WindowPlacement(std::string file) : file_(std::move(file))
{
    // When no file is given and no user folder is known, file_ stays empty and both restore and
    // save do nothing.
    if (file_.empty()) {
        const std::string folder = application::ConfigSearch::forThisProcess(std::string()).userFolder();
        if (!folder.empty())
            file_ = folder + "/window.conf";
    }
}

bool WindowPlacement::restore(CWindowWnd& window) const
{
    QWidget* widget = window.GetWidget();
    const QScreen* screen = widget != nullptr ? screenOf(widget) : nullptr;
    if (file_.empty() || screen == nullptr)
        return false;
    QSettings settings(QString::fromStdString(file_), QSettings::IniFormat);
    settings.beginGroup(screenKey(screen));
    QRect rect = settings.value(QStringLiteral("geometry")).toRect();
    const bool maximized = settings.value(QStringLiteral("maximized"), false).toBool();
    if (!rect.isValid())
        return false;
    // Within the area as it is now (a panel may have come): as large as fits, fully inside.
    const QRect area = screen->availableGeometry();
    // Sizing comes first so the clamp bounds stay ordered: the width is at most the area's, so
    // area.right() + 1 - width never falls below area.left(). With an area 1366 wide at x 0 and a
    // saved rectangle 1200 wide at x 400, x becomes 166.
    rect.setSize(rect.size().expandedTo(widget->minimumSize()).boundedTo(area.size()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() + 1 - rect.height()));
    RECT placed;
    placed.left = rect.left();
    placed.top = rect.top();
    // QRect's right and bottom are inclusive and the RECT's are exclusive, hence the + 1.
    placed.right = rect.right() + 1;
    placed.bottom = rect.bottom() + 1;
    window.MoveWindow(placed);
    // Maximising after the move leaves the restored rectangle as the normal geometry to return to.
    if (maximized)
        window.SendMessageA(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return true;
}

void WindowPlacement::save(const CWindowWnd& window) const
{
    const QWidget* widget = window.GetWidget();
    if (file_.empty() || widget == nullptr)
        return;
    const QScreen* screen = screenOf(widget);
    if (screen == nullptr)
        return;
    QSettings settings(QString::fromStdString(file_), QSettings::IniFormat);
    settings.beginGroup(screenKey(screen));
    // For a maximised window the normal geometry is saved, so the size it returns to is kept
    // rather than the whole screen.
    settings.setValue(QStringLiteral("geometry"), widget->isMaximized() ? widget->normalGeometry() : widget->geometry());
    settings.setValue(QStringLiteral("maximized"), widget->isMaximized());
    settings.endGroup();
    // sync writes now, so status reports a write failure here.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        PG_LOG(LM_ERROR, "WindowPlacement, [cannot write %s]", file_.c_str());
}
