// The context menu on real windows: opening, choosing, closing, right clicks and submenus.
#include "tests/gui/GuiHarness.h"
#include "tests/gui/MenuProbe.h"
#include "tests/gui/SkinWindowTest.h"

#include "app/WindowMessages.h"
#include "app/controls/MenuWnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using gui::allMenusClosed;
using gui::openMenus;
using gui::press;

// A reference to the function, so the tests can write item(menu, name).
constexpr auto& item = gui::menuItem;

// Sends a mouse-enter event straight to the control's DoEvent, with no real cursor movement; the
// submenu tests use it to open and switch submenus.
void hover(CControlUI* control)
{
    TEventUI event;
    event.Type = UIEVENT_MOUSEENTER;
    event.pSender = control;
    control->DoEvent(event);
}

// A menu owned by a recording window, built from a skin with a submenu.
class MenuTest : public gui::SkinWindowTest {
protected:
    // The menu skin has a leaf and a "More" item with two children, and Sub2 is 40 high so that
    // the submenu's height shows which items it holds.
    void SetUp() override
    {
        gui::SkinWindowTest::SetUp();
        dir.write("owner.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="200,100"><VerticalLayout bkcolor="#FFFFFFFF"/></Window>)");
        dir.write("menu.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window>
  <Font id="0" name="Noto Sans CJK SC" size="13" default="true"/>
  <Menu bkcolor="#FFFFFFFF" inset="2,2,2,2" itemtextpadding="10,0,10,0" itemhotbkcolor="#FFE8F1FB">
    <MenuElement name="Leaf" text="复制"/>
    <MenuElement name="More" text="更多">
      <MenuElement name="Sub1" text="第一项"/>
      <MenuElement name="Sub2" text="第二项" height="40"/>
    </MenuElement>
  </Menu>
</Window>)");
        // The owner opens visible at (10, 10), away from the default menu position (300, 200).
        owner = openWindow("", "owner.xml", WS_VISIBLE, 10, 10);
        ASSERT_NE(owner, nullptr);
    }

    void TearDown() override
    {
        gui::SkinWindowTest::TearDown();
        // Runs after the base TearDown has closed the owner, so it checks that closing the owner
        // also closed every menu.
        EXPECT_TRUE(allMenusClosed());  // they close with their owner
    }

    CMenuWnd* openMenu(int x = 300, int y = 200)
    {
        // The test keeps only a raw pointer and never deletes the menu.
        auto* menu = new CMenuWnd(owner->GetHWND());
        // open returns false when the skin cannot be read, as ASkinThatCannotBeReadOpensNothing
        // checks.
        if (!menu->open(nullptr, "menu.xml", "xml", x, y))
            return nullptr;
        gui::settle();
        return menu;
    }

    // The names of WM_MENU_CLICK with an item (freed here) and the number of end messages.
    std::vector<std::string> chosen()
    {
        std::vector<std::string> names;
        for (const auto& message : owner->messages) {
            if (message.msg != WM_MENU_CLICK || message.wParam == 0)
                continue;
            // A click message with a nonzero wParam carries a heap CDuiString holding the item
            // name, and the unique_ptr frees it as it is read, so each such message may be read
            // only once.
            const std::unique_ptr<CDuiString> name(reinterpret_cast<CDuiString*>(message.wParam));
            names.push_back(name->str());
        }
        // Removing the read messages keeps a second call from freeing the same strings again; end
        // messages (wParam 0) stay for ended().
        std::erase_if(owner->messages, [](const auto& m) { return m.msg == WM_MENU_CLICK && m.wParam != 0; });
        return names;
    }
    size_t ended() const
    {
        return std::count_if(owner->messages.begin(), owner->messages.end(), [](const auto& m) {
            // Each menu window that closes sends one of these, so closing a parent with an open
            // submenu adds 2.
            return m.msg == WM_MENU_CLICK && m.wParam == 0 && m.lParam == CMenuWnd::kMenuEnded;
        });
    }

    gui::SkinWindow* owner = nullptr;
};

TEST_F(MenuTest, OpensAtThePositionSizedToItsItems)
{
    CMenuWnd* menu = openMenu(300, 200);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(openMenus(), std::vector<CMenuWnd*>{menu});
    const RECT rect = menu->GetWindowRect();
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 200);
    // A pop-up: the desktop does not list it, and its owner stays the active window.
    EXPECT_EQ(menu->GetWidget()->windowType(), Qt::Popup);
    EXPECT_EQ(QApplication::activeWindow(), owner->GetWidget());
    // 2 + 25 + 25 + 2 = 54: top and bottom inset plus two items of 25 each; Sub1 and Sub2 add
    // nothing to the main menu's height.
    EXPECT_EQ(rect.bottom - rect.top, 2 + 25 + 25 + 2);  // inset and two items of the fixed height
    EXPECT_GT(rect.right - rect.left, 20 + 20 + 4);      // text, text padding, 20 and inset
    EXPECT_FALSE(item(menu, "Sub1")->IsVisible());       // submenu items wait for their window
    EXPECT_TRUE(item(menu, "More")->HasSubMenuItems());

