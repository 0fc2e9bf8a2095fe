#pragma once

#include "app/controls/MenuUI.h"
#include "app/controls/Observer.h"
#include "platform/ui/UIlib.h"

#include <string>
#include <vector>

// What the menu windows are told through the observer.
struct ContextMenuParam {
    WPARAM action;  // kCloseAllMenus or kCloseMenusBelow
    HWND window;    // for kCloseMenusBelow: the menus whose ancestor it is close
};
constexpr WPARAM kCloseAllMenus = 1;
constexpr WPARAM kCloseMenusBelow = 2;

using ContextMenuObserver = ObserverImpl<BOOL, ContextMenuParam>;
using ContextMenuReceiver = ReceiverImpl<BOOL, ContextMenuParam>;

// Every open menu window listens here (window thread).
extern ContextMenuObserver contextMenuObserver;

// A pop-up menu window: a top-level menu built from a skin file at a screen position, or
// the submenu of a menu element beside its menu. It closes on a click on a leaf item, on
// Escape, when the focus goes to a window that is not a menu, and when the observer asks;
// submenus close with their parent. When it ends it tells the owner window with
// WM_MENU_CLICK (wParam 0, lParam 100) and deletes itself.
class CMenuWnd : public CWindowWnd, public ContextMenuReceiver {
public:
    static constexpr LPARAM kMenuEnded = 100;

    explicit CMenuWnd(HWND ownerWindow);

    // Opens a top-level menu (no owner element; `skinFile` of type `skinType` at x, y) or
    // the submenu of `owner`. False when the window could not be created: the object has
    // then deleted itself.
    bool open(CMenuElementUI* owner, LPCTSTR skinFile, LPCTSTR skinType, int x, int y);

    // Action 1 closes this menu; action 2 closes it when `window` is one of its ancestors.
    BOOL receive(ContextMenuParam param) override;

    // The owner element is going away: the submenu closes and keeps nothing of it.
    void releaseOwnerElement();

    CPaintManagerUI* GetPaintManager() { return &paintManager; }

protected:
    LPCTSTR GetWindowClassName() const override { return "MenuWnd"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;

private:
    LRESULT createTopLevelMenu();
    LRESULT createSubMenu();
    bool hasAncestor(HWND window) const;
    static bool isMenuWindow(HWND window);

    HWND ownerWindow;
    POINT position;
    std::string skinType;
    CDuiString skinFile;
    CPaintManagerUI paintManager;
    CMenuElementUI* ownerElement = nullptr;
    CMenuUI* subMenuList = nullptr;
    std::vector<CMenuElementUI*> borrowedItems;  // the owner element's children, shown here
};
