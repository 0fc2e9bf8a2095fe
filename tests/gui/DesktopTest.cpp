// The main window on a real X server (run-in-xvfb: a screen size and a scale factor), used
// as a person uses it: real pointer and key events through XTest (xdotool).
#include "tests/gui/GuiHarness.h"
#include "tests/gui/MenuProbe.h"
#include "tests/gui/SampleTexts.h"
#include "tests/gui/ScriptedStages.h"
#include "tests/gui/UrlRecorder.h"

#include "platform/util/Config.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QFile>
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

// The standard output of a program run while the event loop goes on (the clipboard's owner
// is this process, which must answer).
std::string outputOf(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return std::string();
    gui::waitUntil([&process] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput().toStdString();
}

// The clipboard as another program reads it.
std::string clipboard()
{
    return outputOf("xclip", {"-o", "-selection", "clipboard"});
}

bool hasWindowManager()
{
    return outputOf("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
}

// The windows the window manager lists (_NET_CLIENT_LIST) whose class is the program's.
int listedProgramWindows()
{
    int count = 0;
    const QString list = QString::fromStdString(outputOf("xprop", {"-root", "_NET_CLIENT_LIST"}));
    for (const QString& id : list.section('#', 1).split(',', Qt::SkipEmptyParts))
        if (outputOf("xprop", {"-id", id.trimmed(), "WM_CLASS"}).find("\"postgauge\"") != std::string::npos)
            ++count;
    return count;
}

// The smallest height the skin allows ("mininfo"), as far as the screen's area allows it.
constexpr int kMinimumHeight = 544;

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

    // Runs the scripted stages to their end; on a screen where the page scrolls, the message
    // list is then brought into view, as the user would scroll to it.
    void runUntilTheEnd()
    {
        gui::startCheck(dialog->GetPaintManager(), "user@example.com", "secret");
        ASSERT_TRUE(gui::waitUntil([this] { return control("HlyBtnGroup")->IsVisible(); }));
        gui::settle();
        page()->ScrollArea()->ensureWidgetVisible(list()->GetWidget(), 0, 0);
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
    // Presses the left button at `from` of `widget`, moves to `to` (same coordinates) in two
    // steps and releases it there.
    static bool drag(const QWidget* widget, const QPoint& from, const QPoint& to)
    {
        const QStringList start = screenPoint(widget, from);
        const QStringList halfway = screenPoint(widget, (from + to) / 2);
        const QStringList end = screenPoint(widget, to);
        return xdotool(QStringList{"mousemove"} + start) && xdotool({"mousedown", "1"}) &&
               xdotool(QStringList{"mousemove"} + halfway) && xdotool(QStringList{"mousemove"} + end) &&
               xdotool({"mouseup", "1"});
    }
    static bool clickAt(const QWidget* widget, const QPoint& point, const char* button = "1")
    {
        return moveTo(widget, point) && xdotool({"click", button});
    }
    // Whether `widget` lies wholly in the window and, inside the scrolling page, in its shown part.
    bool reachable(const QWidget* widget)
    {
        const QRect inWindow(widget->mapTo(window(), QPoint(0, 0)), widget->size());
        if (!window()->rect().contains(inWindow))
            return false;
        const QWidget* viewport = page()->ScrollArea()->viewport();
        if (!viewport->isAncestorOf(widget))
            return true;
        return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    }
    CVerticalLayoutUI* page() { return static_cast<CVerticalLayoutUI*>(control("PageLayout")); }
    // Opens the copy menu on `text` with the right button and chooses the item `name` with
    // the left one; notes how many windows of the program the window manager lists meanwhile.
    bool chooseFromMenu(RichTextView* text, const char* name)
    {
        if (!clickAt(text, text->characterRect(1).center(), "3") || !soon([] { return gui::openMenus().size() == 1; }))
            return false;
        CMenuElementUI* item = gui::menuItem(gui::openMenus().front(), name);
        if (item == nullptr)
            return false;
        gui::settle();
        menuWindowsListed = listedProgramWindows();
        return clickAt(item->GetWidget(), item->GetWidget()->rect().center()) && gui::allMenusClosed();
    }
    int menuWindowsListed = -1;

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

TEST_F(DesktopTest, TheMessageListTakesTheRoomLeftAndTheWindowItsPlace)
{
    const QRect area = window()->screen()->availableGeometry();
    stages.stage(1).setScript({event(1, "网络不通。")});
    runUntilTheEnd();
    // At 1366x768 and larger the first frame shows at least eight message rows; where even the
    // window's minimum does not fit, the list keeps its three and the page scrolls.
    const int rows = list()->ScrollArea()->viewport()->height() / kListRowHeight;
    EXPECT_GE(rows, area.height() >= 700 ? 8 : 3) << area.height();
    QScrollBar* scroll = page()->ScrollArea()->verticalScrollBar();
    EXPECT_EQ(scroll->maximum() > 0, area.height() < kMinimumHeight + 2);
    // The pause button's place is taken by none of the end buttons.
    EXPECT_FALSE(control("BtnCheckCancel")->GetWidget()->isVisible());
}

TEST_F(DesktopTest, TheWindowResizesMaximisesAndIsFoundWhereItWasLeft)
{
    const QRect area = window()->screen()->availableGeometry();
    const QRect start = window()->geometry();
    // The right edge, dragged 60 pixels to the right.
    const int grip = window()->width() - 2;
    ASSERT_TRUE(drag(window(), QPoint(grip, 200), QPoint(grip + 60, 200)));
    const int wider = std::min(start.width() + 60, area.right() + 1 - start.left());
    EXPECT_TRUE(soon([&] { return std::abs(window()->width() - wider) <= 2; })) << window()->width();
    // The bottom edge, dragged far up: the window stops at its smallest height.
    const int bottom = window()->height() - 2;
    ASSERT_TRUE(drag(window(), QPoint(300, bottom), QPoint(300, bottom - 2000)));
    const int smallest = std::min(kMinimumHeight, area.height());
    EXPECT_TRUE(soon([&] { return window()->height() == smallest; })) << window()->height() << " from " << bottom;
    const QRect resized = window()->geometry();

    if (hasWindowManager()) {
        // A double click on the caption maximises the window to the available area (the
        // panel's strip stays free); another gives it back its size.
        const QPoint caption(150, 20);
        ASSERT_TRUE(moveTo(window(), caption));
        ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        EXPECT_TRUE(soon([&] { return window()->isMaximized() && window()->geometry() == area; }))
            << window()->isMaximized() << " " << window()->x() << "," << window()->y() << " " << window()->width()
            << "x" << window()->height();
        EXPECT_TRUE(control("RestoreWndBtn")->IsVisible());
        ASSERT_TRUE(moveTo(window(), caption));
        ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        EXPECT_TRUE(soon([&] { return !window()->isMaximized() && window()->size() == resized.size(); }));
        EXPECT_TRUE(control("MaximizeWndBtn")->IsVisible());
    }

    // Closed and opened again, the window comes back where it was left.
    const QRect left = window()->geometry();
    ASSERT_TRUE(gui::closeMainDialog(dialog, destroyed));
    const char* home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(home) + "/postgauge/window.conf"));
    dialog = gui::openMainDialog(stages, destroyed);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(soon([&] { return (window()->geometry().topLeft() - left.topLeft()).manhattanLength() <= 2; }));
    EXPECT_EQ(window()->size(), left.size());
}

TEST_F(DesktopTest, EveryControlIsReachableByTabAndByScrolling)
{
    // The login page: each control that Tab reaches lies in the shown part of the page.
    for (int step = 0; step < 7; ++step) {
        ASSERT_TRUE(xdotool({"key", "Tab"}));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(soon([&] { return reachable(focused); })) << step;
    }
    // The check page after a failed stage: the end buttons too.
    stages.stage(1).setScript({event(4, "连接中"), event(1, "网络不通。")});
    runUntilTheEnd();
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(xdotool({"key", "Tab"}));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(soon([&] { return reachable(focused); })) << step;
    }
    // The wheel over the page scrolls it from its top to its end, where the buttons are.
    QScrollBar* scroll = page()->ScrollArea()->verticalScrollBar();
    scroll->setValue(0);
    ASSERT_TRUE(moveTo(window(), QPoint(window()->width() / 2, 100)));
    ASSERT_TRUE(xdotool({"click", "--repeat", "12", "5"}));
    EXPECT_TRUE(soon([&] { return scroll->value() == scroll->maximum(); }));
    EXPECT_TRUE(reachable(control("BtnQuit")->GetWidget()));
}

