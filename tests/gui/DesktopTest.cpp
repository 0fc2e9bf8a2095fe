// The main window on a real X server (run-in-xvfb: a screen size and a scale factor), used
// as a person uses it: real pointer and key events through XTest (xdotool).
#include "tests/gui/GuiHarness.h"
#include "tests/gui/SampleTexts.h"
#include "tests/gui/ScriptedStages.h"

#include "platform/util/Config.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new gui::QtTeardown);

// Runs xdotool with `args` while the event loop goes on; true when it succeeded.
bool xdotool(const QStringList& args)
{
    QProcess process;
    process.start("xdotool", args);
    if (!process.waitForStarted(5000))
        return false;
    const bool ended = gui::waitUntil([&process] { return process.state() == QProcess::NotRunning; });
    gui::settle();
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// X events reach Qt through its own reader: what they cause is waited for, briefly.
bool soon(const std::function<bool()>& condition)
{
    return gui::waitUntil(condition, std::chrono::milliseconds(3000));
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui::ensureApplication();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/gui/run-in-xvfb";
        Config::instance()->load("[MAILCHECK]\nimapUse=1\n");
        dialog = gui::openMainDialog(stages, destroyed);
        ASSERT_NE(dialog, nullptr);
        dialog->BringToFront();
        ASSERT_TRUE(gui::waitUntil([this] {
            return window()->windowHandle() != nullptr && window()->windowHandle()->isExposed();
        }));
    }

    void TearDown() override
    {
        stages.releaseAll();
        EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
    }

    QWidget* window() { return dialog->GetWidget(); }
    CControlUI* control(const char* name) { return dialog->GetPaintManager()->FindControl(name); }
    CListUI* list() { return static_cast<CListUI*>(control("MsgContentList")); }
    // A message row's text (stage rows share the names of some).
    CRichEditUI* row(const char* name)
    {
        return static_cast<CRichEditUI*>(dialog->GetPaintManager()->FindSubControlByName(list(), name));
    }
    RichTextView* view(const char* name) { return static_cast<RichTextView*>(row(name)->GetWidget()); }

    void runUntilTheEnd()
    {
        gui::startCheck(dialog->GetPaintManager(), "user@example.com", "secret");
        ASSERT_TRUE(gui::waitUntil([this] { return control("HlyBtnGroup")->IsVisible(); }));
        gui::settle();
    }

    // The X screen position of `point` of `widget` (Qt works in scaled pixels).
    static QStringList screenPoint(const QWidget* widget, const QPoint& point)
    {
        const QPoint global = widget->mapToGlobal(point);
        const qreal ratio = widget->devicePixelRatioF();
        return {QString::number(qRound(global.x() * ratio)), QString::number(qRound(global.y() * ratio))};
    }
    static bool moveTo(const QWidget* widget, const QPoint& point)
    {
        return xdotool(QStringList{"mousemove"} + screenPoint(widget, point));
    }

    ScriptedStages stages;
    bool destroyed = false;
    gui::ObservedDialog* dialog = nullptr;
};

TEST_F(DesktopTest, TheWindowOpensInsideTheAvailableAreaWithEveryPartReachable)
{
    const QRect area = window()->screen()->availableGeometry();
    const QRect frame = window()->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "window " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " in " << area.width() << "x" << area.height();
    // At the skin's size where it fits, else as high as the area.
    EXPECT_EQ(frame.height(), std::min(843, area.height()));
    EXPECT_EQ(frame.width(), std::min(556, area.width()));

    stages.stage(1).setScript({event(1, "网络不通。")});
    runUntilTheEnd();
    // The end buttons sit inside the window and the message list keeps room of its own.
    for (const char* name : {"BtnCheckAgain", "BtnImportLog", "BtnQuit", "CloseWndBtn", "MinimizeWndBtn"}) {
        const QWidget* button = control(name)->GetWidget();
        const QRect inWindow(button->mapTo(window(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(window()->rect().contains(inWindow)) << name;
    }
    EXPECT_GE(list()->ScrollArea()->viewport()->height(), 60);
}

TEST_F(DesktopTest, TheCaptionDragsTheWindowAndStaysOnTheScreen)
{
    const QRect area = window()->screen()->availableGeometry();
    const QPoint start = window()->pos();
    const QPoint grip(200, 20);  // in the caption, off its buttons
    const QStringList from = screenPoint(window(), grip);
    const QStringList halfway = screenPoint(window(), grip + QPoint(-40, 30));
    const QStringList to = screenPoint(window(), grip + QPoint(-60, 40));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + from));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + halfway));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + to));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(soon([&] { return window()->pos() != start; }));
    EXPECT_LE((window()->pos() - (start + QPoint(-60, 40))).manhattanLength(), 4)
        << window()->pos().x() << "," << window()->pos().y();

    // Dragged far above the screen, the caption stops at the area's top edge.
    ASSERT_TRUE(moveTo(window(), grip));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "700", "0"}));
    ASSERT_TRUE(xdotool({"mousemove", "700", "1"}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(soon([&] { return window()->pos().y() == area.top(); })) << window()->pos().y();
}

TEST_F(DesktopTest, ALongAdviceIsShownWhole)
{
    const std::string advice = gui::longDnsAdvice();
    stages.stage(1).setScript({event(0, "网络连接正常。")});
    stages.stage(2).setScript({event(4, "正在查询MX记录..."), event(1, advice)});
    runUntilTheEnd();

    ASSERT_NE(row("DNSCheckLabel2"), nullptr);
    ASSERT_EQ(row("DNSCheckLabel2")->GetText().str(), advice);
    RichTextView* text = view("DNSCheckLabel2");
    // The wrapped text lies inside its view, which lies inside its row, and the row is as
    // tall as the text needs (it wrapped to several lines).
    const QRect laidOut = text->textRect();
    EXPECT_GT(laidOut.height(), 3 * text->fontMetrics().height());
    EXPECT_LE(laidOut.width(), text->width());
    EXPECT_LE(laidOut.height(), text->height());
    const QWidget* rowWidget = text->parentWidget();
    EXPECT_TRUE(rowWidget->rect().contains(text->geometry()));
    EXPECT_GE(rowWidget->height(), laidOut.height() + 2);
    // Every character is inside the view: the last one too.
    EXPECT_TRUE(text->rect().contains(text->characterRect(int(QString::fromStdString(advice).size()) - 1)));

    // The rows of the section do not overlap and the list's body holds them all.
    const QWidget* section = rowWidget->parentWidget();
    int bottom = 0;
    for (const QObject* child : section->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling == nullptr || !sibling->isVisible())
            continue;
        EXPECT_GE(sibling->y(), bottom > 0 ? bottom : 0);
        bottom = std::max(bottom, sibling->geometry().bottom() + 1);
    }
    EXPECT_LE(bottom, section->height());
    EXPECT_LE(section->mapTo(list()->ScrollArea()->widget(), QPoint(0, section->height())).y(),
              list()->ScrollArea()->widget()->height());

    // Scrolled into view, the whole row is visible in the list.
    list()->ScrollArea()->ensureWidgetVisible(const_cast<QWidget*>(rowWidget), 0, 0);
    gui::settle();
    const QWidget* viewport = list()->ScrollArea()->viewport();
    const QRect shown(rowWidget->mapTo(viewport, QPoint(0, 0)), rowWidget->size());
    if (rowWidget->height() <= viewport->height()) {
        EXPECT_TRUE(viewport->rect().contains(shown));
    }
}

