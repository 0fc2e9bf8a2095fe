// The main window driven through its real controls on the offscreen platform, with
// scripted checkers on the real worker.
#include "tests/gui/GuiHarness.h"
#include "tests/gui/UrlRecorder.h"
#include "tests/gui/ScriptedStages.h"
#include "tests/support/TempDir.h"

#include "app/WindowMessages.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "platform/util/Version.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Registered during static initialisation, so gtest owns the environment and calls it around the
// whole test run rather than around each test.
const ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new gui::QtTeardown);

// The prompt text the tests expect when the address fails validation; the address check runs
// before the password check, so a valid address with an empty password shows kNoPassword instead.
const char* const kInvalidAddress = "您输入的邮箱帐号有误，请重新输入！";
const char* const kNoPassword = "请输入邮箱密码！";

// Each test gets a freshly opened main dialog driven by a ScriptedStages worker; `destroyed` is
// set by the harness when the window goes away, which lets TearDown confirm the close.
class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before the dialog opens; tests that need other settings load their own
        // afterwards, because the summary reads the configuration only when it is built at the end
        // of a run.
        Config::instance()->load("[MAILCHECK]\nimapUse=1\n");
        dialog = gui::openMainDialog(stages, destroyed);
        ASSERT_NE(dialog, nullptr);
    }

    void TearDown() override
    {
        // Held tasks are released first so no stage is left blocked when the window closes.
        stages.releaseAll();
        EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
    }

    CControlUI* control(const char* name) { return dialog->GetPaintManager()->FindControl(name); }
    // Yields false for a control that does not exist, so it can test for rows or buttons that are
    // created only later in a run.
    bool visible(const char* name) { return control(name) != nullptr && control(name)->IsVisible(); }
    std::string text(const char* name) { return control(name)->GetText().str(); }
    std::string bkImage(const char* name) { return control(name)->GetBkImage(); }
    // The message list whose items are one holder per stage section, followed by a trailing
    // spacer.
    CListUI* list() { return static_cast<CListUI*>(control("MsgContentList")); }

    void click(const char* name)
    {
        auto* button = static_cast<CButtonUI*>(control(name));
        ASSERT_NE(button, nullptr) << name;
        button->Activate();
        // Lets queued window messages and events run, so assertions see the state the click
        // produced.
        gui::settle();
    }

    // Fills both login fields and presses the start button, exactly as a user would; validation
    // then either shows a prompt or starts stage 1.
    void login(const std::string& address, const std::string& password)
    {
        control("editMailBoxUserID")->SetText(address.c_str());
        control("editMailBoxPassword")->SetText(password.c_str());
        click("btnStartCheck");
    }

    // Waits until `stage`'s task sits at a hold, then handles what it sent before.
    bool waitHolding(int stage)
    {
        const bool held = gui::waitUntil([this, stage] { return stages.stage(stage).holding.load() > 0; });
        gui::settle();
        return held;
    }

    bool waitStage(int stage)
    {
        // Polls the dialog's current stage number; 0 is the login page, 1 to 4 are the check
        // stages and 5 is the summary.
        return gui::waitUntil([this, stage] { return dialog->stage() == stage; });
    }

    CVerticalLayoutUI* section(const std::string& prefix)
    {
        // Each section's rows live in a layout named "<prefix>VerticalLayout", looked up inside
        // the list only.
        return static_cast<CVerticalLayoutUI*>(
            dialog->GetPaintManager()->FindSubControlByName(list(), (prefix + "VerticalLayout").c_str()));
    }

    // The colour of a stage's state word.
    DWORD wordColour(const char* name) { return static_cast<CLabelUI*>(control(name))->GetTextColor(); }

    static CRichEditUI* rowText(CControlUI* row)
    {
        // A message row keeps its rich text at child index 3 and its bullet icon at index 1.
        return static_cast<CRichEditUI*>(static_cast<CContainerUI*>(row)->GetItemAt(3));
    }

    std::vector<std::string> sectionTexts(const std::string& prefix)
    {
        // Delegates to the harness, which returns the row texts of one section in display order.
        return gui::sectionTexts(dialog->GetPaintManager(), prefix);
    }

    // Every message row of the list, in order.
    std::vector<CContainerUI*> allRows()
    {
        std::vector<CContainerUI*> rows;
        // Each list item is a holder whose first child is a section layout; the rows are flattened
        // in list order so shading can be checked across sections.
        for (int i = 0; i < list()->GetCount(); ++i) {
            auto* holder = static_cast<CContainerUI*>(list()->GetItemAt(i));
            // The trailing spacer has no children and is skipped.
            if (holder->GetCount() == 0)
                continue;
            auto* layout = static_cast<CContainerUI*>(holder->GetItemAt(0));
            for (int r = 0; r < layout->GetCount(); ++r)
                rows.push_back(static_cast<CContainerUI*>(layout->GetItemAt(r)));
        }
        return rows;
    }

    // After every change to the list, the last item must stay the empty 20-high spacer, so new
    // sections are always inserted before it.
    void expectSpacerLast()
    {
        ASSERT_GT(list()->GetCount(), 0);
        auto* spacer = static_cast<CContainerUI*>(list()->GetItemAt(list()->GetCount() - 1));
        EXPECT_EQ(spacer->GetFixedHeight(), 20);
        EXPECT_EQ(spacer->GetCount(), 0);
    }

    ScriptedStages stages;
    // Set by the harness once the window is destroyed; read by closeMainDialog.
    bool destroyed = false;
    gui::ObservedDialog* dialog = nullptr;
};

