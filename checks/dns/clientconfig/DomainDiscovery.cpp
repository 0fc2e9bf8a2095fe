/*
 * Gathers what a domain publishes for mail clients, together with its MX, SPF, DMARC and
 * pop./imap./smtp. CNAME records. discoverDomain starts the record queries as JobBatch jobs that
 * write straight into the result. It runs the SRV and autoconfig discovery meanwhile, then waits
 * for the jobs up to one shared deadline. takeServers turns the findings into FoundServer entries
 * and notes. When no server comes out and an MX host is known, a second discovery asks only the
 * two HTTPS autoconfig addresses under the MX host's parent domain.
 */
#include "checks/dns/clientconfig/DomainDiscovery.h"

#include "checks/dns/DnsRecordQuery.h"
#include "platform/net/JobBatch.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Any status but success yields no records, so callers cannot tell a failed query from an empty
// answer; records of other types in the answer are dropped.
std::vector<dns::DnsRecord> answer(const std::string& name, uint16_t type, const DiscoveryRequest& request)
{
    std::vector<dns::DnsRecord> records;
    if (dns::query(name, type, request.resolver, request.limits, records) != dns::DNS_STATUS_SUCCESS)
        return {};
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [type](const dns::DnsRecord& record) { return record.type != type; }),
                  records.end());
    return records;
}

// The MX hosts of the answer, lowest preference first (the answer's order among equals).
std::vector<std::string> mxHosts(const std::vector<dns::DnsRecord>& records)
{
    // Each record must carry exactly a preference and a non-empty host; a preference strtol cannot
    // read counts as 0. Example: "20 b", "10 a", "10 c" give a, c, b, since stable_sort keeps a
    // before c.
    std::vector<std::pair<long, std::string>> ranked;
    for (const dns::DnsRecord& record : records)
        if (record.rdata.size() == 2 && !record.rdata[1].empty())
            ranked.emplace_back(std::strtol(record.rdata[0].c_str(), nullptr, 10), record.rdata[1]);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> hosts;
    for (const auto& [preference, host] : ranked)
        hosts.push_back(host);
    return hosts;
}

// The first string of a TXT record that begins with `tag`.
std::string firstTxt(const std::vector<dns::DnsRecord>& records, const std::string& tag)
{
    // Only the first string of each record is tested, with a case-sensitive prefix match; "" when
    // none matches.
    for (const dns::DnsRecord& record : records)
        if (!record.rdata.empty() && record.rdata[0].rfind(tag, 0) == 0)
            return record.rdata[0];
    return std::string();
}

// Asks the records the DNS stage compares, each as a job of `batch`.
void askRecords(JobBatch& batch, const DiscoveryRequest& request, DomainRecords& records)
{
    // The jobs hold `request` and `records` by reference, so both must stay alive until the batch
    // has finished.
    const std::string& domain = request.domain;
    batch.add([&] { records.mxHosts = mxHosts(answer(domain, DNS_TYPE_MX, request)); });
    batch.add([&] { records.spf = firstTxt(answer(domain, DNS_TYPE_TXT, request), "v=spf1"); });
    batch.add([&] { records.dmarc = firstTxt(answer("_dmarc." + domain, DNS_TYPE_TXT, request), "v=DMARC1"); });
    // The three pairs are set before any job starts, because each job keeps a reference to its own
    // pair; the vector must not grow afterwards. A target stays "" when there is no CNAME or the
    // query fails.
    records.cnames = {{"pop." + domain, ""}, {"imap." + domain, ""}, {"smtp." + domain, ""}};
    for (auto& cname : records.cnames)
        batch.add([&cname, &request] {
            const std::vector<dns::DnsRecord> found = answer(cname.first, DNS_TYPE_CNAME, request);
            // Only the first record is read, and only when it has exactly one field.
            if (!found.empty() && found.front().rdata.size() == 1)
                cname.second = found.front().rdata[0];
        });
}

