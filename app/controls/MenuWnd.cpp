/*
 * Implements menu windows whose content comes either from a skin file or from children borrowed
 * from a menu element, and which close through the shared contextMenuObserver. open attaches the
 * window to the observer and creates it, and WM_CREATE then picks the top-level or the submenu
 * build. OnFinalMessage detaches the window, gives borrowed items back, notifies the owner window
 * and deletes the object. A submenu's window parent is its parent menu's window, which is what
 * kCloseMenusBelow tests.
 */
#include "app/controls/MenuWnd.h"

#include "app/WindowMessages.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cstring>

// Menus attach in open and detach in OnFinalMessage, or at once when creation fails.
ContextMenuObserver contextMenuObserver;

CMenuWnd::CMenuWnd(HWND owner) : ownerWindow(owner) {}

bool CMenuWnd::open(CMenuElementUI* owner, LPCTSTR file, LPCTSTR type, int x, int y)
{
    ownerElement = owner;
    if (file != nullptr)
        skinFile = file;
    skinType = type != nullptr ? type : "";
    position.x = x;
    position.y = y;
    contextMenuObserver.attachReceiver(this);
    // For a submenu the parent is the owner item's menu window, which forms the chain that
    // hasAncestor walks.
    const HWND parent = owner != nullptr && owner->GetManager() != nullptr ? owner->GetManager()->GetPaintWindow()
                                                                           : ownerWindow;
    if (Create(parent, "", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0) == nullptr) {
        detachObservers();
        delete this;
        return false;
    }
    if (owner != nullptr)
        ShowWindow(true);
    return true;
}

BOOL CMenuWnd::receive(ContextMenuParam param)
{
    // The search starts at this window's parent: with menus A, B under A and C under B,
    // broadcasting A's window closes B and C but not A.
    if (param.action == kCloseAllMenus || (param.action == kCloseMenusBelow && hasAncestor(param.window)))
        Close();
    return TRUE;
}

void CMenuWnd::releaseOwnerElement()
{
    ownerElement = nullptr;
    // With no one to take the items back, the list is made to delete them, and OnFinalMessage
    // skips the return because ownerElement is now null.
    if (subMenuList != nullptr)
        subMenuList->SetAutoDestroy(true);  // nobody takes the items back now
    borrowedItems.clear();
    Close();
}

bool CMenuWnd::hasAncestor(HWND window) const
{
    if (window == nullptr)
        return false;
    for (HWND parent = ::GetParent(GetHWND()); parent != nullptr; parent = ::GetParent(parent))
        if (parent == window)
            return true;
    return false;
}

bool CMenuWnd::isMenuWindow(HWND window)
{
    char name[16];
    return GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "MenuWnd") == 0;
}

LRESULT CMenuWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return ownerElement != nullptr ? createSubMenu() : createTopLevelMenu();
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        // Right-button messages are swallowed so neither the paint manager nor the default
        // handling sees them.
        return 0;
    case WM_KILLFOCUS:
        // Focus moving to another menu window, such as a new submenu, keeps the menus open; focus
        // anywhere else closes them all.
        if (!isMenuWindow(reinterpret_cast<HWND>(wParam)))
            contextMenuObserver.broadcastReverse(ContextMenuParam{kCloseAllMenus, nullptr});
        break;
    case WM_CLOSE:
        if (ownerElement != nullptr && ownerElement->GetManager() != nullptr)
            SetForegroundWindow(ownerElement->GetManager()->GetPaintWindow());  // the focus goes back to the parent menu
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            Close();
        break;
    default:
        break;
    }
    LRESULT result = 0;
    if (paintManager.MessageHandler(msg, wParam, lParam, result))
        return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT CMenuWnd::createTopLevelMenu()
{
    paintManager.Init(GetHWND(), GetWidget());
    CDialogBuilder builder;
    CMenuBuilderCallback callback(ownerWindow);
    CControlUI* root = builder.Create(skinFile.GetData(), skinType.c_str(), &callback, &paintManager);
    if (root == nullptr || !paintManager.AttachDialog(root)) {
        delete root;
        PG_LOG(LM_ERROR, "CMenuWnd, [cannot build menu %s]", skinFile.GetData());
        return -1;
    }
    // Measured with no space limit and placed with its top-left corner at the open position, with
    // no adjustment for the screen edge.
    const SIZE size = root->EstimateSize(SIZE());
    paintManager.SetInitSize(int(size.cx), int(size.cy));
    RECT rect;
    rect.left = position.x;
    rect.top = position.y;
    rect.right = position.x + size.cx;
    rect.bottom = position.y + size.cy;
    MoveWindow(rect);
    paintManager.FlushLayout();
    BringToFront();
    return 0;
}