TEST_F(MainDialogTest, WindowIsBuiltAsTheProgramAsksAndStartsOnTheLoginPage)
{
    QWidget* window = dialog->GetWidget();
    EXPECT_EQ(window->windowTitle().toStdString(), "Postgauge");
    EXPECT_EQ(window->objectName().toStdString(), "CMainPostgaugeDialog");
    EXPECT_EQ(window->size(), QSize(556, 843));
    EXPECT_TRUE(visible("LoginContentLayout"));
    EXPECT_FALSE(visible("MainContentLayout"));
    EXPECT_TRUE(visible("LoginPngControl"));
    EXPECT_FALSE(visible("LoginGifStatic"));
    // Tag 0 means the list holds no message rows yet.
    EXPECT_EQ(list()->GetTag(), 0u);
    EXPECT_TRUE(list()->GetList()->IsAutoScrollBottom());
    EXPECT_TRUE(static_cast<CEditUI*>(control("editMailBoxPassword"))->IsPasswordMode());
    EXPECT_EQ(control("CaptionTitle")->GetWidget()->toolTip().toStdString(),
              std::string("Postgauge ") + kPostgaugeVersion);
    dialog->SetIcon(108);  // skin/icons/108.png, beside the skin's xml folder
    EXPECT_FALSE(window->windowIcon().availableSizes().isEmpty());

    // Owned here so the created control is freed when the test ends; an unknown class name such as
    // "Menu" yields null.
    std::unique_ptr<CControlUI> animated(dialog->CreateControl("staticui"));
    EXPECT_NE(animated, nullptr);
    EXPECT_EQ(dialog->CreateControl("Menu"), nullptr);
}

TEST_F(MainDialogTest, AddressesAreCheckedBeforeAnythingStarts)
{
    // 64 minus the 12 bytes of "@example.com" gives 52 'a's, so the first long address is exactly
    // 64 bytes and accepted, and one more 'a' makes 65 and is refused.
    const std::string longLocal(64 - std::string("@example.com").size(), 'a');
    struct Case {
        std::string address;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"user@example.com", true},
        {"zhang.wei-01_x@mail-host.example.cn", true},
        {"a@b.c@d", true},  // a second "@" in the top level is not examined
        {longLocal + "@example.com", true},
        {longLocal + "a@example.com", false},  // 65 bytes
        {"a", false},
        {"a..b@example.com", false},
        {"a.-b@example.com", false},
        {"a._b@example.com", false},
        {"a--b@example.com", false},
        {"user@xn--fsqu00a.com", true},  // the ASCII form of an internationalised domain
        {"user@mail.XN--fsqu00a.xn--fiqs8s", true},
        {"xn--a@example.com", false},    // only a domain label
        {"user@axn--b.com", false},
        {"user@xn---b.com", false},
        {"a-.b@example.com", false},
        {"a-_b@example.com", false},
        {"a__b@example.com", false},
        {"a_.b@example.com", false},
        {"user@mail_-host.com", false},
        {"userexample.com", false},
        {"@example.com", false},
        {"first.last@example", false},
        {"user@.com", false},
        {"user@-example.com", false},
        {"user@.example.com", false},
        {"user@_example.com", false},
        {"us er@example.com", false},
        {"user@exa mple.com", false},
        {"用户@example.com", false},
        {"user@例子.com", false},
        {"user@example.", false},
    };
    // Every case uses an empty password: a valid address reaches the password prompt, an invalid
    // one stops at the address prompt, and neither starts a stage.
    for (const Case& c : cases) {
        login(c.address, "");
        EXPECT_EQ(text("PromptLabel"), c.valid ? kNoPassword : kInvalidAddress) << c.address;
        EXPECT_EQ(dialog->stage(), 0) << c.address;
    }

    // Empty fields each get their own prompt, and a bad address with a password still stops at
    // validation.
    login("", "secret");
    EXPECT_EQ(text("PromptLabel"), "请输入邮箱帐号！");
    login("", "");
    EXPECT_EQ(text("PromptLabel"), "请输入邮箱帐号和密码！");
    login("bad..address@example.com", "secret");
    EXPECT_EQ(text("PromptLabel"), kInvalidAddress);
    EXPECT_TRUE(visible("LoginContentLayout"));
    // No stage task was ever created, and no run was recorded.
    EXPECT_EQ(stages.stage(1).starts.load(), 0);
    EXPECT_TRUE(stages.runsBegun.empty());  // no run, so no header in the log
}

