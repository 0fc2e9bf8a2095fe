// The window library itself: the skin builder, layout, timers and messages across threads.
#include "tests/gui/GuiHarness.h"
#include "tests/support/TempDir.h"

#include "platform/ui/RuntimeDirectory.h"
#include "platform/ui/UIlib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A message id above WM_USER; only ProbeWindow::HandleCustomMessage claims it, and it carries a
// sequence number in wParam.
constexpr UINT kTestMessage = WM_USER + 7;

// Records its timer events and the thread they came on.
class TimerProbe : public CControlUI {
public:
    // Only timer events are recorded; other events are dropped without reaching the base class.
    void DoEvent(TEventUI& event) override
    {
        if (event.Type == UIEVENT_TIMER)
            ticks.push_back({event.wParam, std::this_thread::get_id()});
    }
    // Pairs of timer id (the event's wParam) and the thread the tick arrived on.
    std::vector<std::pair<WPARAM, std::thread::id>> ticks;
};

// Builds probe.xml from the resource path, makes "Probe" tags into TimerProbe and records
// kTestMessage numbers into the caller's vector. On its final message it sets the caller's flag
// and deletes itself, so the fixture never deletes it, and the vector and flag must outlive it.
class ProbeWindow : public WindowImplBase {
public:
    ProbeWindow(bool& destroyed, std::vector<WPARAM>& received) : received_(received), destroyed_(destroyed) {}
    CControlUI* CreateControl(LPCTSTR className) override
    {
        // Every other unknown class name gets null, which is how the skin's Mystery element ends
        // up not created.
        return equalsNoCase(className, "Probe") ? new TimerProbe : nullptr;
    }
protected:
    LPCTSTR GetWindowClassName() const override { return "ProbeWindow"; }
    CDuiString GetSkinFolder() override { return ""; }
    CDuiString GetSkinFile() override { return "probe.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL& handled) override
    {
        // Other messages leave handled false, so they go on to the default handling.
        handled = msg == kTestMessage;
        if (handled)
            received_.push_back(wParam);
        return 0;
    }
    // The base runs first, then the flag is written through the reference, and delete this comes
    // last because no member may be touched after it.
    void OnFinalMessage(HWND hwnd) override
    {
        WindowImplBase::OnFinalMessage(hwnd);
        destroyed_ = true;
        delete this;
    }

private:
    std::vector<WPARAM>& received_;
    bool& destroyed_;
};

class WindowLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui::ensureApplication();
        // The resource path is global to CPaintManagerUI, so it is saved here and restored in
        // TearDown for the tests that follow.
        savedPath = CPaintManagerUI::GetResourcePath().str();
        skin.write("probe.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,200">
  <Font id="0" name="Noto Sans CJK SC" size="14" default="true"/>
  <VerticalLayout name="root" inset="10,10,10,10">
    <Label name="fixed" height="30" padding="0,5,0,5" text="标签"/>
    <Probe name="probe"/>
    <Mystery name="unknown"><Label name="inner"/></Mystery>
    <HorizontalLayout name="row" height="40" childpadding="4">
      <Control name="left" width="50"/>
      <Control name="rest"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)");
        // The skin folder is empty, so probe.xml is looked up under this path, which must be set
        // before Create.
        CPaintManagerUI::SetResourcePath(skin.path().c_str());
        window = new ProbeWindow(destroyed, received);
        ASSERT_NE(window->Create(nullptr, "probe", WS_VISIBLE, 0), nullptr);
        manager = window->GetPaintManager();
        gui::settle();
    }

    void TearDown() override
    {
        // A test that already closed the window leaves destroyed set; the window has then deleted
        // itself, and only the flag is read.
        if (!destroyed) {
            window->Close();
            EXPECT_TRUE(gui::waitUntil([this] { return destroyed; }));
        }
        gui::settle();
        CPaintManagerUI::SetResourcePath(savedPath.c_str());
    }

    TempDir skin;
    std::string savedPath;
    bool destroyed = false;
    std::vector<WPARAM> received;
    ProbeWindow* window = nullptr;
    CPaintManagerUI* manager = nullptr;
};

