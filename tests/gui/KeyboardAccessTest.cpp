// The window on a real X server, used from the keyboard through real key events (xdotool sends
// them through XTest) and read over AT-SPI as a screen reader reads it. Each case runs in a
// desktop session of its own (tests/gui/desktop-session).
#include "tests/gui/GuiHarness.h"
#include "tests/gui/ScriptedStages.h"
#include "tests/support/TempDir.h"

#include "app/StageTable.h"
#include "platform/util/Config.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new gui::QtTeardown);

std::string sourceDir()
{
    const char* dir = std::getenv("POSTGAUGE_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// Real key presses ("Tab", "shift+Tab", "space", "Return", "Escape") to the focused window.
void pressKeys(const QStringList& keys)
{
    QStringList arguments{"key", "--delay", "30"};
    arguments << keys;
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0);
}

void typeText(const std::string& text)
{
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "10", QString::fromStdString(text)}), 0);
}

class KeyboardAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config::instance()->load("[MAILCHECK]\nimapUse=1\n");
        dialog = gui::openMainDialog(stages, destroyed);
        ASSERT_NE(dialog, nullptr);
        dialog->GetWidget()->activateWindow();
        ASSERT_TRUE(gui::waitUntil([this] { return dialog->GetWidget()->isActiveWindow(); }));
    }

    void TearDown() override
    {
        stages.releaseAll();
        EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
    }

    CControlUI* control(const char* name) { return dialog->GetPaintManager()->FindControl(name); }

    std::string focused()
    {
        const CControlUI* focus = dialog->GetPaintManager()->GetFocus();
        return focus != nullptr ? focus->GetName().str() : std::string();
    }

    // Presses `keys` and waits until the focus is on `name`.
    bool pressUntilFocused(const QStringList& keys, const std::string& name)
    {
        pressKeys(keys);
        return gui::waitUntil([&] { return focused() == name; }, std::chrono::milliseconds(3000));
    }

    // Tabs once around the window from the focused control and names the buttons and fields it
    // passes (other stops, such as the message list, are left out), ending where it began.
    std::vector<std::string> tabRound()
    {
        const std::string start = focused();
        std::vector<std::string> visited;
        for (int step = 0; step < 60; ++step) {
            const std::string before = focused();
            pressKeys({"Tab"});
            gui::waitUntil([&] { return focused() != before; }, std::chrono::milliseconds(2000));
            CControlUI* now = dialog->GetPaintManager()->GetFocus();
            if (now != nullptr && (now->GetInterface("Button") != nullptr || now->GetInterface("Edit") != nullptr))
                visited.push_back(now->GetName().str());
            if (focused() == start)
                break;
        }
        return visited;
    }

    std::string prompt() { return control("PromptLabel")->GetText().str(); }

    // With PG_SCREENSHOT_DIR set, saves the window as it looks now (for review: focus ring).
    void screenshot(const char* name)
    {
        const char* folder = std::getenv("PG_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0')
            return;
        gui::settle();
        dialog->GetWidget()->grab().save(QString::fromUtf8(folder) + '/' + name + ".png");
    }

    ScriptedStages stages;
    bool destroyed = false;
    gui::ObservedDialog* dialog = nullptr;
};