TEST_F(MainDialogTest, EnterInThePasswordFieldStartsTheCheck)
{
    // A single hold keeps stage 1 running, so the dialog stays on the check page.
    stages.stage(1).setScript({hold()});
    control("editMailBoxUserID")->SetText("user@example.com");
    QLineEdit* password = static_cast<CEditUI*>(control("editMailBoxPassword"))->LineEdit();
    password->setFocus();
    // The committed input method text is entered before the typed keys, so the field must end up
    // as the composed text followed by "secret".
    QInputMethodEvent composed;  // what an input method delivers for Chinese text
    composed.setCommitString(QString::fromUtf8("密码"));
    QCoreApplication::sendEvent(password, &composed);
    QTest::keyClicks(password, "secret");
    EXPECT_EQ(control("editMailBoxPassword")->GetText().str(), "密码secret");
    // Return in the password field starts the check just as the start button does.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitHolding(1));
    EXPECT_EQ(dialog->stage(), 1);
    // Starting a run clears any earlier login prompt.
    EXPECT_EQ(text("PromptLabel"), "");
    EXPECT_FALSE(visible("LoginContentLayout"));
    EXPECT_TRUE(visible("MainContentLayout"));
    EXPECT_EQ(sectionTexts("NetworkCheck"), std::vector<std::string>{"开始网络检测，请稍候..."});
    EXPECT_EQ(stages.stage(1).starts.load(), 1);
}