TEST_F(WindowLibraryTest, TheSkinBuildsATreeThatIsLaidOutBySize)
{
    EXPECT_EQ(window->GetWidget()->size(), QSize(300, 200));
    // An unknown element is skipped together with its children, so neither "unknown" nor "inner"
    // exists.
    EXPECT_EQ(manager->FindControl("unknown"), nullptr);  // not created: skipped with its children
    EXPECT_EQ(manager->FindControl("inner"), nullptr);
    EXPECT_EQ(manager->FindControl("nothing"), nullptr);
    EXPECT_EQ(manager->FindControl("fixed")->GetText().str(), "标签");

    const RECT fixed = manager->FindControl("fixed")->GetPos();
    // The top is the inset of 10 plus a top padding of 5; the width is 300 minus 10 on each side.
    EXPECT_EQ(fixed.top, 15);
    EXPECT_EQ(fixed.bottom - fixed.top, 30);
    EXPECT_EQ(fixed.right - fixed.left, 280);
    // The probe takes what the fixed children leave: 180 - 40 - 40.
    const RECT probe = manager->FindControl("probe")->GetPos();
    // The probe starts at 10 + 40, after the label's 30 plus its 5 and 5 of padding.
    EXPECT_EQ(probe.top, 50);
    EXPECT_EQ(probe.bottom - probe.top, 100);
    const RECT rest = manager->FindControl("rest")->GetPos();
    EXPECT_EQ(rest.left, 54);
    // The rest of the row's 280 after the 50-wide control and 4 of child padding: 280 - 50 - 4 =
    // 226.
    EXPECT_EQ(rest.right - rest.left, 226);

    manager->FindControl("fixed")->SetVisible(false);
    gui::settle();
    // Hiding the label frees its 40 pixels: 100 + 40 = 140.
    EXPECT_EQ(manager->FindControl("probe")->GetPos().bottom - manager->FindControl("probe")->GetPos().top, 140);
}