TEST_F(DesktopTest, CopyingTheRowUnderThePointerAcrossRowsAndEverything)
{
    stages.stage(1).setScript({event(4, "第一行文字"), event(4, "第二行文字"), event(1, "第三行文字")});
    runUntilTheEnd();
    list()->ScrollArea()->verticalScrollBar()->setValue(0);
    gui::settle();
    RichTextView* first = view("NetworkCheckLabel1");
    RichTextView* third = view("NetworkCheckLabel3");

    // The menu's copy with nothing selected: the row under the pointer. The menu is a pop-up,
    // which the window manager does not list as a window of the program.
    ASSERT_TRUE(chooseFromMenu(view("NetworkCheckLabel2"), "DoCopy"));
    EXPECT_TRUE(soon([] { return clipboard() == "第二行文字"; })) << clipboard();
    if (hasWindowManager()) {
        EXPECT_EQ(menuWindowsListed, 1);
    }

    // A drag from the first row into the third: lines in order.
    gui::waitUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    const QPoint intoThird = first->mapFromGlobal(third->mapToGlobal(third->characterRect(2).topLeft() + QPoint(1, 4)));
    ASSERT_TRUE(drag(first, first->characterRect(0).topLeft() + QPoint(1, 4), intoThird));
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(soon([] { return clipboard() == "第一行文字\n第二行文字\n第三"; })) << clipboard();

    // A click, then Shift+click: from the first row's start to the end of the second.
    RichTextView* second = view("NetworkCheckLabel2");
    gui::waitUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    ASSERT_TRUE(clickAt(first, first->characterRect(0).topLeft() + QPoint(0, 4)));
    ASSERT_TRUE(moveTo(second, second->characterRect(4).topRight() + QPoint(1, 4)));
    ASSERT_TRUE(xdotool({"keydown", "shift"}) && xdotool({"click", "1"}) && xdotool({"keyup", "shift"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(soon([] { return clipboard() == "第一行文字\n第二行文字"; })) << clipboard();

    // Ctrl+A: the whole list.
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(soon([] { return clipboard() == "开始网络检测，请稍候...\n第一行文字\n第二行文字\n第三行文字"; }))
        << clipboard();

    // Copy everything: every row under its stage's name.
    ASSERT_TRUE(chooseFromMenu(first, "DoCopyAll"));
    EXPECT_TRUE(soon([] {
        return clipboard() == "网络检测\n开始网络检测，请稍候...\n第一行文字\n第二行文字\n第三行文字\n";
    })) << clipboard();
}

TEST_F(DesktopTest, ALinkOnAPartlyVisibleRowOpensAndTheListStaysPut)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("http", &recorder, "open");
    std::vector<ScriptStep> script;
    for (int i = 0; i < 12; ++i)
        script.push_back(event(4, "第 " + std::to_string(i) + " 行 http://example.com/" + std::to_string(i)));
    script.push_back(event(1, "网络不通。"));
    stages.stage(1).setScript(script);
    runUntilTheEnd();

    // The row of the fifth link scrolled so that its top half lies above the list's top.
    RichTextView* text = view("NetworkCheckLabel5");
    QWidget* row = text->parentWidget();
    QScrollBar* bar = list()->ScrollArea()->verticalScrollBar();
    bar->setValue(row->mapTo(list()->ScrollArea()->widget(), QPoint(0, 0)).y() + row->height() / 2 - 4);
    gui::settle();
    const int scrolled = bar->value();
    const int linkStart = int(text->text().indexOf(QStringLiteral("http")));
    const QPoint onLink = text->characterRect(linkStart + 3).center();
    ASSERT_GT(text->mapTo(list()->ScrollArea()->viewport(), onLink).y(), 0) << "the link must be visible";
    ASSERT_TRUE(clickAt(text, onLink));
    const std::string address = text->text().mid(linkStart).toStdString();
    EXPECT_TRUE(soon([&] { return recorder.opened == std::vector<std::string>{address}; }));
    EXPECT_EQ(bar->value(), scrolled);
    QDesktopServices::unsetUrlHandler("http");
}

TEST_F(DesktopTest, AClickMeantForPauseNeverQuits)
{
    stages.stage(1).setScript({event(4, "连接中"), hold(), event(1, "网络不通。")});
    gui::startCheck(dialog->GetPaintManager(), "user@example.com", "secret");
    ASSERT_TRUE(gui::waitUntil([this] { return stages.stage(1).holding.load() > 0; }));
    gui::settle();
    const auto place = [this](const char* name) {
        const QWidget* widget = control(name)->GetWidget();
        return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size());
    };
    const QRect pause = place("BtnCheckCancel");
    ASSERT_TRUE(moveTo(window(), pause.center()));
    // The run ends under the pointer; the click lands where pause was.
    stages.stage(1).release();
    ASSERT_TRUE(gui::waitUntil([this] { return control("HlyBtnGroup")->IsVisible(); }));
    gui::settle();
    for (const char* name : {"BtnCheckAgain", "BtnImportLog", "BtnQuit"})
        EXPECT_FALSE(place(name).intersects(pause)) << name;
    ASSERT_TRUE(xdotool({"click", "1"}));
    gui::settle();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(dialog->stage(), 1);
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
    // (At its top the list hands the wheel on to the page, which may have scrolled.)
    page()->ScrollArea()->ensureWidgetVisible(list()->GetWidget(), 0, 0);
    gui::settle();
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
