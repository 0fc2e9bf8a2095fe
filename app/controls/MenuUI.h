#pragma once

#include "platform/ui/UIlib.h"

class CMenuWnd;

// The item list of a menu window: a list whose items are menu elements only.
class CMenuUI : public CListUI {
public:
    explicit CMenuUI(HWND ownerWindow = nullptr);

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    // Only controls that answer "MenuElement" are taken; an item's own child elements
    // (its submenu) are hidden when it is added.
    bool AddAt(CControlUI* control, int index) override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;

    // As wide as the widest visible item and as high as all of them, with the inset and border.
    SIZE EstimateSize(SIZE available) override;

    HWND GetOwnerWindow() const { return ownerWindow; }

private:
    HWND ownerWindow;
};

// One menu item: a line of text, or a cascading submenu when it holds child menu elements.
// Hovering opens its submenu (or closes deeper ones), a press on a leaf closes every menu
// and posts WM_MENU_CLICK with the item's name to the owner window.
class CMenuElementUI : public CListContainerElementUI {
public:
    explicit CMenuElementUI(HWND ownerWindow = nullptr);
    ~CMenuElementUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    // Child menu elements start hidden: they show in the submenu window.
    bool AddAt(CControlUI* control, int index) override;
    SIZE EstimateSize(SIZE available) override;

    bool HasSubMenuItems() const;
    // The child menu elements (the submenu), visible or not.
    std::vector<CMenuElementUI*> SubMenuItems() const;
    void SetSubMenuItemsVisible(bool visible);
    // Takes its child menu elements out without destroying them (to show them in a submenu
    // window) and puts them back.
    std::vector<CMenuElementUI*> TakeSubMenuItems();
    void ReturnSubMenuItems(const std::vector<CMenuElementUI*>& items);

    CMenuWnd* GetSubMenuWindow() const { return subMenuWindow; }
    void SetSubMenuWindow(CMenuWnd* window) { subMenuWindow = window; }

protected:
    // The text in the owner list's item font and colours.
    void PaintText(QPainter& painter) override;

private:
    // Opens the submenu unless it is open; for a leaf, closes the submenus below its menu.
    void Hover();
    // Closes every menu; `report`: tells the owner window which item was chosen.
    void Choose(bool report);
    void OpenSubMenu();
    void CloseSubMenusOfThisMenu();
    DWORD TextColor();
    // The owner list's item look; the defaults outside a list.
    TListInfoUI ListInfo() const;

    CMenuWnd* subMenuWindow = nullptr;
    HWND ownerWindow;
};

// Lets a skin use the element classes "Menu" and "MenuElement".
class CMenuBuilderCallback : public IDialogBuilderCallback {
public:
    explicit CMenuBuilderCallback(HWND owner) : ownerWindow(owner) {}
    CControlUI* CreateControl(LPCTSTR className) override { return createMenuControl(className); }
    CControlUI* createMenuControl(LPCTSTR className);

private:
    HWND ownerWindow;
};