TEST_F(DesktopTest, TheMessageListIsOneKeyboardStopWithArrowsAndCopy)
{
    stages.stage(1).setScript(
        {event(4, "连接 http://www.example.com/status 成功"), event(4, "第二行文字"), event(1, "第三行文字")});
    runUntilTheEnd();
    EXPECT_EQ(list()->ScrollArea()->focusPolicy(), Qt::StrongFocus);
    for (CRichEditUI* text : list()->GetTexts())
        EXPECT_EQ(text->GetWidget()->focusPolicy(), Qt::NoFocus);

    // The wheel scrolls the list to its top, then a click on a row gives the list the
    // keyboard with that row current.
    const QWidget* viewport = list()->ScrollArea()->viewport();
    ASSERT_TRUE(moveTo(viewport, viewport->rect().center()));
    ASSERT_TRUE(xdotool({"click", "--repeat", "5", "4"}));
    EXPECT_TRUE(soon([this] { return list()->ScrollArea()->verticalScrollBar()->value() == 0; }));
    RichTextView* first = view("NetworkCheckLabel1");
    ASSERT_TRUE(moveTo(first, first->characterRect(0).center()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(gui::waitUntil([this] { return list()->ScrollArea()->hasFocus(); }));
    EXPECT_TRUE(soon([&] { return list()->GetCurrentText() == row("NetworkCheckLabel1"); }));

    ASSERT_TRUE(xdotool({"key", "Down"}));
    EXPECT_TRUE(soon([&] { return list()->GetCurrentText() == row("NetworkCheckLabel2"); }));
    QApplication::clipboard()->clear();
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(soon([] { return QApplication::clipboard()->text().toStdString() == "第二行文字"; }))
        << QApplication::clipboard()->text().toStdString();
    ASSERT_TRUE(xdotool({"key", "Up", "Up", "Up"}));
    EXPECT_TRUE(soon([&] { return list()->GetCurrentText() == row("NetworkCheckLabel0"); }));
    ASSERT_TRUE(xdotool({"key", "End"}));
    EXPECT_TRUE(soon([&] { return list()->GetCurrentText() == row("NetworkCheckLabel3"); }));

    // Dragging over the first characters selects them; Ctrl+C copies the selection.
    gui::waitUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    ASSERT_TRUE(moveTo(first, first->characterRect(0).topLeft() + QPoint(1, 4)));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(moveTo(first, first->characterRect(1).center()));
    ASSERT_TRUE(moveTo(first, first->characterRect(2).topLeft() + QPoint(1, 4)));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(soon([this] { return row("NetworkCheckLabel1")->GetSelText().str() == "连接"; }))
        << row("NetworkCheckLabel1")->GetSelText().str();
    QApplication::clipboard()->clear();
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(soon([] { return QApplication::clipboard()->text().toStdString() == "连接"; }))
        << QApplication::clipboard()->text().toStdString();

    // Over the address the pointer becomes a hand; over plain text it is the text cursor.
    ASSERT_TRUE(moveTo(first, first->characterRect(10).center()));
    EXPECT_TRUE(soon([first] { return first->cursor().shape() == Qt::PointingHandCursor; }));
    ASSERT_TRUE(moveTo(first, first->characterRect(1).center()));
    EXPECT_TRUE(soon([first] { return first->cursor().shape() == Qt::IBeamCursor; }));
}

}  // namespace
