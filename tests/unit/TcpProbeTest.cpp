/*
 * Exercises TcpProbe in its required order: resolve, then open, then connect, then use the stream
 * and close it. The probes run against local listeners that count accepted connections. A private
 * hosts file gives one name two addresses, and a packet-dropping rule makes a connect hang. After
 * a failed connect, error() and errorText() explain why.
 */
#include "platform/net/TcpProbe.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/PrivateHosts.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(TcpProbe, ConnectsAndHandsOverABlockingStream)
{
    // Port 0 lets the listener pick a free port, which port() reads back.
    CountingListener listener("127.0.0.1", 0);
    // The same listener is reached once by a numeric address and once through name resolution.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        TcpProbe probe(host, listener.port(), 5s);
        EXPECT_TRUE(probe.resolve()) << host;
        EXPECT_TRUE(probe.open()) << host;
        ASSERT_TRUE(probe.connect()) << host << ": " << probe.errorText();
        EXPECT_EQ(probe.error(), 0);
        // After connect the socket must be back in blocking mode, so send_n can be used without
        // handling would-block.
        EXPECT_EQ(::fcntl(probe.stream().get_handle(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(probe.stream().send_n("x", 1), 1);
        probe.close();
        EXPECT_EQ(probe.stream().get_handle(), ACE_INVALID_HANDLE);
    }
    // One accept per host in the loop makes two in total.
    EXPECT_TRUE(listener.waitForAccepts(2, 5s));
}

TEST(TcpProbe, RefusedConnection)
{
    // Port 1 has no listener on the IPv4 or the IPv6 loopback address, so connect must report
    // ECONNREFUSED specifically.
    for (const std::string& host : {uniqueLoopbackAddress(0), std::string("::1")}) {
        TcpProbe probe(host, 1, 5s);
        ASSERT_TRUE(probe.resolve()) << host;
        ASSERT_TRUE(probe.open()) << host;
        EXPECT_FALSE(probe.connect()) << host;
        EXPECT_EQ(probe.error(), ECONNREFUSED) << host << ": " << probe.errorText();
    }
}

// A name with several addresses: whichever of them listens is reached.
TEST(TcpProbe, TriesEveryAddressOfAName)
{
    TempDir dir;
    const std::string first = uniqueLoopbackAddress(0);
    const std::string second = uniqueLoopbackAddress(1);
    usePrivateHosts(dir, first + " pg-two-addresses.test\n" + second + " pg-two-addresses.test\n");
    // Only one of the two addresses listens in each round. Success in both rounds shows connect
    // moves past an address that refuses.
    for (const std::string& listening : {first, second}) {
        CountingListener listener(listening, 80);
        TcpProbe probe("pg-two-addresses.test", 80, 5s);
        ASSERT_TRUE(probe.resolve());
        ASSERT_TRUE(probe.open());
        EXPECT_TRUE(probe.connect()) << listening << ": " << probe.errorText();
        EXPECT_EQ(listener.awaitAccepted(1, 5s), 1) << listening;
    }
}

// Hosts and ports that name nothing fail like any unreachable host, and never connect.
TEST(TcpProbe, HostsThatNameNothingFailWithoutConnecting)
{
    CountingListener listener("127.0.0.1", 0);
    const int port = listener.port();
    struct Case {
        std::string host;
        int port;
    };
    // These cover empty, spaced and control-character names, an embedded NUL, the reserved
    // .invalid domain, and ports outside 0..65535.
    const Case cases[] = {
        {"", port},
        {"bad host", port},
        {"ctl\x01host", port},
        {"line\r\nbreak", port},
        {std::string("127.0.0.1\0tail", 14), port},  // would resolve if cut at the NUL
        {"unresolvable.invalid", port},
        {"127.0.0.1", -1},
        {"127.0.0.1", 70000},
    };
    for (const Case& c : cases) {
        TcpProbe probe(c.host, c.port, 5s);
        EXPECT_FALSE(probe.resolve()) << c.host << ":" << c.port;
        // With no resolved addresses open has no work and succeeds, but connect must still fail
        // with an error set.
        EXPECT_TRUE(probe.open());  // nothing to open
        EXPECT_FALSE(probe.connect());
        EXPECT_NE(probe.error(), 0);
        EXPECT_FALSE(probe.errorText().empty());
    }
    // Zero accepts across all cases proves that no bad host reached the listener.
    EXPECT_EQ(listener.accepted(), 0);
}

TEST(TcpProbe, SilentlyDroppedConnectEndsAtTheTimeOut)
{
    const std::string address = uniqueLoopbackAddress(0);
    // Dropping SYNs to this address means the connect never gets an answer.
    SynDropRule drop(address, 80);
    TcpProbe probe(address, 80, 1500ms);
    ASSERT_TRUE(probe.resolve());
    ASSERT_TRUE(probe.open());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe.connect());
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(probe.error(), ETIMEDOUT);
    // 1400ms allows a little timer slack below the 1500ms timeout.
    EXPECT_GE(elapsed, 1400ms);
    EXPECT_LT(elapsed, 10s);  // the kernel alone would wait about two minutes
}

}  // namespace
