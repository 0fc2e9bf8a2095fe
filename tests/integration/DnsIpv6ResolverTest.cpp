// The DNS stage with IPv6 resolvers: "::1" as the host's only resolver, and a link-local
// one with its zone ("fe80::53%lo"), both real nsd servers. They bind fixed addresses of
// the shared namespace, so the cases run while no other test runs.
#include "checks/dns/DnsChecker.h"
#include "framework/CheckerTaskThread.h"
#include "platform/net/DnsClient.h"
#include "platform/net/HostResolvers.h"
#include "platform/util/Config.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/ProcessOutput.h"
#include "tests/support/TaskWait.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The host's IPv6 loopback as a plain resolver address.
const std::string kLoopback6 = "::1";
// A link-local address needs its zone; "%lo" names the interface SetUpTestSuite adds it to.
const std::string kLinkLocal = "fe80::53%lo";

// A TXT record larger than a UDP reply holds: the reply comes truncated and is asked again over TCP.
std::string bigTxtRecord()
{
    std::string record = "big IN TXT";
    // 12 strings of 200 letters, 'a' to 'l', about 2.4 KB in all.
    for (int i = 0; i < 12; ++i)
        record += " \"" + std::string(200, static_cast<char>('a' + i)) + "\"";
    return record + "\n";
}

class DnsIpv6ResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // replace succeeds even when the address was left over, and nodad makes it usable at once,
        // with no duplicate address detection.
        ASSERT_EQ(runCommand("ip -6 addr replace fe80::53/64 dev lo nodad").exitCode, 0);
        lab = std::make_unique<DnsLab>();
        const std::string records = "  IN MX 10 mx.provider.test.\n" + bigTxtRecord();
        // Both servers serve the same zone, so each resolver must give identical results.
        for (const std::string& address : {kLoopback6, kLinkLocal})
            ASSERT_TRUE(lab->addServer(address, {{"lab.test", DnsLab::zone("lab.test", records)}})) << lab->error();
        // DnsChecker's work runs on this task thread, so it must be started before any case.
        ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);
    }
    static void TearDownTestSuite()
    {
        // The task thread is shut down before the servers go, then the address is removed.
        CheckerTaskThread::instance()->shutdown();
        lab.reset();
        runCommand("ip -6 addr del fe80::53/64 dev lo");
    }
    void TearDown() override
    {
        // Keeps the next case from reporting to a recorder that no longer exists, and resets the
        // configuration.
        DnsChecker::instance()->listener = nullptr;
        Config::instance()->load("");
    }

    static std::unique_ptr<DnsLab> lab;
    TempDir dir;
};
std::unique_ptr<DnsLab> DnsIpv6ResolverTest::lab;

TEST_F(DnsIpv6ResolverTest, AnIpv6ResolverAloneAnswersTheStage)
{
    for (const std::string& resolver : {kLoopback6, kLinkLocal}) {
        // No retries and a 500 ms bound per query; mx1 names the MX record the stage must find.
        Config::instance()->load("[DnsCheck]\nresolvConf=" + dir.write("resolv.conf", "nameserver " + resolver + "\n") +
                                 "\npublicDns=\nqueryTimeout=500\nqueryRetries=0\nmxcount=1\nmx1=MX mx.provider.test\n");
        EventRecorder recorder;
        DnsChecker* checker = DnsChecker::instance();
        checker->listener = &recorder;
        checker->init("alice@lab.test");
        checker->start();
        const std::string taskId = checker->getTaskId();
        ASSERT_TRUE(recorder.waitForVerdict());
        waitForTaskEnd(taskId, std::chrono::seconds(30));
        checker->listener = nullptr;
        const std::vector<RecordedEvent> expected = {
            {4, "开始检测DNS的MX记录"},         {4, "DNS的MX记录检查成功！"},
            {4, "开始检测DNS的CNAME记录"},      {4, "DNS的CNAME记录地址答案为空，跳过检查！"},
            {4, "开始检测DNS的TXT记录"},        {4, "DNS的TXT记录地址答案为空，跳过检查！"},
            {0, "DNS检测完成！"}};
        EXPECT_EQ(recorder.events(), expected) << resolver;
    }
}

TEST_F(DnsIpv6ResolverTest, ATruncatedReplyIsAskedAgainOverTcp)
{
    for (const std::string& resolver : {kLoopback6, kLinkLocal}) {
        SocketAddress server;
        // Splits the zone suffix off the link-local text and adds port 53.
        ASSERT_TRUE(parseResolverAddress(resolver, dns::DNS_PORT, server));
        std::vector<dns::DnsRecord> records;
        ASSERT_EQ(dns::query("big.lab.test", 16, server, {1000, 0}, records), dns::DNS_STATUS_SUCCESS) << resolver;
        ASSERT_FALSE(records.empty());
        // 12 strings in the answer: the whole record arrived, not the truncated UDP part.
        EXPECT_EQ(records.front().rdata.size(), 12u) << resolver;
    }
}

}  // namespace
