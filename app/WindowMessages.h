#pragma once

#include "platform/ui/UIDefs.h"

// One listener event: wParam = the event code, lParam = a heap std::string with the text,
// owned by the receiver.
constexpr UINT WM_CHECK_EVENT = WM_USER + 1234;
// A click on a context-menu item: wParam = a heap CDuiString with the item's name, owned by
// the receiver, or 0.
constexpr UINT WM_MENU_CLICK = 1551;