TEST_F(MainDialogTest, EventsFillTheSectionOfTheirStage)
{
    // Stage 1 sends a progress event (code 4) and then a passing one (code 0); stage 2 sends a
    // two-line event, holds, sends another code, and holds again so the test can observe each
    // step.
    stages.stage(1).setScript({event(4, "连接HTTP服务器成功。"), event(0, "网络连接正常。")});
    stages.stage(2).setScript({event(4, "第一行\r\n第二行"), hold(), event(1, "MX记录有误。"), hold()});
    login("user@example.com", "secret");
    ASSERT_TRUE(waitHolding(2));
    // The DNS stage receives the address the user typed.
    EXPECT_EQ(stages.dnsAddress, "user@example.com");

    // The network section: its start text, a progress line and the passed line.
    EXPECT_EQ(sectionTexts("NetworkCheck"),
              (std::vector<std::string>{"开始网络检测，请稍候...", "连接HTTP服务器成功。", "网络连接正常。"}));
    // The two lines of one event are two rows of the DNS section, after its start text.
    CVerticalLayoutUI* dns = section("DNSCheck");
    ASSERT_NE(dns, nullptr);
    EXPECT_EQ(sectionTexts("DNSCheck"), (std::vector<std::string>{"开始DNS检测，请稍候...", "第一行", "第二行"}));
    // The section tag counts its rows: start text plus two lines gives 3, and each row adds 30 to
    // the holder's height, so 3 rows give 90 and 4 rows give 120.
    EXPECT_EQ(dns->GetTag(), 3u);
    EXPECT_EQ(dns->GetParent()->GetFixedHeight(), 90);
    // The list tag counts rows across all sections: 3 network rows plus 3 DNS rows gives 6.
    EXPECT_EQ(list()->GetTag(), 6u);
    EXPECT_EQ(control("DNSCheckLabel1")->GetText().str(), "第一行");

    // Letting stage 2 past its first hold delivers the next event.
    stages.stage(2).release();
    ASSERT_TRUE(gui::waitUntil([&] { return dns->GetTag() == 4u; }));
    gui::settle();
    EXPECT_EQ(dns->GetParent()->GetFixedHeight(), 120);
    EXPECT_EQ(control("DNSCheckLabel3")->GetText().str(), "MX记录有误。");

    // Only the first batch of a section carries the bullet.
    for (int row = 0; row < dns->GetCount(); ++row) {
        auto* icon = static_cast<CContainerUI*>(dns->GetItemAt(row))->GetItemAt(1);
        EXPECT_EQ(std::string(icon->GetBkImage()), row == 0 ? "file='..\\images\\msg.png'" : "") << row;
    }
    // Shading alternates over the whole list, across sections.
    const std::vector<CContainerUI*> rows = allRows();
    // Three network rows and four DNS rows make 7; odd indexes get the shaded background, even
    // ones none.
    ASSERT_EQ(rows.size(), 7u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->GetBkColor(), i % 2 == 1 ? 0xFFF2F7FBu : 0u) << i;
    // Colours follow the code of the event that brought the line.
    struct Colour {
        size_t row;
        DWORD colour;
        int font;
    };
    // Rows from code 0 and the event from stage 2's second code get a colour and font 3; start
    // texts and code 4 progress rows keep the default colour and font -1.
    for (const Colour& c : {Colour{0, 0, -1}, Colour{1, 0, -1}, Colour{2, 0xFF528212, 3}, Colour{3, 0, -1},
                            Colour{4, 0, -1}, Colour{6, 0xFFAD6200, 3}}) {
        EXPECT_EQ(rowText(rows[c.row])->GetTextColor(), c.colour) << c.row;
        EXPECT_EQ(rowText(rows[c.row])->GetFont(), c.font) << c.row;
    }
    CRichEditUI* first = rowText(rows[0]);
    EXPECT_TRUE(first->IsReadOnly());
    EXPECT_TRUE(first->IsContextMenuUsed());
    EXPECT_TRUE(first->GetAutoURLDetect());
    EXPECT_EQ(first->GetEventMask(), ENM_LINK);
    EXPECT_EQ(first->GetName().str(), "NetworkCheckLabel0");
    // The rows are read-only rich text with link detection and a link event mask, named
    // "<prefix>Label<index>" starting from 0.
    expectSpacerLast();
    // The DNS section sits right after the network section, at list index 1.
    EXPECT_EQ(list()->GetItemIndex(dns->GetParent()), 1);
}

TEST_F(MainDialogTest, StageRowsShowProgressPassAndTheInProgressButtons)
{
    // Stage 1 passes at once while stage 2 holds, so the network stage shows as complete and the
    // DNS stage as running.
    stages.stage(1).setScript({event(0, "网络连接正常。")});
    stages.stage(2).setScript({event(4, "查询中"), hold()});
    login("user@example.com", "secret");
    ASSERT_TRUE(waitHolding(2));

    EXPECT_EQ(bkImage("NetworkCheckLayout"), "file='..\\Components\\NetworkCheck0.png'");
    EXPECT_EQ(bkImage("NetworkCheckLabel"), "file='..\\images\\complete.png'");
    EXPECT_EQ(text("NetworkCheckLabel2"), "检测完成");
    EXPECT_EQ(wordColour("NetworkCheckLabel2"), 0xFF528212u);
    EXPECT_EQ(wordColour("DNSCheckLabel2"), 0xFF1F6FEBu);

    // A running stage swaps its state icon for the animated spinner and shows the in-progress
    // buttons, while the finished-run group stays hidden.
    EXPECT_EQ(bkImage("DNSCheckLayout"), "file='..\\Components\\DNSCheck2.png'");
    EXPECT_FALSE(visible("DNSCheckLabel"));
    EXPECT_TRUE(visible("DNSCheckStatic"));
    EXPECT_EQ(bkImage("DNSCheckStatic"), "..\\images\\circumrotate.gif");
    EXPECT_EQ(text("DNSCheckLabel2"), "正在检测");
    EXPECT_EQ(bkImage("ChecklineLayout"), "file='..\\images\\CheckLine.png'");
    EXPECT_EQ(text("CheckLineLabel"), "DNS检测");
    EXPECT_TRUE(visible("HlyBtnInprocessGroup"));
    EXPECT_TRUE(visible("HlyBtnCheckCancel"));
    EXPECT_FALSE(visible("HlyBtnCheckResume"));
    EXPECT_FALSE(visible("HlyBtnGroup"));
    EXPECT_TRUE(visible("LoginGifStatic"));
    EXPECT_FALSE(visible("LoginPngControl"));
}

