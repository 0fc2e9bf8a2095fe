/*
 * Helpers that let GUI tests find the open menu windows, look up their items and click them with
 * real mouse events. openMenus scans Qt's top-level widgets for visible WindowWidgets whose owner
 * is a CMenuWnd. allMenusClosed polls that list through waitUntil.
 */
#include "tests/gui/MenuProbe.h"

#include "tests/gui/GuiHarness.h"

#include "platform/ui/WindowWidget.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <utility>

namespace gui {

std::vector<CMenuWnd*> openMenus()
{
    std::vector<std::pair<HWND, CMenuWnd*>> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<WindowWidget*>(widget);
        if (window == nullptr || window->owner() == nullptr || !window->isVisible())
            continue;
        if (auto* menu = dynamic_cast<CMenuWnd*>(window->owner()))
            found.emplace_back(menu->GetHWND(), menu);
    }
    // Pairs sort by handle first, so the order follows HWND values and not Qt's widget order.
    std::sort(found.begin(), found.end());
    std::vector<CMenuWnd*> menus;
    for (const auto& entry : found)
        menus.push_back(entry.second);
    return menus;
}

CMenuElementUI* menuItem(CMenuWnd* menu, const char* name)
{
    return static_cast<CMenuElementUI*>(menu->GetPaintManager()->FindControl(name));
}

void press(CControlUI* control, Qt::MouseButton button)
{
    QTest::mousePress(control->GetWidget(), button, {}, QPoint(5, 5));
    QTest::mouseRelease(control->GetWidget(), button, {}, QPoint(5, 5));
}

bool allMenusClosed()
{
    return waitUntil([] { return openMenus().empty(); });
}

}  // namespace gui
