/*
 * Implements menu items as list controls: CMenuUI holds only menu elements, and a CMenuElementUI
 * with child menu elements is a cascade whose children stay hidden in it until OpenSubMenu lends
 * them to a new CMenuWnd. Hovering and pressing either open submenus, close deeper ones through
 * the shared contextMenuObserver, or choose a leaf. Choosing a leaf closes all menus and posts the
 * item's name to the owner window. Sizes come from the visible items or from the measured text,
 * and a fixed size wins.
 */
#include "app/controls/MenuUI.h"

#include "app/WindowMessages.h"
#include "app/controls/MenuWnd.h"

#include <QPainter>

#include <algorithm>

namespace {

// Null for a null control or one that does not answer the "MenuElement" interface; every list
// method here filters its input this way.
CMenuElementUI* asMenuElement(CControlUI* control)
{
    return control != nullptr ? static_cast<CMenuElementUI*>(control->GetInterface("MenuElement")) : nullptr;
}

// Draws (or with DT_CALCRECT measures) item text as the list shows it: with markup or plain.
void drawItemText(QPainter& painter, CPaintManagerUI* manager, RECT& rect, const CDuiString& text, DWORD color,
                  const TListInfoUI& info, UINT style)
{
    if (info.bShowHtml)
        CRenderEngine::DrawHtmlText(painter, manager, rect, text.GetData(), color, info.nFont, style);
    else
        CRenderEngine::DrawTextA(painter, manager, rect, text.GetData(), color, info.nFont, style);
}

}  // namespace

CMenuUI::CMenuUI(HWND owner) : ownerWindow(owner) {}

LPCTSTR CMenuUI::GetClass() const
{
    return "MenuUI";
}

void* CMenuUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Menu") ? this : CListUI::GetInterface(name);
}

bool CMenuUI::AddAt(CControlUI* control, int index)
{
    CMenuElementUI* item = asMenuElement(control);
    if (item == nullptr)
        return false;
    // The item's own submenu children are hidden so the list shows only the item itself.
    item->SetSubMenuItemsVisible(false);
    return CListUI::AddAt(control, index);
}

int CMenuUI::GetItemIndex(CControlUI* control) const
{
    return asMenuElement(control) != nullptr ? CListUI::GetItemIndex(control) : -1;
}

bool CMenuUI::SetItemIndex(CControlUI* control, int index)
{
    return asMenuElement(control) != nullptr && CListUI::SetItemIndex(control, index);
}

SIZE CMenuUI::EstimateSize(SIZE available)
{
    SIZE size;
    // Only visible items count: three items 25 high and 120, 90 and 150 wide give 150 by 75 before
    // the inset is added.
    for (int index = 0; index < GetCount(); ++index) {
        CControlUI* item = GetItemAt(index);
        if (item == nullptr || !item->IsVisible())
            continue;
        const SIZE extent = item->EstimateSize(available);
        size.cx = std::max(size.cx, extent.cx);
        size.cy += extent.cy;
    }
    size.cx += m_rcInset.left + m_rcInset.right;
    size.cy += m_rcInset.top + m_rcInset.bottom;
    return size;
}

CMenuElementUI::CMenuElementUI(HWND owner) : ownerWindow(owner)
{
    // This fixed height also overrides the text height measured in EstimateSize.
    SetFixedHeight(25);
    SetMouseChildEnabled(false);
}

CMenuElementUI::~CMenuElementUI()
{
    // A submenu window still holds this element and its borrowed children; releasing it makes the
    // window close without handing them back.
    if (subMenuWindow != nullptr)
        subMenuWindow->releaseOwnerElement();
}

LPCTSTR CMenuElementUI::GetClass() const
{
    return "MenuElementUI";
}

void* CMenuElementUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "MenuElement") ? this : CListContainerElementUI::GetInterface(name);
}

bool CMenuElementUI::AddAt(CControlUI* control, int index)
{
    if (asMenuElement(control) != nullptr)
        control->SetVisible(false);
    return CListContainerElementUI::AddAt(control, index);
}

std::vector<CMenuElementUI*> CMenuElementUI::SubMenuItems() const
{
    std::vector<CMenuElementUI*> items;
    for (CControlUI* child : m_items)
        if (CMenuElementUI* item = asMenuElement(child))
            items.push_back(item);
    return items;
}

bool CMenuElementUI::HasSubMenuItems() const
{
    return !SubMenuItems().empty();
}

void CMenuElementUI::SetSubMenuItemsVisible(bool visible)
{
    for (CMenuElementUI* item : SubMenuItems())
        item->SetVisible(visible);
}

std::vector<CMenuElementUI*> CMenuElementUI::TakeSubMenuItems()
{
    const std::vector<CMenuElementUI*> items = SubMenuItems();
    const bool autoDestroy = IsAutoDestroy();
    // Auto-destroy is turned off around Remove so the children are only unlinked, not deleted, and
    // the previous setting is then restored.
    SetAutoDestroy(false);
    for (CMenuElementUI* item : items)
        Remove(item);
    SetAutoDestroy(autoDestroy);
    return items;
}

void CMenuElementUI::ReturnSubMenuItems(const std::vector<CMenuElementUI*>& items)
{
    for (CMenuElementUI* item : items) {
        // Hidden again so the returned children do not draw inside this item.
        item->SetVisible(false);
        Add(item);
    }
}

void CMenuElementUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        CListContainerElementUI::DoEvent(event);
        Hover();
        break;
    case UIEVENT_BUTTONDOWN:
        // A press on a disabled item reaches neither the base class nor the menu logic.
        if (!IsEnabled())
            break;
        CListContainerElementUI::DoEvent(event);
        // While the submenu is open its children live in that window, so HasSubMenuItems is false;
        // the window pointer keeps the item treated as a cascade, and OpenSubMenu then does
        // nothing.
        if (HasSubMenuItems() || subMenuWindow != nullptr)
            OpenSubMenu();
        else
            Choose(true);  // may close this menu: nothing of it is used after it
        break;
    default:
        CListContainerElementUI::DoEvent(event);
    }
}

bool CMenuElementUI::Activate()
{
    if (!CListContainerElementUI::Activate())
        return false;
    // Unlike a press, activation chooses a leaf without posting WM_MENU_CLICK.
    if (HasSubMenuItems() || subMenuWindow != nullptr)
        OpenSubMenu();
    else
        Choose(false);
    return true;
}

void CMenuElementUI::Hover()
{
    if (subMenuWindow != nullptr)
        return;
    // A cascade opens its submenu, and OpenSubMenu closes its siblings' submenus; a leaf only
    // needs the deeper menus of its own menu closed.
    if (HasSubMenuItems()) {
        Select();
        OpenSubMenu();
    } else {
        CloseSubMenusOfThisMenu();
        Select();
    }
}

void CMenuElementUI::OpenSubMenu()
{
    if (subMenuWindow != nullptr || m_pManager == nullptr)
        return;
    SetSubMenuItemsVisible(true);
    // Sent before the new window exists, because its parent will be this menu's window and a later
    // broadcast would close it too.
    CloseSubMenusOfThisMenu();
    auto* window = new CMenuWnd(ownerWindow);
    subMenuWindow = window;
    if (!window->open(this, nullptr, "", 0, 0))
        subMenuWindow = nullptr;  // open has disposed of the window
}

void CMenuElementUI::CloseSubMenusOfThisMenu()
{
    // Every menu window whose ancestor chain contains this menu's window closes, newest first,
    // because the broadcast runs in reverse attach order.
    if (m_pManager != nullptr)
        contextMenuObserver.broadcastReverse(ContextMenuParam{kCloseMenusBelow, m_pManager->GetPaintWindow()});
}

void CMenuElementUI::Choose(bool report)
{
    // Owner and name are copied first because closing all menus may destroy this element.
    const HWND owner = ownerWindow;
    const CDuiString name = GetName();
    contextMenuObserver.broadcastReverse(ContextMenuParam{kCloseAllMenus, nullptr});
    if (!report)
        return;
    auto* item = new CDuiString(name);
    if (!::PostMessageA(owner, WM_MENU_CLICK, reinterpret_cast<WPARAM>(item), 0))
        delete item;  // the owner is gone: nobody else will free it
}

SIZE CMenuElementUI::EstimateSize(SIZE available)
{
    SIZE size;
    bool measured = false;
    // Children are hidden while they sit in this element, so usually nothing is measured here and
    // the text size is used instead.
    for (CMenuElementUI* item : SubMenuItems()) {
        if (!item->IsVisible())
            continue;
        const SIZE extent = item->EstimateSize(available);
        size.cx = std::max(size.cx, extent.cx);
        size.cy += extent.cy;
        measured = true;
    }
    if (!measured && m_pManager != nullptr) {
        const TListInfoUI info = ListInfo();
        // DT_CALCRECT needs a painter, and a 1x1 scratch image provides one without drawing
        // anywhere visible.
        QImage scratch(1, 1, QImage::Format_ARGB32);
        QPainter painter(&scratch);
        RECT text;
        drawItemText(painter, m_pManager, text, m_sText, 0, info, DT_SINGLELINE | DT_CALCRECT);
        // Text 60 wide with padding 4 and 6 gives 60 + 10 + 20 = 90.
        size.cx = text.right - text.left + info.rcTextPadding.left + info.rcTextPadding.right + 20;
        size.cy = text.bottom - text.top + info.rcTextPadding.top + info.rcTextPadding.bottom;
    }
    if (GetFixedWidth() > 0)
        size.cx = GetFixedWidth();
    if (GetFixedHeight() > 0)
        size.cy = GetFixedHeight();
    return size;
}

TListInfoUI CMenuElementUI::ListInfo() const
{
    CListUI* list = GetOwnerList();
    return list != nullptr ? *list->GetListInfo() : TListInfoUI();
}

DWORD CMenuElementUI::TextColor()
{
    const TListInfoUI info = ListInfo();
    DWORD color = info.dwTextColor;
    if (!IsEnabled())
        color = info.dwDisabledTextColor;
    else if (IsSelected())
        color = info.dwSelectedTextColor;
    else if (IsHot())
        color = info.dwHotTextColor;
    // Disabled beats selected, which beats hot; a state colour of 0 falls back to the normal text
    // colour.
    return color != 0 ? color : info.dwTextColor;
}

void CMenuElementUI::PaintText(QPainter& painter)
{
    if (m_pManager == nullptr || !m_widget || m_sText.IsEmpty())
        return;
    const TListInfoUI info = ListInfo();
    RECT area;
    // The text area is the widget-local rectangle inset by the list's text padding, with the text
    // centred vertically.
    area.left = info.rcTextPadding.left;
    area.top = info.rcTextPadding.top;
    area.right = m_widget->width() - info.rcTextPadding.right;
    area.bottom = m_widget->height() - info.rcTextPadding.bottom;
    drawItemText(painter, m_pManager, area, m_sText, TextColor(), info, DT_SINGLELINE | DT_VCENTER);
}

CControlUI* CMenuBuilderCallback::createMenuControl(LPCTSTR className)
{
    if (equalsNoCase(className, "Menu"))
        return new CMenuUI(ownerWindow);
    if (equalsNoCase(className, "MenuElement"))
        return new CMenuElementUI(ownerWindow);
    return nullptr;
}