TEST_F(MainDialogTest, PauseAndResumeDuringTheDnsStage)
{
    stages.stage(1).setScript({event(0, "网络连接正常。")});
    stages.stage(2).setScript({event(4, "查询中"), hold()});
    login("user@example.com", "secret");
    ASSERT_TRUE(waitHolding(2));

    // The pause button stops the running stage exactly once and puts its row back to its idle
    // image, with a paused word rather than the waiting word.
    click("BtnCheckCancel");
    EXPECT_EQ(stages.stage(2).stops.load(), 1);
    EXPECT_TRUE(stages.stage(2).isStopped());
    EXPECT_EQ(bkImage("DNSCheckLayout"), "file='..\\Components\\DNSCheck.png'");
    EXPECT_TRUE(visible("DNSCheckLabel"));
    EXPECT_EQ(bkImage("DNSCheckLabel"), "");
    EXPECT_EQ(text("DNSCheckLabel2"), "已暂停");  // not "waiting", as for a stage that has not run
    EXPECT_EQ(wordColour("DNSCheckLabel2"), 0xFFAD6200u);
    EXPECT_EQ(bkImage("ChecklineLayout"), "file='..\\images\\waitline.png'");
    EXPECT_TRUE(visible("HlyBtnCheckResume"));
    EXPECT_FALSE(visible("HlyBtnCheckCancel"));
    EXPECT_TRUE(visible("LoginPngControl"));
    // The pause is also logged as the last row of the section, in the paused colour.
    EXPECT_EQ(sectionTexts("DNSCheck").back(), "DNS检测已暂停");
    EXPECT_EQ(rowText(allRows().back())->GetTextColor(), 0xFFAD6200u);
    // The cancelled task leaves its hold.
    ASSERT_TRUE(gui::waitUntil([&] { return stages.stage(2).holding.load() == 0; }));

    // Resuming starts a new task for the same stage, and its script replays from the beginning,
    // which is why "查询中" appears twice in the section.
    click("BtnCheckResume");
    EXPECT_EQ(text("DNSCheckLabel2"), "正在检测");
    EXPECT_TRUE(visible("DNSCheckStatic"));
    EXPECT_TRUE(visible("HlyBtnCheckCancel"));
    EXPECT_FALSE(visible("HlyBtnCheckResume"));
    EXPECT_EQ(stages.stage(2).starts.load(), 2);  // a fresh task for the same stage
    ASSERT_TRUE(waitHolding(2));
    EXPECT_EQ(sectionTexts("DNSCheck"), (std::vector<std::string>{"开始DNS检测，请稍候...", "查询中", "DNS检测已暂停",
                                                                  "正在恢复DNS检测...", "查询中"}));
    EXPECT_EQ(dialog->stage(), 2);
}

TEST_F(MainDialogTest, AFailureOrARefusedLoginEndsTheRun)
{
    // The same stage 4 outcome is checked for both codes; each pass ends by pressing check again
    // so the next login starts from the login page.
    for (const int code : {CHECK_EVENT_FAILED, CHECK_EVENT_LOGIN_FAILED}) {
        SCOPED_TRACE(code);
        // Stages 1 to 3 pass, so the run reaches stage 4, where the scripted code ends it.
        stages.allPass();
        stages.stage(4).setScript({event(code, "POP3登录失败。")});
        login("user@example.com", "secret");
        ASSERT_TRUE(gui::waitUntil([&] { return visible("HlyBtnGroup"); }));
        gui::settle();
        EXPECT_EQ(dialog->stage(), 4);
        EXPECT_EQ(bkImage("MailCheckLayout"), "file='..\\Components\\MailCheck1.png'");
        EXPECT_EQ(bkImage("MailCheckLabel"), "file='..\\images\\exclamation.png'");
        EXPECT_EQ(text("MailCheckLabel2"), "检测失败");
        EXPECT_EQ(wordColour("MailCheckLabel2"), 0xFFAD6200u);
        EXPECT_EQ(bkImage("ChecklineLayout"), "file='..\\images\\ErrorLine.png'");
        EXPECT_FALSE(visible("HlyBtnInprocessGroup"));
        EXPECT_TRUE(visible("HlyBtnAgainCheck"));
        EXPECT_TRUE(visible("LoginPngControl"));
        // The summary stage never runs, so its row stays waiting.
        EXPECT_EQ(text("AllCheckLabel2"), "等待检测");
        // Stage 4 received the credentials the user typed.
        EXPECT_EQ(stages.mailAddress, "user@example.com");
        EXPECT_EQ(stages.password, "secret");
        click("BtnCheckAgain");
    }
}