    // The root is a CMenuUI, whose Add and Remove refuse a plain CLabelUI; only its menu elements
    // get an index.
    auto* list = static_cast<CMenuUI*>(menu->GetPaintManager()->GetRoot());
    CLabelUI label;
    EXPECT_FALSE(list->Add(&label));
    EXPECT_FALSE(list->Remove(&label));
    EXPECT_EQ(list->GetItemIndex(&label), -1);
    // More is the second element, index 1, after Leaf at 0.
    EXPECT_EQ(list->GetItemIndex(item(menu, "More")), 1);
}

TEST_F(MenuTest, AClickOnALeafReportsItsNameAndClosesTheMenu)
{
    CMenuWnd* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    press(item(menu, "Leaf"));
    EXPECT_TRUE(allMenusClosed());
    // settle lets the posted messages reach the owner before chosen() reads them.
    gui::settle();
    EXPECT_EQ(chosen(), std::vector<std::string>{"Leaf"});
    EXPECT_EQ(ended(), 1u);
}

TEST_F(MenuTest, EscapeClosesWithoutAChoice)
{
    CMenuWnd* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Escape sends an end message but no click.
    QTest::keyClick(menu->GetWidget(), Qt::Key_Escape);
    EXPECT_TRUE(allMenusClosed());
    gui::settle();
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(ended(), 1u);
}

