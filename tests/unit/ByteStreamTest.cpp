// The byte stream under every dialogue: what it refuses before a STARTTLS handshake.
#include "platform/net/ByteStream.h"
#include "tests/fixtures/ScriptedServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// Reads until `count` bytes have arrived (each read takes at most what is left).
std::string readBytes(ByteStream& stream, std::size_t count, ByteStream::Clock::time_point deadline)
{
    std::string bytes;
    char buffer[64];
    while (bytes.size() < count) {
        std::size_t got = 0;
        int error = 0;
        if (stream.readWithin(buffer, std::min(sizeof buffer, count - bytes.size()), got, deadline, error) !=
            ByteStream::Read::Data)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

// Plain bytes behind a go-ahead, whether the protocol has read them or they still wait in
// the socket, would pass for replies of the encrypted session: no handshake byte is sent.
TEST(ByteStream, PlainBytesAfterTheGoAheadStopTheUpgradeBeforeAnyHandshakeByte)
{
    const std::string goAhead = "+OK go\r\n";
    const std::string injected = "+OK logged in\r\n";
    for (const bool protocolReadThem : {false, true}) {
        SCOPED_TRACE(protocolReadThem ? "read by the protocol" : "waiting in the socket");
        ScriptedServer server({"R: " + goAhead + injected, "E: 5000"});
        std::vector<SocketAddress> addresses;
        ASSERT_EQ(resolveHost(server.host(), server.port(), addresses), 0);
        ByteStream stream;
        const auto deadline = ByteStream::Clock::now() + 5s;
        ASSERT_EQ(stream.connect(addresses, deadline), 0);
        // Both came in one write: once the go-ahead is read, the rest waits in the socket.
        const std::size_t read = goAhead.size() + (protocolReadThem ? injected.size() : 0);
        ASSERT_EQ(readBytes(stream, read, deadline).size(), read);

        EXPECT_EQ(stream.startTlsAfterGoAhead({server.host(), true, ""}, deadline, protocolReadThem), EPROTO);
        EXPECT_EQ(stream.tlsReport().failure, TlsReport::Failure::PlainTextAfterGoAhead);
        EXPECT_FALSE(stream.encrypted());
        stream.close();
        EXPECT_TRUE(server.finish()) << server.report();
    }
}

}  // namespace
