/*
 * Reads SRV answers into the server a mail client would use. srvServices lists the six names in a
 * fixed order, which the discovery findings follow. chooseSrv picks one record for each name and
 * tells an empty answer from an explicit refusal. srvServer copies that choice, with the service's
 * kind and security, into a PublishedServer.
 */
#include "checks/dns/clientconfig/SrvRecords.h"

#include "checks/dns/DnsRecordQuery.h"

#include <charconv>

namespace {

// The whole text must be a number from 0 to `high`: "80x", "65536", "-1", "+1" and "" all fail.
bool readNumber(const std::string& text, int high, int& value)
{
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failed == std::errc() && end == text.data() + text.size() && value >= 0 && value <= high;
}

}  // namespace

const std::array<SrvService, 6>& srvServices()
{
    // Built once, on first use; the order puts submission first, then IMAP, then POP3, implicit
    // TLS before STARTTLS.
    static const std::array<SrvService, 6> services{{
        {"_submissions._tcp", MailService::Smtp, TransportSecurity::Tls},
        {"_submission._tcp", MailService::Smtp, TransportSecurity::StartTls},
        {"_imaps._tcp", MailService::Imap, TransportSecurity::Tls},
        {"_imap._tcp", MailService::Imap, TransportSecurity::StartTls},
        {"_pop3s._tcp", MailService::Pop3, TransportSecurity::Tls},
        {"_pop3._tcp", MailService::Pop3, TransportSecurity::StartTls},
    }};
    return services;
}

SrvChoice chooseSrv(const std::vector<dns::DnsRecord>& records)
{
    SrvChoice best;
    bool sawRoot = false;
    for (const dns::DnsRecord& record : records) {
        SrvChoice candidate;
        // Records of another type, without exactly four fields, or with a field outside 0..65535
        // are skipped.
        if (record.type != DNS_TYPE_SRV || record.rdata.size() != 4 || !readNumber(record.rdata[0], 65535, candidate.priority) ||
            !readNumber(record.rdata[1], 65535, candidate.weight) || !readNumber(record.rdata[2], 65535, candidate.port))
            continue;
        candidate.target = record.rdata[3];
        if (candidate.target.empty()) {  // the root: "."
            sawRoot = true;
            continue;
        }
        // Port 0 is skipped and does not count as a root target.
        if (candidate.port == 0)
            continue;
        candidate.state = SrvChoice::State::Offered;
        // The first usable record is taken outright; after that a lower priority wins, or an equal
        // priority with a higher weight. Example: (10,5), (10,20), (5,0) gives (5,0).
        if (best.state != SrvChoice::State::Offered || candidate.priority < best.priority ||
            (candidate.priority == best.priority && candidate.weight > best.weight))
            best = candidate;
    }
    // NotOffered only when no usable real target was seen; a "." beside a real record is ignored.
    if (best.state == SrvChoice::State::Absent && sawRoot)
        best.state = SrvChoice::State::NotOffered;
    return best;
}

PublishedServer srvServer(const SrvService& service, const SrvChoice& choice)
{
    PublishedServer server;
    server.kind = service.kind;
    server.host = choice.target;
    server.port = choice.port;
    server.security = service.security;
    return server;
}