TEST_F(MenuTest, RightButtonClicksInsideTheMenuDoNothing)
{
    CMenuWnd* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    CMenuElementUI* leaf = item(menu, "Leaf");
    // A right press, a right double click and the keyboard context-menu event, each over Leaf;
    // none may choose, select or close.
    press(leaf, Qt::RightButton);
    QTest::mouseDClick(leaf->GetWidget(), Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(leaf->GetWidget(), &menuKey);
    gui::settle();
    EXPECT_EQ(openMenus(), std::vector<CMenuWnd*>{menu});
    EXPECT_FALSE(leaf->IsSelected());
    EXPECT_TRUE(chosen().empty());
    EXPECT_EQ(ended(), 0u);
}

TEST_F(MenuTest, ASubmenuOpensOnHoverAndClosesWithItsParent)
{
    CMenuWnd* menu = openMenu(300, 200);
    ASSERT_NE(menu, nullptr);
    CMenuElementUI* more = item(menu, "More");
    hover(more);
    gui::settle();
    // openMenus sorts by handle, and the test expects the submenu, created after its parent, at
    // index 1.
    std::vector<CMenuWnd*> menus = openMenus();
    ASSERT_EQ(menus.size(), 2u);
    CMenuWnd* sub = menus[1];
    EXPECT_EQ(more->GetSubMenuWindow(), sub);
    EXPECT_TRUE(more->IsSelected());
    ASSERT_NE(item(sub, "Sub1"), nullptr);
    EXPECT_TRUE(item(sub, "Sub1")->IsVisible());
    // The parent's paint manager no longer finds Sub1: the items live in the submenu window while
    // it is open.
    EXPECT_EQ(item(menu, "Sub1"), nullptr);  // moved into the submenu window
    const RECT parent = menu->GetWindowRect();
    const RECT beside = sub->GetWindowRect();
    // The submenu opens at the parent's right edge, level with the More item, and is 2 + 25 + 40 +
    // 2 = 69 high because Sub2 sets height 40.
    EXPECT_EQ(beside.left, parent.right);
    EXPECT_EQ(beside.top, more->GetWidget()->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(beside.bottom - beside.top, 2 + 25 + 40 + 2);

    hover(more);  // already open: no second window
    gui::settle();
    EXPECT_EQ(openMenus().size(), 2u);

    // A leaf of the parent menu closes the submenu and gets the items back.
    hover(item(menu, "Leaf"));
    // The close is polled instead of checked after one settle.
    EXPECT_TRUE(gui::waitUntil([] { return openMenus().size() == 1; }));
    EXPECT_EQ(more->GetSubMenuWindow(), nullptr);
    EXPECT_TRUE(more->HasSubMenuItems());
    EXPECT_FALSE(item(menu, "Sub1")->IsVisible());
    // The closed submenu sent the first end message.
    EXPECT_EQ(ended(), 1u);

    // Opened again, it closes with its parent.
    hover(more);
    gui::settle();
    ASSERT_EQ(openMenus().size(), 2u);
    QTest::keyClick(menu->GetWidget(), Qt::Key_Escape);
    EXPECT_TRUE(allMenusClosed());
    gui::settle();
    // Escape on the parent closes both windows: the reopened submenu and the parent add one each,
    // 1 + 2 = 3.
    EXPECT_EQ(ended(), 3u);
    EXPECT_TRUE(chosen().empty());
}

TEST_F(MenuTest, AChoiceInASubmenuClosesEveryMenu)
{
    CMenuWnd* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    press(item(menu, "More"));  // a press opens the submenu as hovering does
    gui::settle();
    std::vector<CMenuWnd*> menus = openMenus();
    ASSERT_EQ(menus.size(), 2u);
    // Pressing Sub2 closes both windows and reports only Sub2, with one end message per window.
    press(item(menus[1], "Sub2"));
    EXPECT_TRUE(allMenusClosed());
    gui::settle();
    EXPECT_EQ(chosen(), std::vector<std::string>{"Sub2"});
    EXPECT_EQ(ended(), 2u);
}

TEST_F(MenuTest, APressOutsideTheMenusClosesThem)
{
    CMenuWnd* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    hover(item(menu, "More"));
    gui::settle();
    ASSERT_EQ(openMenus().size(), 2u);
    // From the submenu onto its parent menu: the submenu closes, the parent stays.
    QWidget* sub = openMenus()[1]->GetWidget();
    // The press goes to the submenu's widget, but at a point mapped over the parent menu at (4,
    // 4), outside the submenu.
    QTest::mousePress(sub, Qt::LeftButton, {}, sub->mapFromGlobal(menu->GetWidget()->mapToGlobal(QPoint(4, 4))));
    EXPECT_TRUE(gui::waitUntil([] { return openMenus().size() == 1; }));
    // Outside every menu, with any button: all close, nothing is chosen.
    QTest::mousePress(menu->GetWidget(), Qt::RightButton, {}, QPoint(-40, -40));
    EXPECT_TRUE(allMenusClosed());
    EXPECT_TRUE(chosen().empty());
}

TEST_F(MenuTest, ASkinThatCannotBeReadOpensNothing)
{
    auto* menu = new CMenuWnd(owner->GetHWND());
    // absent.xml was never written to the temporary folder.
    EXPECT_FALSE(menu->open(nullptr, "absent.xml", "xml", 0, 0));
    gui::settle();
    EXPECT_TRUE(openMenus().empty());
    // A failed open leaves the menu unregistered with the context menu observer.
    EXPECT_FALSE(contextMenuObserver.isAttached(menu));
}

}  // namespace
