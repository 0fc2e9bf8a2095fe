// The mail stage reaches an IPv6-only host, by literal or by name, on the real provider.
#include "checks/mail/MailChecker.h"
#include "checks/servers/ServerChecker.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/ConfigText.h"
#include "tests/support/PrivateHosts.h"
#include "tests/support/StageTest.h"

#include <gtest/gtest.h>

namespace {

// Mail services on 127.a.b.1 and ::1; the host names below name only ::1.
template <class Checker>
class Ipv6Stage : public WithLocalProvider<StageTest<Checker>, LocalProvider::Placement::UniqueAndIpv6Loopback> {
protected:
    using Base = WithLocalProvider<StageTest<Checker>, LocalProvider::Placement::UniqueAndIpv6Loopback>;

    void SetUp() override
    {
        // Before the worker thread exists: it must share the private mount.
        usePrivateHosts(dir_, "::1 pg-v6-only.test\n");
        Base::SetUp();
        ASSERT_TRUE(Base::provider_->running());
    }

    // The provider's configuration with every mail service on `host`.
    std::string configFor(const std::string& host) const
    {
        std::string config = readFile(Base::provider_->configPath());
        for (const char* key : {"pop3Server", "smtpServer", "imapServer"})
            config = withSetting(config, key, host);
        return config;
    }

    static std::vector<std::string> hosts() { return {"::1", "pg-v6-only.test"}; }

    TempDir dir_;
};

using Ipv6ServerStage = Ipv6Stage<ServerChecker>;
using Ipv6MailStage = Ipv6Stage<MailChecker>;

TEST_F(Ipv6ServerStage, PassesForAnIpv6OnlyHost)
{
    for (const std::string& host : hosts()) {
        const auto events = run(configFor(host));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (RecordedEvent{CHECK_EVENT_PASSED, "邮箱服务器检测完成!"})) << host;
        recorder.clear();
    }
}

TEST_F(Ipv6MailStage, LogsInSendsTheTestMailAndLogsInToImapOnAnIpv6OnlyHost)
{
    for (const std::string& host : hosts()) {
        const int before = provider_->mailCount("alice");
        const auto events = run(configFor(host), [this] {
            checker()->start({LocalProvider::kUser, LocalProvider::kPassword}, DnsFindings());
        });
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (RecordedEvent{CHECK_EVENT_PASSED, "收发邮件检测正常"})) << host;
        EXPECT_TRUE(provider_->waitForMailCount("alice", before + 1)) << host;
        recorder.clear();
    }
}

}  // namespace
