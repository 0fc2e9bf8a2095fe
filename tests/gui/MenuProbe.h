#pragma once

#include "app/controls/MenuWnd.h"

#include <Qt>

#include <vector>

namespace gui {

// The menu windows that are open now, oldest first.
std::vector<CMenuWnd*> openMenus();
// Waits until no menu window is open.
bool allMenusClosed();
CMenuElementUI* menuItem(CMenuWnd* menu, const char* name);
// Presses and releases `button` over the control.
void press(CControlUI* control, Qt::MouseButton button = Qt::LeftButton);

}  // namespace gui