TEST_F(KeyboardAccessTest, TheWholeRunGoesFromTheKeyboard)
{
    stages.stage(1).setScript({event(4, "连接HTTP服务器成功。"), hold(), event(1, "网络连接失败。")});

    // Login page: the address field has the focus; Tab walks the fields, the start button and
    // the caption's buttons, and comes back.
    EXPECT_EQ(focused(), "editMailBoxUserID");
    EXPECT_EQ(tabRound(), (std::vector<std::string>{"editMailBoxPassword", "btnStartCheck", "MinimizeWndBtn",
                                                    "MaximizeWndBtn", "CloseWndBtn", "editMailBoxUserID"}));

    // Space on the start button with nothing typed: the prompt, with the focus in the first
    // field it names and both fields marked; typing an address (with blanks around it, which
    // the check trims) clears it.
    ASSERT_TRUE(pressUntilFocused({"Tab", "Tab"}, "btnStartCheck"));
    pressKeys({"space"});
    ASSERT_TRUE(gui::waitUntil([&] { return prompt() == "请输入邮箱帐号和密码！"; }));
    screenshot("focus-start");
    EXPECT_EQ(focused(), "editMailBoxUserID");
    EXPECT_TRUE(static_cast<CEditUI*>(control("editMailBoxUserID"))->IsInvalid());
    EXPECT_TRUE(static_cast<CEditUI*>(control("editMailBoxPassword"))->IsInvalid());
    typeText(" zhang.wei@example.com ");
    ASSERT_TRUE(gui::waitUntil([&] { return prompt().empty(); }));

    // Enter on the start button, still without a password: the password prompt, cleared by
    // typing one; then Enter starts the check and the focus goes to the pause button.
    ASSERT_TRUE(pressUntilFocused({"Tab", "Tab"}, "btnStartCheck"));
    pressKeys({"Return"});
    ASSERT_TRUE(gui::waitUntil([&] { return prompt() == "请输入邮箱密码！"; }));
    EXPECT_EQ(focused(), "editMailBoxPassword");
    EXPECT_EQ(control("editMailBoxUserID")->GetText().str(), "zhang.wei@example.com");
    EXPECT_FALSE(static_cast<CEditUI*>(control("editMailBoxUserID"))->IsInvalid());
    typeText("secret");
    ASSERT_TRUE(gui::waitUntil([&] { return prompt().empty(); }));
    ASSERT_TRUE(pressUntilFocused({"Tab"}, "btnStartCheck"));
    pressKeys({"Return"});
    ASSERT_TRUE(gui::waitUntil([&] { return stages.stage(1).holding.load() > 0; }));
    ASSERT_TRUE(gui::waitUntil([&] { return focused() == "BtnCheckCancel"; }));
    EXPECT_EQ(dialog->stage(), 1);

    // Space pauses and the focus follows to the resume button; Enter resumes.
    pressKeys({"space"});
    ASSERT_TRUE(gui::waitUntil([&] { return focused() == "BtnCheckResume"; }));
    screenshot("focus-resume");
    EXPECT_EQ(control("NetworkCheckLabel2")->GetText().str(), stageRowLook(StageRowState::Paused).state);
    EXPECT_EQ(stages.stage(1).stops.load(), 1);
    pressKeys({"Return"});
    ASSERT_TRUE(gui::waitUntil([&] { return focused() == "BtnCheckCancel"; }));
    EXPECT_EQ(control("NetworkCheckLabel2")->GetText().str(), stageRowLook(StageRowState::Checking).state);

    // Escape closes nothing on the window itself.
    pressKeys({"Escape"});
    gui::settle();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(focused(), "BtnCheckCancel");

    // The stage fails: the focus goes to "check again"; Tab goes on to export, quit and the
    // caption's buttons, and comes back.
    ASSERT_TRUE(gui::waitUntil([&] { return stages.stage(1).holding.load() > 0; }));
    stages.stage(1).release();
    ASSERT_TRUE(gui::waitUntil([&] { return focused() == "BtnCheckAgain"; }));
    screenshot("focus-again");
    EXPECT_EQ(tabRound(), (std::vector<std::string>{"BtnImportLog", "BtnQuit", "MinimizeWndBtn", "MaximizeWndBtn",
                                                    "CloseWndBtn", "BtnCheckAgain"}));

    // Space on "check again": the login page, the focus in the address field; there Tab to the
    // caption: Space on minimise minimises, Space on close (after maximise) closes the window.
    pressKeys({"space"});
    ASSERT_TRUE(gui::waitUntil([&] { return dialog->stage() == 0 && focused() == "editMailBoxUserID"; }));
    ASSERT_TRUE(pressUntilFocused({"Tab", "Tab", "Tab"}, "MinimizeWndBtn"));
    pressKeys({"space"});
    ASSERT_TRUE(gui::waitUntil([&] { return dialog->GetWidget()->isMinimized(); }));
    dialog->GetWidget()->showNormal();
    dialog->GetWidget()->activateWindow();
    ASSERT_TRUE(gui::waitUntil([&] { return dialog->GetWidget()->isActiveWindow(); }));
    ASSERT_TRUE(pressUntilFocused({"Tab", "Tab"}, "CloseWndBtn"));
    screenshot("focus-close");
    pressKeys({"space"});
    EXPECT_TRUE(gui::waitUntil([&] { return destroyed; }));
}

