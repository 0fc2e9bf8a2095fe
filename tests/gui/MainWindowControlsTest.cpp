// The main window's own controls while a stage runs: the spinner animates, and a right click
// on a message row opens the copy menu at the cursor, whose item copies the row's selection.
#include "tests/gui/GuiHarness.h"
#include "tests/gui/MenuProbe.h"
#include "tests/gui/ScriptedStages.h"

#include "app/controls/StaticUI.h"
#include "platform/util/Config.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>

#include <gtest/gtest.h>

namespace {

// Each test starts on a running network stage whose progress row exists and whose hold keeps the
// spinner and banner active.
class MainWindowControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config::instance()->load("[MAILCHECK]\nimapUse=1\n");
        stages.stage(1).setScript({event(4, "连接HTTP服务器失败。"), hold()});
        dialog = gui::openMainDialog(stages, destroyed);
        ASSERT_NE(dialog, nullptr);
        manager = dialog->GetPaintManager();
        gui::startCheck(manager, "user@example.com", "secret");
        // Label1 is the row for the progress event, since Label0 is the section's start text.
        ASSERT_TRUE(gui::waitUntil([this] { return manager->FindControl("NetworkCheckLabel1") != nullptr; }));
    }

    void TearDown() override
    {
        // Releases the hold before closing, and then checks that no copy menu is left open.
        stages.stage(1).release();
        EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
        EXPECT_TRUE(gui::allMenusClosed());
    }

    ScriptedStages stages;
    bool destroyed = false;
    gui::ObservedDialog* dialog = nullptr;
    CPaintManagerUI* manager = nullptr;
};

TEST_F(MainWindowControlsTest, TheRunningStagesSpinnerAndTheBannerAnimate)
{
    for (const char* name : {"NetworkCheckStatic", "LoginGifStatic"}) {
        SCOPED_TRACE(name);
        auto* image = static_cast<CStaticUI*>(manager->FindControl(name));
        ASSERT_NE(image, nullptr);
        ASSERT_STREQ(image->GetClass(), "StaticUI");
        ASSERT_TRUE(image->IsVisible());
        // Waits for the image to load, then requires more than one frame and that the shown frame
        // changes over time.
        ASSERT_TRUE(gui::waitUntil([image] { return image->IsImageLoaded(); }));
        EXPECT_GT(image->GetFrameCount(), 1u);
        const unsigned shown = image->GetCurrentFrame();
        EXPECT_TRUE(gui::waitUntil([image, shown] { return image->GetCurrentFrame() != shown; }));
    }
}

TEST_F(MainWindowControlsTest, CopyCopiesTheSelectionOfTheRowAndClosesTheMenu)
{
    auto* row = static_cast<CRichEditUI*>(manager->FindControl("NetworkCheckLabel1"));
    row->SetSel(0, 4);
    // The cursor and the event's global position agree, so the menu must open with its top-left
    // corner at the cursor.
    QCursor::setPos(240, 330);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(240, 330));
    QCoreApplication::sendEvent(row->GetWidget(), &rightClick);
    gui::settle();
    const std::vector<CMenuWnd*> menus = gui::openMenus();
    ASSERT_EQ(menus.size(), 1u);
    const RECT at = menus[0]->GetWindowRect();
    const QPoint cursor = QCursor::pos();
    EXPECT_EQ(at.left, cursor.x());
    EXPECT_EQ(at.top, cursor.y());

    QApplication::clipboard()->clear();
    // Pressing the copy item both closes the menu and copies the four selected characters.
    gui::press(gui::menuItem(menus[0], "DoCopy"));
    EXPECT_TRUE(gui::allMenusClosed());
    gui::settle();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "连接HT");
}

}  // namespace
