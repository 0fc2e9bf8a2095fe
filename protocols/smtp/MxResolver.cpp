// SmtpClient::resolveMailExchangers(): the recipients' mail exchangers by one UDP query.
#include "protocols/smtp/SmtpClient.h"

#include "platform/net/Cancellation.h"
#include "protocols/smtp/MxQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kDnsPort = 53;

// Sends `query` to `server` and receives one answer within `timeout` (ended early by the
// thread's cancel signal); empty on failure.
std::vector<std::uint8_t> exchangeDatagram(const SocketAddress& server, const std::vector<std::uint8_t>& query,
                                           std::chrono::milliseconds timeout)
{
    const int fd = ::socket(server.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::uint8_t> answer;
    if (::connect(fd, server.get(), server.length) == 0 &&
        ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size()) &&
        pollUntil(fd, POLLIN, deadline) == 0) {
        answer.resize(mx::kMaxMessage);
        const ssize_t got = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
        answer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return answer;
}

}  // namespace

bool SmtpClient::resolveMailExchangers(std::vector<SmtpEndpoint>& found)
{
    found.clear();
    const auto query = mx::buildQuery(recipientDomain);
    if (!query)
        return false;
    std::vector<SocketAddress> nameServer;
    if (resolveHost(server, kDnsPort, nameServer) != 0) {
        // Without a name server the domain itself stands in for its mail exchanger.
        SmtpEndpoint domain;
        if (!endpointOf(recipientDomain, domain))
            return false;
        found.push_back(std::move(domain));
        return true;
    }
    const std::vector<std::uint8_t> answer = exchangeDatagram(nameServer.front(), *query, dnsTimeout);
    const auto exchanges = mx::parseAnswer(answer.data(), answer.size());
    if (!exchanges)
        return false;
    for (const std::string& name : *exchanges) {
        if (SmtpEndpoint exchange; endpointOf(name, exchange))
            found.push_back(std::move(exchange));
    }
    return true;
}