TEST_F(MainDialogTest, CheckAgainReturnsToTheLoginPageWithTheInputsKept)
{
    // A progress event followed by code 1 ends the run in stage 1.
    stages.stage(1).setScript({event(4, "连接中"), event(1, "网络不通。")});
    login("user@example.com", "secret");
    ASSERT_TRUE(gui::waitUntil([&] { return visible("HlyBtnGroup"); }));

    // Check again goes back to the login page with both inputs kept and every stage row reset to
    // its plain image and waiting word.
    click("BtnCheckAgain");
    EXPECT_EQ(dialog->stage(), 0);
    EXPECT_TRUE(visible("LoginContentLayout"));
    EXPECT_FALSE(visible("MainContentLayout"));
    EXPECT_EQ(text("editMailBoxUserID"), "user@example.com");
    EXPECT_EQ(text("editMailBoxPassword"), "secret");
    for (const char* prefix : {"NetworkCheck", "DNSCheck", "ServerCheck", "MailCheck", "AllCheck"}) {
        const std::string p(prefix);
        EXPECT_EQ(bkImage((p + "Layout").c_str()), "file='..\\Components\\" + p + ".png'");
        EXPECT_EQ(text((p + "Label2").c_str()), "等待检测");
    }
    // The list is hidden and holds only the spacer, with its row count tag reset to 0.
    EXPECT_FALSE(list()->IsVisible());
    EXPECT_EQ(list()->GetCount(), 1);
    EXPECT_EQ(list()->GetTag(), 0u);
    expectSpacerLast();

    // Pausing on the login page only keeps the login page.
    click("BtnCheckCancel");
    EXPECT_TRUE(visible("LoginContentLayout"));
    // With no run going, the pause button has nothing to stop.
    EXPECT_EQ(stages.stage(1).stops.load(), 0);

    // A new run starts its sections before the spacer, shading from the first row again.
    stages.stage(1).setScript({hold()});
    // The fields still hold the earlier inputs, so pressing start alone begins a second run.
    click("btnStartCheck");
    ASSERT_TRUE(waitHolding(1));
    // The new network section goes in at index 0, ahead of the spacer, and row shading and row
    // names restart from the first row.
    EXPECT_EQ(list()->GetCount(), 2);
    EXPECT_EQ(list()->GetItemIndex(section("NetworkCheck")->GetParent()), 0);
    expectSpacerLast();
    EXPECT_EQ(allRows().front()->GetBkColor(), 0u);
    EXPECT_EQ(rowText(allRows().front())->GetName().str(), "NetworkCheckLabel0");
    // One entry per run, each with the address used.
    EXPECT_EQ(stages.runsBegun, (std::vector<std::string>{"user@example.com", "user@example.com"}));
}

struct SummaryCase {
    const char* name;
    const char* config;
    std::vector<std::string> lines;
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class SummaryTest : public MainDialogTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, AFullPassEndsWithTheClientSetupSummary)
{
    // Replaces the configuration loaded in SetUp; it takes effect because the summary reads it
    // only when stage 5 builds it.
    Config::instance()->load(GetParam().config);
    stages.allPass();
    login("user@example.com", "secret");
    // Stage 5 is entered after all four stages pass.
    ASSERT_TRUE(waitStage(5));
    gui::settle();

    EXPECT_EQ(sectionTexts("AllCheck"), GetParam().lines);
    // Each summary row is shown in the passed colour.
    for (CContainerUI* row : allRows()) {
        if (row->GetParent() == section("AllCheck")) {
            EXPECT_EQ(rowText(row)->GetTextColor(), 0xFF528212u);
        }
    }
    EXPECT_EQ(bkImage("AllCheckLayout"), "file='..\\Components\\AllCheck0.png'");
    EXPECT_EQ(text("AllCheckLabel2"), "检测完成");
    EXPECT_EQ(text("CheckLineLabel"), "检测完成");
    EXPECT_EQ(bkImage("ChecklineLayout"), "file='..\\images\\CompleteLine.png'");
    // After a pass too the user may check again or keep the log.
    EXPECT_TRUE(visible("HlyBtnGroup"));
    EXPECT_TRUE(visible("HlyBtnAgainCheck"));
    EXPECT_TRUE(visible("HlyBtnImportLog"));
    EXPECT_TRUE(visible("BtnQuit"));
    EXPECT_TRUE(visible("LoginPngControl"));
    // Every stage ran exactly once, with no retries.
    for (int stage = 1; stage <= 4; ++stage)
        EXPECT_EQ(stages.stage(stage).starts.load(), 1) << stage;
    expectSpacerLast();
}