TEST_F(WindowLibraryTest, TextIsMeasuredWithTheSkinFonts)
{
    QImage canvas(10, 10, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    RECT plain;
    plain.left = 5;
    plain.top = 5;
    // DT_CALCRECT only measures, filling in right and bottom from the text, so the 10-by-10 canvas
    // does not limit the result.
    CRenderEngine::DrawTextA(painter, manager, plain, "复制全部", 0xFF000000, 0, DT_SINGLELINE | DT_CALCRECT);
    RECT shorter = RECT{5, 5, 0, 0};
    CRenderEngine::DrawTextA(painter, manager, shorter, "复制", 0xFF000000, 0, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(plain.left, 5);
    EXPECT_GT(plain.right - plain.left, shorter.right - shorter.left);
    EXPECT_GE(plain.bottom - plain.top, 14);  // the 14-pixel font of the skin
    RECT html = RECT{0, 0, 0, 0};
    CRenderEngine::DrawHtmlText(painter, manager, html, "<b>复制</b>全部", 0xFF000000, 0, DT_SINGLELINE | DT_CALCRECT);
    // The bold "复制" followed by "全部" must measure wider than the plain "复制" alone.
    EXPECT_GT(html.right, shorter.right - shorter.left);
}

TEST(RichEditLinks, AddressesInTheTextBecomeLinks)
{
    gui::ensureApplication();
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    const std::vector<Case> cases = {
        {"请访问 http://webmail.example.com/page/help?x=1。谢谢", {"http://webmail.example.com/page/help?x=1"}},
        {"see www.example.com.", {"www.example.com"}},
        {"mailto:help@example.com, ftp://files.example.com/a;b", {"mailto:help@example.com", "ftp://files.example.com/a;b"}},
        {"HTTPS://EXAMPLE.COM/Path)", {"HTTPS://EXAMPLE.COM/Path"}},
        {"example.com javascript:alert(1) file:///etc/passwd", {}},
        {"\xff\xfe broken bytes http://x.example/\xc3", {"http://x.example/"}},
        {std::string(20000, 'a') + " http://long.example", {"http://long.example"}},
    };
    for (const Case& c : cases) {
        CRichEditUI edit;
        edit.SetAutoURLDetect(true);
        edit.SetText(c.text.c_str());
        // Link ranges are cut with QString::mid, so they count the QString's characters, not bytes
        // of the UTF-8 text.
        const QString shown = QString::fromStdString(edit.GetText().str());
        std::vector<std::string> found;
        for (const CHARRANGE& link : edit.Links())
            found.push_back(shown.mid(int(link.cpMin), int(link.cpMax - link.cpMin)).toStdString());
        // Only the first 60 bytes are printed, so the 20000-character case stays readable.
        EXPECT_EQ(found, c.links) << c.text.substr(0, 60);
    }
    CRichEditUI plain;
    plain.SetText("http://example.com");
    EXPECT_TRUE(plain.Links().empty());  // detection is off unless asked for
}

TEST_F(WindowLibraryTest, TimersTickOnTheWindowThreadUntilKilled)
{
    auto* probe = static_cast<TimerProbe*>(manager->FindControl("probe"));
    // Timer id 7 on the probe, every 5 ms.
    ASSERT_TRUE(manager->SetTimer(probe, 7, 5));
    ASSERT_TRUE(gui::waitUntil([probe] { return probe->ticks.size() >= 3; }));
    for (const auto& [id, thread] : probe->ticks) {
        EXPECT_EQ(id, 7u);
        // Ticks arrive on the test's own thread, the one pumping the window's events.
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(manager->KillTimer(probe, 7));
    // A second kill fails because the timer no longer exists.
    EXPECT_FALSE(manager->KillTimer(probe, 7));
    const size_t ticks = probe->ticks.size();
    // A predicate that is never true makes this a 50 ms pump, during which no tick may arrive.
    gui::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(probe->ticks.size(), ticks);

    // A control that goes with a running timer takes the timer with it.
    manager->SetTimer(probe, 8, 1);
    // The probe is removed with a 1 ms timer still running; the wait that follows gives a
    // surviving timer time to fire on the removed control.
    static_cast<CContainerUI*>(manager->FindControl("root"))->Remove(probe);
    gui::waitUntil([] { return false; }, 30ms);
}

TEST_F(WindowLibraryTest, MessagesPostedFromOtherThreadsArriveInOrderUntilTheWindowCloses)
{
    const HWND hwnd = window->GetHWND();
    // The thread is joined before waiting, so all 200 messages are queued before delivery is
    // checked, and they must arrive in posting order.
    std::thread poster([hwnd] {
        for (WPARAM i = 0; i < 200; ++i)
            PostMessageA(hwnd, kTestMessage, i, 0);
    });
    poster.join();
    ASSERT_TRUE(gui::waitUntil([this] { return received.size() == 200; }));
    for (WPARAM i = 0; i < 200; ++i)
        EXPECT_EQ(received[i], i);

    // Messages queued behind the close are still delivered before the window goes; once it
    // has gone, posting fails.
    window->Close();
    // Posting after Close still succeeds, and the message arrives before the window is destroyed.
    EXPECT_EQ(PostMessageA(hwnd, kTestMessage, 500, 0), TRUE);
    ASSERT_TRUE(gui::waitUntil([this] { return destroyed; }));
    EXPECT_EQ(received.back(), 500u);
    // Once the window has gone, posting to its handle fails.
    EXPECT_EQ(PostMessageA(hwnd, kTestMessage, 501, 0), FALSE);
}

TEST(ImageScale, DenseScreensTakeTheDoubleSizeFileBesideTheImage)
{
    const TempDir skin;
    const QString plain = QString::fromStdString(skin.write("icon.png", "1x"));
    const QString sharper = QString::fromStdString(skin.write("icon@2x.png", "2x"));
    const QString alone = QString::fromStdString(skin.write("bar.gif", "1x"));
    struct Case {
        QString file;
        qreal ratio;
        QString expected;
    };
    // Ratios 1.25 and 2.0 choose the @2x file, 1.0 keeps the plain one, and bar.gif has no @2x
    // file beside it, so it stays as it is. The file contents are only markers.
    for (const Case& c : {Case{plain, 1.0, plain}, Case{plain, 1.25, sharper}, Case{plain, 2.0, sharper},
                          Case{alone, 2.0, alone}})
        EXPECT_EQ(CPaintManagerUI::ImageForRatio(c.file, c.ratio), c.expected) << c.file.toStdString() << " " << c.ratio;
}

// Without a runtime directory from the session the process makes a private one and removes it
// at the end; one from the session is left alone.
TEST(RuntimeDirectory, APrivateOneOnlyWhenTheSessionHasNone)
{
    const char* session = std::getenv("XDG_RUNTIME_DIR");
    // An unset variable is saved as empty and is therefore not restored at the end; an empty one
    // likewise ends unset.
    const std::string saved = session != nullptr ? session : "";

    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    RuntimeDirectory fromSession;
    EXPECT_EQ(fromSession.ensure(), "/run/user/4242");
    // Removing on a directory from the session leaves both the directory and the variable alone.
    fromSession.removeOwn();
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/4242");

    ::unsetenv("XDG_RUNTIME_DIR");
    RuntimeDirectory runtime;
    const std::string made = runtime.ensure();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), made);
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The private directory is made readable only by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    runtime.removeOwn();
    EXPECT_FALSE(std::filesystem::exists(made));
    // Removing the private directory also unsets the variable it had set.
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);

    if (!saved.empty())
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace

namespace {

TEST(MessageBox, ShowsItsTextModallyUntilOkIsPressed)
{
    gui::ensureApplication();
    QString shownText;
    QString shownTitle;
    // MessageBoxA blocks in a modal loop, and this zero-delay timer fires inside that loop, finds
    // the box as the active modal widget and presses OK; the assertion in it returns only from the
    // lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    // Pressing OK makes the call return IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "找不到配置文件pg.conf\n/etc/postgauge/pg.conf", "Postgauge", MB_OK | MB_ICONERROR),
              int(IDOK));
    EXPECT_EQ(shownText.toStdString(), "找不到配置文件pg.conf\n/etc/postgauge/pg.conf");
    EXPECT_EQ(shownTitle.toStdString(), "Postgauge");
}

}  // namespace