// Takes the servers of the SRV records and of the first usable autoconfig file.
void takeServers(const ClientConfigDiscovery& found, const std::string& domain, DomainDiscovery& discovery)
{
    // Any SRV reply other than a timeout or an unreachable resolver counts, even one with no
    // records, so an empty result can be told from a resolver that never answered.
    for (const SrvFinding& srv : found.srv)
        if (srv.status != dns::DNS_STATUS_TIMEOUT && srv.status != dns::DNS_STATUS_UNREACHABLE)
            discovery.resolverAnswered = true;
    // SRV servers come first, in srvServices() order; Absent and NotOffered choices add nothing. A
    // source reads like "SRV _imaps._tcp.example.com".
    for (const SrvFinding& srv : found.srv) {
        if (srv.choice.state != SrvChoice::State::Offered)
            continue;
        std::string source = "SRV ";
        source.append(srv.service.label).append(".").append(domain);
        discovery.servers.push_back({srvServer(srv.service, srv.choice), std::move(source), false});
    }
    for (const AutoconfigFinding& finding : found.autoconfig) {
        const http::FetchResult& fetch = finding.fetch;
        // A failed fetch leaves a note and the next address is tried, as a client would.
        if (fetch.status != http::FetchStatus::Ok) {
            discovery.notes.push_back(finding.url + ": " + http::statusText(fetch.status));
            continue;
        }
        if (!finding.file.error.empty()) {
            discovery.notes.push_back(finding.url + ": not a usable autoconfig file");
            continue;
        }
        // The address recorded is the fetch result's, not the one asked.
        discovery.fileUrl = fetch.url;
        for (const PublishedServer& server : finding.file.servers)
            discovery.servers.push_back({server, "autoconfig " + fetch.url, true});
        // Later addresses are neither read nor noted. A usable file that lists no servers still
        // ends the loop, with fileUrl set and no servers added.
        return;  // a client stops at the first file it can use
    }
}

}  // namespace

// Example: "mx1.mail.example.net." loses its trailing dot and gives "mail.example.net";
// "mx.example" has one dot, so it gives "", and a host without dots does too.
std::string mxFallbackDomain(const std::string& mxHost)
{
    std::string host = mxHost;
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    const auto dot = host.find('.');
    if (dot == std::string::npos || host.find('.', dot + 1) == std::string::npos)
        return std::string();
    return host.substr(dot + 1);
}

DomainDiscovery discoverDomain(const DiscoveryRequest& request)
{
    DomainDiscovery discovery;
    discovery.domain = request.domain;
    {
        // The deadline is taken before any job starts, so the record queries and the discovery
        // share one timeout window.
        const auto deadline = Clock::now() + request.timeout;
        JobBatch records;
        askRecords(records, request, discovery.records);
        // Runs on this thread while the batch's jobs run beside it.
        const ClientConfigDiscovery found = discoverClientConfig(request);
        const bool recordsEnded = records.finish(deadline);
        // A batch that did not end counts as cancelled only when the thread's cancel signal is
        // raised; a plain timeout keeps whatever records arrived.
        discovery.cancelled = found.cancelled || (!recordsEnded && cancelRaised());
        // A cancelled run returns without servers, whatever was found.
        if (discovery.cancelled)
            return discovery;
        takeServers(found, request.domain, discovery);
    }
    // The MX step runs only when nothing gave a server and at least one MX host is known.
    if (!discovery.servers.empty() || discovery.records.mxHosts.empty())
        return discovery;
    const std::string mxDomain = mxFallbackDomain(discovery.records.mxHosts.front());
    // Example: MX host "mx.example.com" for "example.com" gives "example.com" again, so the same
    // addresses are not asked twice.
    if (mxDomain.empty() || mxDomain == request.domain)
        return discovery;
    // The copy keeps the resolver, limits, trust, address and the full timeout. This second step
    // can therefore take as long as the first.
    DiscoveryRequest byMx = request;
    byMx.askSrv = false;
    byMx.urls = secureAutoconfigUrls(mxDomain, request.address);
    const ClientConfigDiscovery found = discoverClientConfig(byMx);
    discovery.cancelled = found.cancelled;
    if (!discovery.cancelled)
        takeServers(found, mxDomain, discovery);
    return discovery;
}