// The texts of the dialog's labels and buttons, without their "&" shortcut marks.
std::vector<std::string> dialogTexts(QWidget* dialog)
{
    std::vector<std::string> texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts.push_back(label->text().remove('&').toStdString());
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            texts.push_back(button->text().remove('&').toStdString());
    return texts;
}

struct ExportCase {
    const char* title;
    std::string (*target)(const std::string& folder);  // the path typed into the dialog
    std::string expectedLine;                            // with %s for the path
    bool saved;
};

void PrintTo(const ExportCase& c, std::ostream* out)
{
    *out << c.title;
}

class ExportTest : public KeyboardAccessTest, public ::testing::WithParamInterface<ExportCase> {};

// Export from the keyboard: the dialog speaks Chinese and opens in the documents folder; the
// message list then says where the log went, or why it did not.
TEST_P(ExportTest, TheDialogIsChineseAndTheResultIsOneLine)
{
    const ExportCase& c = GetParam();
    const TempDir home;
    const std::string documents = home.path() + "/Documents";
    std::filesystem::create_directories(documents);
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    const std::string target = c.target(documents);

    stages.stage(1).setScript({event(1, "网络连接失败。")});
    gui::startCheck(dialog->GetPaintManager(), "zhang.wei@example.com", "secret");
    ASSERT_TRUE(gui::waitUntil([&] { return control("HlyBtnGroup")->IsVisible(); }));
    control("BtnCheckAgain")->SetFocus();
    ASSERT_TRUE(pressUntilFocused({"Tab"}, "BtnImportLog"));

    std::vector<std::string> texts;
    QString folder;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (fileDialog == nullptr || !fileDialog->isVisible())
            return;
        answer.stop();
        texts = dialogTexts(fileDialog);
        folder = fileDialog->directory().absolutePath();
        fileDialog->activateWindow();
        gui::waitUntil([fileDialog] { return fileDialog->isActiveWindow(); }, std::chrono::milliseconds(2000));
        pressKeys({"ctrl+a"});
        typeText(target);
        pressKeys({"Return"});
    });
    answer.start();
    pressKeys({"Return"});  // opens the dialog; the timer answers it from inside its loop
    const std::string line = std::string(c.expectedLine).replace(c.expectedLine.find("%s"), 2, target);
    ASSERT_TRUE(gui::waitUntil([&] {
        const auto rows = gui::sectionTexts(dialog->GetPaintManager(), "NetworkCheck");
        return !rows.empty() && rows.back().rfind(line, 0) == 0;
    })) << c.title;

    EXPECT_EQ(folder.toStdString(), documents);
    const std::set<std::string> shown(texts.begin(), texts.end());
    for (const char* english : {"Look in:", "File name:", "Save", "Cancel", "Files of type:"})
        EXPECT_EQ(shown.count(english), 0u) << english;
    EXPECT_EQ(shown.count("导出为"), 0u);  // the title is the window's, not a label
    EXPECT_NE(shown.count("保存(S)"), 0u);
    EXPECT_NE(shown.count("取消"), 0u);
    EXPECT_EQ(std::filesystem::exists(target), c.saved);
    EXPECT_TRUE(gui::waitUntil([&] { return focused() == "BtnImportLog"; }, std::chrono::milliseconds(3000)));

    // Enter on the quit button closes the window.
    ASSERT_TRUE(pressUntilFocused({"Tab"}, "BtnQuit"));
    pressKeys({"Return"});
    EXPECT_TRUE(gui::waitUntil([&] { return destroyed; }));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ExportTest,
    ::testing::Values(
        ExportCase{"saved", [](const std::string& folder) { return folder + "/postgauge-export.txt"; },
                   "日志已保存到：%s", true},
        ExportCase{"refused", [](const std::string&) { return std::string("/proc/postgauge-export.txt"); },
                   "日志未能保存到：%s（", false}),
    [](const auto& test) { return std::string(test.param.title); });

