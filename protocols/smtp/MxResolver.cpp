// SmtpClient::resolveMailExchangers(): the recipients' mail exchangers by one MX query.
#include "protocols/smtp/SmtpClient.h"

#include "platform/net/DnsClient.h"

namespace {

constexpr int kDnsPort = 53;
constexpr std::uint16_t kTypeMx = 15;

}  // namespace

bool SmtpClient::resolveMailExchangers(std::vector<SmtpEndpoint>& found)
{
    found.clear();
    // The root names no mail domain; every other name the query cannot carry fails there.
    if (recipientDomain.empty() || recipientDomain == ".")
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
    // One attempt within the MX answer time-out.
    const dns::DnsQueryLimits limits{static_cast<int>(dnsTimeout.count()), 0};
    std::vector<dns::DnsRecord> records;
    const int status = dns::query(recipientDomain, kTypeMx, nameServer.front(), limits, records);
    if (status != dns::DNS_STATUS_SUCCESS && status != dns::DNS_STATUS_NO_RECORDS)
        return false;
    // Exchangers in the order of the reply (preferences are not used), of every section.
    for (const dns::DnsRecord& record : records) {
        if (record.type != kTypeMx || record.rdata.size() != 2 || record.rdata[1].empty())
            continue;
        if (SmtpEndpoint exchange; endpointOf(record.rdata[1], exchange))
            found.push_back(std::move(exchange));
    }
    return true;
}