LRESULT CMenuWnd::createSubMenu()
{
    CPaintManagerUI* ownerManager = ownerElement->GetManager();
    paintManager.Init(GetHWND(), GetWidget());
    paintManager.UseParentResource(ownerManager);
    subMenuList = new CMenuUI(ownerWindow);
    subMenuList->SetAutoDestroy(false);  // the items go back to the owner element
    subMenuList->SetManager(&paintManager, nullptr);
    subMenuList->ApplyAttributeList(ownerManager->GetDefaultAttributeList("Menu"));
    subMenuList->SetBkColor(0xFFFFFFFF);
    subMenuList->SetBorderColor(0xFF85E4FF);
    subMenuList->SetBorderSize(0);
    // Copying the owner list's item look and inset makes the submenu items render like their
    // parent's.
    if (CListUI* ownerList = ownerElement->GetOwnerList()) {
        *subMenuList->GetListInfo() = *ownerList->GetListInfo();
        subMenuList->SetInset(ownerList->GetInset());
    }
    // The borrowed children were hidden inside their element, so they are made visible here.
    borrowedItems = ownerElement->TakeSubMenuItems();
    for (CMenuElementUI* item : borrowedItems) {
        item->SetVisible(true);
        subMenuList->Add(item);
    }
    paintManager.AttachDialog(subMenuList);

    // Beside the owner's menu, at the owner item's height; flipped to the left or moved up
    // where the screen's work area ends.
    const RECT work = GetMonitorWorkArea(position);
    SIZE available;
    available.cx = work.right - work.left;
    available.cy = work.bottom - work.top;
    const SIZE size = subMenuList->EstimateSize(available);
    RECT parentRect;
    ::GetWindowRect(ownerManager->GetPaintWindow(), &parentRect);
    const QPoint itemTop = ownerElement->GetWidget()->mapToGlobal(QPoint(0, 0));
    RECT rect;
    rect.left = parentRect.right;
    rect.top = itemTop.y();
    // If the parent spans 250 to 400, the submenu is 150 wide and the work area ends at 500, then
    // 550 > 500 and it flips to 100. An item at 700, 100 high, with the work area bottom at 760,
    // moves up to 660.
    if (rect.left + size.cx > work.right)
        rect.left = std::max(work.left, parentRect.left - size.cx);
    if (rect.top + size.cy > work.bottom)
        rect.top = std::max(work.top, work.bottom - size.cy);
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    MoveWindow(rect);
    paintManager.FlushLayout();
    return 0;
}

void CMenuWnd::OnFinalMessage(HWND)
{
    // Detached first so no broadcast reaches the object being deleted.
    detachObservers();
    if (ownerElement != nullptr) {
        // The items leave the list before going back to the element, so two containers never hold
        // them at once.
        if (subMenuList != nullptr)
            for (CMenuElementUI* item : borrowedItems)
                subMenuList->Remove(item);
        ownerElement->ReturnSubMenuItems(borrowedItems);
        ownerElement->SetSubMenuWindow(nullptr);
        ownerElement->SetHot(false);
        ownerElement->Invalidate();
    }
    ::SendMessageA(ownerWindow, WM_MENU_CLICK, 0, kMenuEnded);
    delete this;
}
