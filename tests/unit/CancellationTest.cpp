// A raised cancel signal ends every network wait of its thread at once.
#include "platform/net/Cancellation.h"
#include "platform/net/ConnectBatch.h"
#include "platform/net/DnsClient.h"
#include "platform/net/Ipv4Address.h"
#include "platform/net/LineChannel.h"
#include "platform/net/TcpProbe.h"
#include "protocols/pop3/Pop3.h"
#include "protocols/smtp/SmtpClient.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/fixtures/ScriptedDnsServer.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/TcpListen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every wait below would last 30 s on its own.
constexpr auto kLongWait = 30s;
// Far below the waits' own time-outs; a stop is meant to take well under 200 ms.
constexpr auto kPromptly = 2s;

// Runs `wait` on a thread whose cancel signal is raised after `delay`; returns how long
// the wait went on after the raise. `endedAsStopped` receives the wait's verdict on itself.
Clock::duration raiseDuring(const std::function<bool()>& wait, bool& endedAsStopped, Clock::duration delay = 150ms)
{
    CancelSignal signal;
    Clock::time_point end;
    std::thread worker([&] {
        CancelScope scope(&signal);
        endedAsStopped = wait();
        end = Clock::now();
    });
    std::this_thread::sleep_for(delay);
    const auto raisedAt = Clock::now();
    signal.raise();
    worker.join();
    return end - raisedAt;
}

bool hasLine(std::string_view received)
{
    return received.find("\r\n") != std::string_view::npos;
}

TEST(Cancellation, EveryWaitEndsPromptlyOnceRaised)
{
    const std::string dropped = uniqueLoopbackAddress(0);
    SynDropRule drop(dropped, 80);
    // Connections complete in the backlog of a socket that never accepts: nothing is ever sent.
    const std::string silentHost = uniqueLoopbackAddress();
    int silentPort = 0;
    const int silent = listenTcp(silentHost, 0, 8, 0, silentPort);
    ASSERT_GE(silent, 0) << errno;
    const std::string silentResolver = processLoopbackAddress(60);
    DnsLab lab;
    ASSERT_TRUE(lab.addSilent(silentResolver)) << lab.error();
    // A resolver whose UDP replies are truncated and whose TCP port never answers.
    ScriptedDnsServer truncating(silentHost, static_cast<std::uint16_t>(silentPort), [](const auto& query) {
        auto reply = ScriptedDnsServer::replyHeader(query, 0, 0);
        reply[2] |= 0x02;  // TC
        return std::vector<ScriptedDnsServer::Datagram>{reply};
    });
    ASSERT_TRUE(truncating.listening());

    struct Case {
        const char* name;
        std::function<bool()> wait;
    };
    const Case cases[] = {
        {"LineChannel connect",
         [&] {
             LineChannel channel;
             return channel.connect(dropped, 80, kLongWait) == LineChannel::Status::Cancelled;
         }},
        {"TcpProbe connect",
         [&] {
             TcpProbe probe(dropped, 80, kLongWait);
             return probe.resolve() && probe.open() && !probe.connect() && probe.error() == ECANCELED;
         }},
        {"ConnectBatch connects",
         [&] {
             ConnectBatch batch({{dropped, 80}, {dropped, 80}}, kLongWait);
             return batch.connectError(1) == ECANCELED && batch.connectError(0) == ECANCELED;
         }},
        {"LineChannel reply read",
         [&] {
             LineChannel channel;
             std::string reply;
             return channel.connect(silentHost, static_cast<std::uint16_t>(silentPort), kLongWait) == LineChannel::Status::Ok &&
                    channel.readReply(reply, hasLine, kLongWait) == LineChannel::Status::Cancelled;
         }},
        {"POP3 greeting wait",
         [&] {
             CPop3 pop3;
             pop3.setTimeout(kLongWait);
             return !pop3.Connect(silentHost.c_str(), silentPort);
         }},
        {"DNS query wait",
         [&] {
             std::vector<dns::DnsRecord> records;
             uint32_t server = 0;
             return parseIpv4(silentResolver, server) &&
                    dns::query("postgauge.test", 1, server, {30000, 0}, records) == dns::DNS_STATUS_CANCELLED;
         }},
        {"DNS query wait over TCP",
         [&] {
             std::vector<dns::DnsRecord> records;
             uint32_t server = 0;
             return parseIpv4(silentHost, server) &&
                    dns::query("postgauge.test", 1, server, {30000, 0}, records,
                               static_cast<std::uint16_t>(silentPort)) == dns::DNS_STATUS_CANCELLED;
         }},
        {"SMTP MX answer wait",
         [&] {
             SmtpClient client(true, 25);
             client.setTimeouts(kLongWait, kLongWait, kLongWait);
             client.setSender("alice@postgauge.test");
             client.addRecipient("bob@postgauge.test", TO);
             client.setServer(silentResolver);
             return !client.send();
         }},
    };
    for (const Case& c : cases) {
        bool endedAsStopped = false;
        const auto after = raiseDuring(c.wait, endedAsStopped);
        EXPECT_TRUE(endedAsStopped) << c.name;
        EXPECT_LT(after, kPromptly) << c.name;
    }
    ::close(silent);
}

}  // namespace