const std::vector<std::string> kServerLines = {"POP服务器地址：pop.example.com", "POP服务器端口：110",
                                               "SMTP服务器地址：smtp.example.com", "SMTP服务器端口：25"};
const std::vector<std::string> kImapLines = {"IMAP服务器地址：imap.example.com", "IMAP服务器端口：143"};

// Concatenates the parts in order into one expected list of summary lines.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// With imapUse=1 and no help address the summary links to the webmail help page; with imapUse=0
// the link line and IMAP lines are left out; with only a help address set, that address is shown
// instead of the webmail link and the IMAP lines still appear.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SummaryTest,
    ::testing::Values(
        SummaryCase{"WebmailHelp", "[MAILCHECK]\nimapUse=1\n",
                    joined({{"您的邮箱已检测完成，没有发现任何异常！", "如需配置客户端请点击：",
                             "http://webmail.example.com/page/help/mailConfig/config/index.html", "配置客户参数提示"},
                            kServerLines,
                            kImapLines})},
        SummaryCase{"WithoutImap", "[MAILCHECK]\nimapUse=0\nconfigHelpUrl=https://help.example.net/mail\n",
                    joined({{"您的邮箱已检测完成，没有发现任何异常！", "配置客户参数提示"}, kServerLines})},
        SummaryCase{"ConfiguredHelp", "[MAILCHECK]\nconfigHelpUrl=https://help.example.net/mail\n",
                    joined({{"您的邮箱已检测完成，没有发现任何异常！", "https://help.example.net/mail",
                             "配置客户参数提示"},
                            kServerLines,
                            kImapLines})}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) { return std::string(param.param.name); });

// Receives the addresses the window opens.
TEST_F(MainDialogTest, ClickingALinkInTheSummaryOpensIt)
{
    // The query string checks that the whole address, not only its scheme and host, reaches the
    // opener.
    Config::instance()->load("[MAILCHECK]\nconfigHelpUrl=https://help.example.net/mail?x=1\n");
    UrlRecorder recorder;
    // Routes https links to the recorder instead of a browser; it is unregistered again before the
    // local recorder goes out of scope.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    stages.allPass();
    login("user@example.com", "secret");
    ASSERT_TRUE(waitStage(5));
    gui::settle();

    CRichEditUI* link = nullptr;
    for (CContainerUI* row : allRows())
        if (rowText(row)->GetText().str() == "https://help.example.net/mail?x=1")
            link = rowText(row);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->Links().size(), 1u);
    auto* view = static_cast<RichTextView*>(link->GetWidget());
    // Character 5 lies inside the link text, so both the hover and the click land on the link.
    const QPointF onLink = view->characterRect(5).center();
    QMouseEvent hover(QEvent::MouseMove, onLink, view->mapToGlobal(onLink), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(view, &hover);
    // Hovering a link must switch to the pointing hand cursor.
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->characterRect(5).center());
    gui::settle();
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"https://help.example.net/mail?x=1"});
    // The click opens the link and also selects its whole text.
    EXPECT_EQ(link->GetSelText().str(), "https://help.example.net/mail?x=1");
}

TEST_F(MainDialogTest, TheCopyMenuCopiesTheSelectionOfTheRowItWasOpenedOn)
{
    stages.stage(1).setScript({event(4, "连接HTTP服务器失败。"), hold()});
    login("user@example.com", "secret");
    ASSERT_TRUE(waitHolding(1));
    auto* row = static_cast<CRichEditUI*>(control("NetworkCheckLabel1"));
    ASSERT_NE(row, nullptr);
    // Selects the first four characters, which the copy must put on the clipboard.
    row->SetSel(0, 4);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(row->GetWidget(), &rightClick);

    // The clipboard is cleared so a copy that does nothing leaves it empty.
    QApplication::clipboard()->clear();
    // An unknown item name and a message with no name must both leave the clipboard alone.
    ASSERT_TRUE(dialog->PostMessage(WM_MENU_CLICK, reinterpret_cast<WPARAM>(new CDuiString("Other")), 0));
    ASSERT_TRUE(dialog->PostMessage(WM_MENU_CLICK, 0, 100));
    gui::settle();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
    // The item name is matched without regard to case, as both "docopy" and "DoCopy" are used.
    ASSERT_TRUE(dialog->PostMessage(WM_MENU_CLICK, reinterpret_cast<WPARAM>(new CDuiString("docopy")), 0));
    gui::settle();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "连接HT");

    // After check again the row is gone: a late copy does nothing.
    stages.stage(1).release();
    click("BtnCheckCancel");
    click("BtnCheckAgain");
    QApplication::clipboard()->clear();
    ASSERT_TRUE(dialog->PostMessage(WM_MENU_CLICK, reinterpret_cast<WPARAM>(new CDuiString("DoCopy")), 0));
    gui::settle();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
}

