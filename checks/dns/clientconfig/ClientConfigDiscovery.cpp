/*
 * Builds the autoconfig URLs for a mail domain and runs SRV lookups and autoconfig fetches in
 * parallel under one deadline. discoverClientConfig first fills every finding with a timed-out
 * default, then queues one job per SRV service and per URL into a JobBatch; each job writes only
 * its own finding. After the batch ends or the deadline passes, fetches the batch stopped are
 * relabelled as timed out unless cancellation was raised, and every result is logged.
 */
#include "checks/dns/clientconfig/ClientConfigDiscovery.h"

#include "checks/dns/DnsRecordQuery.h"
#include "platform/log/Log.h"
#include "platform/net/JobBatch.h"
#include "platform/util/AsciiCase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>

namespace {

// The mailbox in a query component: unreserved characters and "@" as they are, the rest
// percent-encoded ("+" would read as a blank, "&" and "#" would end the value).
std::string queryValue(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        // Every other byte, each UTF-8 byte included, becomes %XX: "a+b@x" gives "a%2Bb@x".
        if (asciiIsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string addressText(uint16_t type, const std::string& field)
{
    // An A field is returned unchanged; an AAAA field must be 16 raw bytes, which inet_ntop
    // formats, or nothing is returned.
    if (type == DNS_TYPE_A)
        return field;
    char text[INET6_ADDRSTRLEN] = "";
    if (field.size() != 16 || !inet_ntop(AF_INET6, field.data(), text, sizeof text))
        return std::string();
    return text;
}

// The addresses of `type` that the answer gives `host`, through its CNAME chain.
std::vector<std::string> answerAddresses(const std::string& host, uint16_t type, const std::vector<dns::DnsRecord>& records)
{
    std::set<std::string> names{asciiLower(host)};
    // A chain may be listed in any order: take CNAME targets until nothing new is named.
    for (size_t grown = 1; grown != 0;) {
        grown = 0;
        for (const dns::DnsRecord& record : records)
            if (record.type == DNS_TYPE_CNAME && record.rdata.size() == 1 && names.count(asciiLower(record.owner)) &&
                names.insert(asciiLower(record.rdata[0])).second)
                ++grown;
    }
    std::vector<std::string> addresses;
    for (const dns::DnsRecord& record : records) {
        if (record.type != type || record.rdata.size() != 1 || !names.count(asciiLower(record.owner)))
            continue;
        const std::string address = addressText(type, record.rdata[0]);
        // Duplicates are dropped while answer order is kept.
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    return addresses;
}

}  // namespace

std::vector<std::string> autoconfigUrls(const std::string& domain, const std::string& address)
{
    std::vector<std::string> urls = secureAutoconfigUrls(domain, address);
    // The plain-HTTP URL comes after both secure ones.
    urls.push_back("http://autoconfig." + domain + "/mail/config-v1.1.xml");
    return urls;
}

std::vector<std::string> secureAutoconfigUrls(const std::string& domain, const std::string& address)
{
    return {"https://autoconfig." + domain + "/mail/config-v1.1.xml?emailaddress=" + queryValue(address),
            "https://" + domain + "/.well-known/autoconfig/mail/config-v1.1.xml"};
}

std::vector<std::string> addressesOf(const std::string& host, const SocketAddress& resolver,
                                     const dns::DnsQueryLimits& limits)
{
    // AAAA is asked only when A gave no usable address and the query was neither answered as a
    // nonexistent name nor cancelled.
    for (const uint16_t type : {DNS_TYPE_A, DNS_TYPE_AAAA}) {
        std::vector<dns::DnsRecord> records;
        const int status = dns::query(host, type, resolver, limits, records);
        if (status == dns::DNS_STATUS_SUCCESS) {
            std::vector<std::string> addresses = answerAddresses(host, type, records);
            if (!addresses.empty())
                return addresses;
        }
        if (status == dns::DNS_STATUS_CANCELLED || status == dns::DNS_STATUS_NAME_ERROR)
            break;
    }
    return {};
}

ClientConfigDiscovery discoverClientConfig(const DiscoveryRequest& request)
{
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    ClientConfigDiscovery found;
    // Every finding starts as timed out, so a job the deadline cuts off before it writes leaves a
    // timeout on record.
    if (request.askSrv)
        for (const SrvService& service : srvServices())
            found.srv.push_back({service, dns::DNS_STATUS_TIMEOUT, {}});
    for (const std::string& url : request.urls) {
        AutoconfigFinding finding;
        finding.url = url;
        finding.fetch.url = url;
        finding.fetch.status = http::FetchStatus::TimedOut;
        found.autoconfig.push_back(std::move(finding));
    }

    JobBatch batch;
    for (SrvFinding& srv : found.srv) {
        // Jobs hold references into found's vectors, which are not resized after this point, so
        // the references stay valid while the batch runs.
        batch.add([&srv, &request] {
            std::vector<dns::DnsRecord> records;
            srv.status = dns::query(std::string(srv.service.label) + "." + request.domain, DNS_TYPE_SRV, request.resolver,
                                    request.limits, records);
            if (srv.status == dns::DNS_STATUS_SUCCESS)
                srv.choice = chooseSrv(records);
        });
    }
    for (AutoconfigFinding& finding : found.autoconfig) {
        // deadline is copied into each job, so all fetches share the one instant.
        batch.add([&finding, &request, deadline] {
            http::FetchOptions options;
            options.verify = request.trust.verify;
            options.caFile = request.trust.caFile;
            // Fetch host names are resolved through addressesOf with the request's resolver and
            // limits.
            options.resolve = [&request](const std::string& host) {
                return addressesOf(host, request.resolver, request.limits);
            };
            finding.fetch = http::fetch(finding.url, options, deadline);
            // Only a successful fetch is parsed; otherwise file keeps its empty default.
            if (finding.fetch.status == http::FetchStatus::Ok)
                finding.file = readAutoconfig(finding.fetch.body, request.address);
        });
    }
    const bool allEnded = batch.finish(deadline);
    // Cancellation is reported only when the batch did not end and cancelRaised says so.
    found.cancelled = !allEnded && cancelRaised();
    if (!allEnded && !found.cancelled)  // the time ran out: what the batch stopped timed out
        for (AutoconfigFinding& finding : found.autoconfig)
            if (finding.fetch.status == http::FetchStatus::Cancelled)
                finding.fetch.status = http::FetchStatus::TimedOut;
    for (const SrvFinding& srv : found.srv)
        PG_LOG(LM_INFO, "ClientConfig, [SRV %s.%s: %s, %s %s:%d]", srv.service.label, request.domain.c_str(),
               dns::statusText(srv.status),
               srv.choice.state == SrvChoice::State::Offered      ? "offered"
               : srv.choice.state == SrvChoice::State::NotOffered ? "not offered (\".\")"
                                                                  : "none",
               srv.choice.target.c_str(), srv.choice.port);
    // fetch.url starts as the requested URL, so a fetch that never ran still logs an address.
    for (const AutoconfigFinding& finding : found.autoconfig)
        PG_LOG(LM_INFO, "ClientConfig, [autoconfig %s: %s (HTTP %d, %s), final address %s, %d bytes%s%s]",
               finding.url.c_str(), http::statusText(finding.fetch.status), static_cast<int>(finding.fetch.httpCode),
               finding.fetch.detail.c_str(), finding.fetch.url.c_str(), static_cast<int>(finding.fetch.body.size()),
               finding.file.error.empty() ? "" : ", unusable: ", finding.file.error.c_str());
    return found;
}