// The AT-SPI probe run on this process while the test keeps the window answering it. Readers
// ask for an announcement's name when they handle it, so the test lets each be heard before
// the next.
class AtspiProbe {
public:
    // Starts listening; true once the window's announcements reach the probe. The program learns
    // of a new listener through the registry a moment after it registers, and now and then not
    // at all: a probe that hears nothing is replaced by a fresh one. The probe ends after `last`.
    bool start(CPaintManagerUI* window, const std::string& last)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (process_.state() != QProcess::NotRunning) {
                process_.kill();
                process_.waitForFinished(2000);
            }
            output_.clear();
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_.start("/usr/bin/python3", {QString::fromStdString(sourceDir() + "/tests/gui/atspi-probe"),
                                                QString::number(QCoreApplication::applicationPid()), "30",
                                                QString::fromStdString(last)});
            if (!gui::waitUntil([&] { return output().find("ready\n") != std::string::npos; }, std::chrono::seconds(20)))
                continue;
            const bool reached = gui::waitUntil(
                [&] {
                    window->Announce("probe");
                    return heard("probe", std::chrono::milliseconds(300));
                },
                std::chrono::seconds(5));
            if (reached)
                return true;
        }
        return false;
    }

    bool heard(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        const std::string line = "announced\tnotification\t" + text + "\n";
        return gui::waitUntil([&] { return output().find(line) != std::string::npos; }, limit);
    }

    // The probe's lines, the tree's among them, once it has ended.
    std::vector<std::string> finish()
    {
        gui::waitUntil([&] { return output().find("\nend\n") != std::string::npos; }, std::chrono::seconds(60));
        process_.waitForFinished(1000);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output_.substr(start, end - start));
        return lines;
    }

private:
    const std::string& output()
    {
        output_ += process_.readAllStandardOutput().toStdString();
        return output_;
    }

    QProcess process_;
    std::string output_;
};

bool has(const std::vector<std::string>& lines, const std::string& role, const std::string& name)
{
    const std::string wanted = "\"role\": \"" + role + "\", \"name\": \"" + name + "\"";
    for (const std::string& line : lines)
        if (line.find(wanted) != std::string::npos)
            return true;
    return false;
}

TEST_F(KeyboardAccessTest, AScreenReaderReadsTheControlsAndHearsPromptsAndVerdicts)
{
    stages.stage(1).setScript({event(4, "连接HTTP服务器成功。"), event(0, "网络连接正常。")});
    stages.stage(2).setScript({event(4, "正在查询MX记录..."), hold(), event(1, "MX记录错误。")});

    AtspiProbe probe;
    ASSERT_TRUE(probe.start(dialog->GetPaintManager(), "DNS检测：检测失败"));
    gui::startCheck(dialog->GetPaintManager(), "", "");
    EXPECT_TRUE(probe.heard("请输入邮箱帐号和密码！"));
    gui::startCheck(dialog->GetPaintManager(), "zhang.wei@example.com", "secret");
    EXPECT_TRUE(probe.heard("网络检测：检测完成"));
    ASSERT_TRUE(gui::waitUntil([&] { return stages.stage(2).holding.load() > 0; }));
    stages.stage(2).release();
    EXPECT_TRUE(probe.heard("DNS检测：检测失败"));
    const std::vector<std::string> lines = probe.finish();

    EXPECT_TRUE(has(lines, "list", "检测项目"));
    for (const char* item : {"网络检测：检测完成", "DNS检测：检测失败", "邮件服务器检测：等待检测",
                             "收发邮件检测：等待检测", "检测完成：等待检测"})
        EXPECT_TRUE(has(lines, "list item", item)) << item;
    for (const char* button : {"开始检测", "暂停检测", "继续检测", "重新检测", "导出日志", "退出", "最小化", "关闭"})
        EXPECT_TRUE(has(lines, "push button", button)) << button;
    EXPECT_TRUE(has(lines, "text", "邮箱帐号"));
    EXPECT_TRUE(has(lines, "password text", "密码"));
    EXPECT_TRUE(has(lines, "label", "检测信息"));
    for (const std::string& line : lines) {
        if (line.find("\"role\": \"push button\"") != std::string::npos) {
            EXPECT_EQ(line.find("\"name\": \"\""), std::string::npos) << line;
        }
    }
    if (HasFailure())
        for (const std::string& line : lines)
            std::fprintf(stderr, "probe: %s\n", line.c_str());
}

}  // namespace