// Answers the next modal file dialog: accepts it with `path`, or cancels it when empty.
void answerFileDialog(const QString& path, std::string& title, std::string& proposed)
{
    // The dialog runs its own modal loop inside the click, so a timer firing every 10 ms is what
    // finds and answers it from within that loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, path, &title, &proposed] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = fileDialog != nullptr ? fileDialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        // The dialog counts as ready only once its name field shows the proposed name.
        if (name == nullptr || name->text().isEmpty())
            return;  // not shown yet
        poll->stop();
        poll->deleteLater();
        // Title and proposed name are written through references, so the caller's strings must
        // outlive the dialog; they do, as the click returns only after it closes.
        title = fileDialog->windowTitle().toStdString();
        proposed = name->text().toStdString();
        if (!path.isEmpty())
            name->setText(path);  // typed, as a user does
        if (path.isEmpty())
            fileDialog->reject();
        else
            static_cast<QDialog*>(fileDialog)->accept();  // public as a QDialog
    });
    poll->start(10);
}

TEST_F(MainDialogTest, TheLogIsExportedUnderTheChosenName)
{
    stages.stage(1).setScript({event(1, "网络不通。")});
    login("user@example.com", "secret");
    ASSERT_TRUE(gui::waitUntil([&] { return visible("HlyBtnGroup"); }));
    PG_LOG_TEXT(LM_ERROR, "MainDialogTest, [a line to export]");
    TempDir target;

    std::string title;
    std::string proposed;
    // The first export is cancelled, only to read the dialog's title and proposed name.
    answerFileDialog("", title, proposed);
    click("BtnImportLog");
    EXPECT_EQ(title, "导出为");
    EXPECT_EQ(proposed, "postgaugelog.txt");

    const std::string file = target.path() + "/exported";
    answerFileDialog(QString::fromStdString(file), title, proposed);
    click("BtnImportLog");
    // The name was typed without an extension and the export adds ".txt"; the file's content must
    // equal the current log file, including the marker line written above.
    const std::string exported = readFile(file + ".txt");
    EXPECT_NE(exported.find("[a line to export]"), std::string::npos);
    EXPECT_EQ(exported, readFile(IM_LogManager::instance()->logFile()));
}

TEST(MainDialogShutdown, ClosingWhileAStageRunsStopsTheWorkerFirst)
{
    // Runs without the fixture so the close itself is the step under test, with an empty
    // configuration.
    Config::instance()->load("");
    ScriptedStages stages;
    stages.stage(1).setScript({event(4, "连接中"), hold(), event(4, "关闭之后"), event(0, "网络连接正常。")});
    bool destroyed = false;
    gui::ObservedDialog* dialog = gui::openMainDialog(stages, destroyed);
    ASSERT_NE(dialog, nullptr);
    gui::startCheck(dialog->GetPaintManager(), "user@example.com", "secret");
    ASSERT_TRUE(gui::waitUntil([&] { return stages.stage(1).holding.load() > 0; }));

    // The task goes on while the window closes; its later events find no window.
    std::thread releaser([&stages] {
        std::this_thread::sleep_for(200ms);
        stages.stage(1).release();
    });
    static_cast<CButtonUI*>(dialog->GetPaintManager()->FindControl("CloseWndBtn"))->Activate();
    EXPECT_TRUE(gui::waitUntil([&] { return destroyed; }));
    releaser.join();
    gui::settle();
    // Stage 2 never starts, and the stage's listener is cleared so later events have no window to
    // reach.
    EXPECT_EQ(stages.stage(2).starts.load(), 0);
    EXPECT_EQ(stages.stage(1).listener.load(), nullptr);
}

}  // namespace

