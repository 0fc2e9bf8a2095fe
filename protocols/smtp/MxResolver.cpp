// SmtpClient::resolveMailExchangers(): the recipients' mail exchangers by one UDP query.
#include "protocols/smtp/SmtpClient.h"

#include "platform/net/Ipv4Address.h"
#include "protocols/smtp/MxQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::uint16_t kDnsPort = 53;

// Sends `query` to server:53 and receives one answer within `timeout`; empty on failure.
std::vector<std::uint8_t> exchangeDatagram(in_addr server, const std::vector<std::uint8_t>& query,
                                           std::chrono::milliseconds timeout)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    std::vector<std::uint8_t> answer;
    const sockaddr_in peer = ipv4Endpoint(server, kDnsPort);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        ::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
        pollfd entry{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            answer.resize(mx::kMaxMessage);
            const ssize_t got = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
            answer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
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
    const auto nameServer = resolveIpv4(server);
    if (!nameServer) {
        // Without a name server the domain itself stands in for its mail exchanger.
        const auto host = resolveIpv4(recipientDomain);
        if (!host)
            return false;
        found.push_back({host->s_addr, port});
        return true;
    }
    const std::vector<std::uint8_t> answer = exchangeDatagram(*nameServer, *query, dnsTimeout);
    const auto exchanges = mx::parseAnswer(answer.data(), answer.size());
    if (!exchanges)
        return false;
    for (const std::string& name : *exchanges) {
        if (const auto address = resolveIpv4(name))
            found.push_back({address->s_addr, port});
    }
    return true;
}
