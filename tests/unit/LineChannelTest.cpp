// LineChannel's connect: address literals and names of either family, each address in turn.
#include "platform/net/HostAddress.h"
#include "platform/net/LineChannel.h"
#include "protocols/pop3/Pop3.h"
#include "tests/fixtures/ScriptedServer.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/PrivateHosts.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Completion test handed to readReply: a reply is complete once it holds a CRLF, so "hello\r\n"
// passes and "hello" does not.
bool hasLine(std::string_view received)
{
    return received.find("\r\n") != std::string_view::npos;
}

struct HostCase {
    const char* name;
    std::string listenOn;
    // Left empty, the host is filled in by the tests with listenOn, so the client is given the
    // very address literal the server listens on.
    std::string host;  // what the client is given
};

// A v4 address of this process on which nothing listens.
std::string refusingV4()
{
    return uniqueLoopbackAddress(0);
}

std::vector<HostCase> hostCases()
{
    // pg-v4-then-v6.test can succeed only if connect moves on after its refusing v4 address to
    // ::1.
    return {
        {"v4 literal", uniqueLoopbackAddress(), ""},
        {"v6 literal", "::1", "::1"},
        {"name with only a v6 address", "::1", "pg-v6-only.test"},
        {"name whose first address refuses", "::1", "pg-v4-then-v6.test"},
    };
}

class AnyFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
        // pg-v4-then-v6.test is listed twice, the refusing v4 address before ::1, while
        // pg-v6-only.test has only ::1.
        usePrivateHosts(dir_, "::1 pg-v6-only.test\n" + refusingV4() + " pg-v4-then-v6.test\n::1 pg-v4-then-v6.test\n");
    }

    TempDir dir_;
};

TEST_F(AnyFamily, LineChannelConnectsToLiteralsAndNamesOfEitherFamily)
{
    // Each case is copied so that filling in host leaves the list unchanged, and each case gets
    // its own server and channel.
    for (HostCase c : hostCases()) {
        // Given port 0, the server's actual port is read back through server.port().
        ScriptedServer server({"S: hello", "C: ping"}, 0, c.listenOn);
        if (c.host.empty())
            c.host = c.listenOn;
        LineChannel channel;
        // ASSERT ends the whole test at the first case that cannot connect, and the message names
        // that case and the address error.
        ASSERT_EQ(channel.connect(c.host, server.port(), 5s), LineChannel::Status::Ok)
            << c.name << ": " << addressErrorText(channel.error());
        std::string reply;
        EXPECT_EQ(channel.readReply(reply, hasLine, 5s), LineChannel::Status::Ok) << c.name;
        EXPECT_EQ(reply, "hello\r\n") << c.name;
        EXPECT_EQ(channel.sendLine("ping", 5s), LineChannel::Status::Ok) << c.name;
        channel.close();
        EXPECT_TRUE(server.finish()) << c.name << ": " << server.report();
    }
}

TEST_F(AnyFamily, Pop3ConnectsToLiteralsAndNamesOfEitherFamily)
{
    for (HostCase c : hostCases()) {
        ScriptedServer server({"S: +OK ready"}, 0, c.listenOn);
        if (c.host.empty())
            c.host = c.listenOn;
        CPop3 pop3;
        // The same cases go through CPop3, whose script consists only of the greeting.
        EXPECT_TRUE(pop3.Connect(c.host.c_str(), server.port())) << c.name;
        pop3.Close();
        EXPECT_TRUE(server.finish()) << c.name << ": " << server.report();
    }
}

// A name is resolved, never an address in brackets or with a NUL; the port must fit.
TEST(HostAddress, HostsThatNameNothingGiveTheResolversCode)
{
    struct Case {
        std::string host;
        int port;
        int error;  // 0: whatever the resolver says (no resolver answers in the test namespace)
    };
    const Case cases[] = {
        {"", 25, EAI_NONAME},
        {std::string("127.0.0.1\0tail", 14), 25, EAI_NONAME},
        {"[::1]", 25, EAI_NONAME},
        {"unresolvable.invalid", 25, 0},
        {"127.0.0.1", -1, EAI_SERVICE},
        {"::1", 65536, EAI_SERVICE},
    };
    for (const Case& c : cases) {
        std::vector<SocketAddress> found;
        const int error = resolveHost(c.host, c.port, found);
        // A 0 in the table accepts any negative code.
        EXPECT_TRUE(c.error == 0 ? error < 0 : error == c.error) << c.host << ":" << c.port << " " << error;
        EXPECT_TRUE(found.empty());
        // Only ports that fit std::uint16_t go through connect, since -1 and 65536 would change in
        // the cast; connect must then fail with the same code resolveHost gave.
        if (c.port >= 0 && c.port <= 65535) {
            LineChannel channel;
            EXPECT_EQ(channel.connect(c.host, static_cast<std::uint16_t>(c.port), 1s), LineChannel::Status::Error);
            EXPECT_EQ(channel.error(), error);
        }
    }
}

TEST(HostAddress, LiteralsAreTakenAsTheyAre)
{
    for (const auto& [host, family] : {std::pair{"127.0.0.1", AF_INET}, {"::1", AF_INET6}, {"::ffff:127.0.0.1", AF_INET6}}) {
        std::vector<SocketAddress> found;
        ASSERT_EQ(resolveHost(host, 110, found), 0) << host;
        ASSERT_EQ(found.size(), 1u) << host;
        EXPECT_EQ(found.front().family(), family) << host;
    }
}

}  // namespace
