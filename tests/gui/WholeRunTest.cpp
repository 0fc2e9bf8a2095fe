// The desktop window driving the real stages against the real local provider, from the
// login page to the summary.
#include "tests/gui/GuiHarness.h"

#include "app/CheckStages.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/ConfigText.h"
#include "tests/support/TempDir.h"
#include "platform/util/Config.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Registers the Qt teardown as a global environment during static initialisation; gtest owns the
// object from then on, and the constant is kept only so the registration runs.
const ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new gui::QtTeardown);

// One configuration of the whole run: settings are rewritten into the provider's pg.conf,
// summaryStart lists the lines the summary must begin with, and imapLines says whether the IMAP
// address line appears in the summary.
struct WholeRunCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> summaryStart;
    bool imapLines;
};

// Lets gtest name a failing case by its name alone instead of dumping the vectors.
void PrintTo(const WholeRunCase& c, std::ostream* out) { *out << c.name; }

// The mail stage reaches the hosts the DNS stage found by name, through the namespace's
// resolver: the provider serves them there.
class WholeRunTest
    : public WithLocalProvider<::testing::TestWithParam<WholeRunCase>, LocalProvider::Placement::SystemResolver> {
};

TEST_P(WholeRunTest, FromLoginToSummaryWithTheRealStages)
{
    ASSERT_TRUE(provider_->running());
    std::string config = readFile(provider_->configPath());
    // Settings are applied one after another onto the provider's own configuration text, so a case
    // with no settings runs that file unchanged.
    for (const auto& [key, value] : GetParam().settings)
        config = withSetting(config, key, value);
    TempDir dir;
    Config::instance()->init(dir.write("pg.conf", config).c_str());

    CheckStages stages;
    bool destroyed = false;
    gui::ObservedDialog* dialog = gui::openMainDialog(stages, destroyed);
    ASSERT_NE(dialog, nullptr);
    CPaintManagerUI* manager = dialog->GetPaintManager();
    gui::startCheck(manager, LocalProvider::kUser, LocalProvider::kPassword);

    // Waits up to a minute for the dialog's stage counter to reach 5 before any label is read.
    EXPECT_TRUE(gui::waitUntil([&] { return dialog->stage() == 5; }, 60s));
    gui::settle();
    // All four stage sections must show the finished text in their second label; the prefix is
    // streamed so a failure names the section.
    for (const char* prefix : {"NetworkCheck", "DNSCheck", "ServerCheck", "MailCheck"})
        EXPECT_EQ(manager->FindControl((std::string(prefix) + "Label2").c_str())->GetText().str(), "检测完成")
            << prefix;
    const auto mail = gui::sectionTexts(manager, "MailCheck");
    ASSERT_FALSE(mail.empty());
    // The mail section's last line ends with "!" only in the case without IMAP.
    EXPECT_EQ(mail.back(), GetParam().imapLines ? "收发邮件检测正常" : "收发邮件检测正常!");

    const auto summary = gui::sectionTexts(manager, "AllCheck");
    ASSERT_GE(summary.size(), GetParam().summaryStart.size());
    // Only the leading lines are compared, because the summary may hold more; the size assertion
    // above keeps std::equal from reading past the summary's end.
    EXPECT_TRUE(std::equal(GetParam().summaryStart.begin(), GetParam().summaryStart.end(), summary.begin()));
    const std::string imapLine = std::string("IMAP服务器地址：imap.") + LocalProvider::kDomain;
    // The IMAP address line must be present exactly when imapLines is set; on a mismatch the whole
    // summary is printed.
    EXPECT_EQ(std::find(summary.begin(), summary.end(), imapLine) != summary.end(), GetParam().imapLines)
        << ::testing::PrintToString(summary);

    EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
}

// Test names come from each case's name, for example
// Configurations/WholeRunTest.FromLoginToSummaryWithTheRealStages/WithoutImap.
INSTANTIATE_TEST_SUITE_P(
    Configurations, WholeRunTest,
    ::testing::Values(
        WholeRunCase{"WithImap", {}, {"您的邮箱已检测完成，没有发现任何异常！"}, true},
        WholeRunCase{"WithoutImap", {{"imapUse", "false"}}, {"您的邮箱已检测完成，没有发现任何异常！", "配置客户参数提示"}, false},
        WholeRunCase{"WithHelpAddress",
                     {{"configHelpUrl", "https://help.postgauge.test/client"}},
                     {"您的邮箱已检测完成，没有发现任何异常！", "https://help.postgauge.test/client"},
                     true}),
    [](const ::testing::TestParamInfo<WholeRunCase>& param) { return std::string(param.param.name); });

// An address with a second "@" after its top level passes the login page; the DNS stage then
// finds no domain in it.
class SecondAtSignTest
    : public WithLocalProvider<::testing::Test, LocalProvider::Placement::SystemResolver> {
};

TEST_F(SecondAtSignTest, DnsStageReportsTheEmptyDomain)
{
    ASSERT_TRUE(provider_->running());
    TempDir dir;
    Config::instance()->init(dir.write("pg.conf", readFile(provider_->configPath())).c_str());

    CheckStages stages;
    bool destroyed = false;
    gui::ObservedDialog* dialog = gui::openMainDialog(stages, destroyed);
    ASSERT_NE(dialog, nullptr);
    CPaintManagerUI* manager = dialog->GetPaintManager();
    // Appending "@" to the user name gives an address with a second "@" after its top level.
    gui::startCheck(manager, std::string(LocalProvider::kUser) + "@", LocalProvider::kPassword);

    const std::vector<std::string> expected{"客户域名等于空！"};
    auto dnsFailure = [&] {
        const auto dns = gui::sectionTexts(manager, "DNSCheck");
        return !dns.empty() && dns.back() == expected.back();
    };
    // If the wait times out, the DNS section's lines are printed to show what was reached instead.
    EXPECT_TRUE(gui::waitUntil(dnsFailure, 30s)) << ::testing::PrintToString(gui::sectionTexts(manager, "DNSCheck"));
    gui::settle();
    // The stage counter stays at 2 and the server section stays empty, so the run stopped at the
    // DNS stage.
    EXPECT_EQ(dialog->stage(), 2);
    EXPECT_TRUE(gui::sectionTexts(manager, "ServerCheck").empty());
    EXPECT_TRUE(gui::closeMainDialog(dialog, destroyed));
}

}  // namespace
