/*
 * Builds the run's two resolver lists and picks the resolver that the CNAME and TXT checks ask.
 * resolverLists reads the host's resolvers and the configured public ones, and readResolverLists
 * stores them through getDnsAddrs. That must happen before choosePassedResolver, because the SOA
 * search reads only the stored lists. firstAccepted is the shared step: it queries a whole list as
 * one batch and offers the replies to a judge in list order. The chosen address stays in
 * passedDnsIp_ for queryToPassedResolver.
 */
#include "checks/dns/DnsResolverChoice.h"

#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/net/Cancellation.h"
#include "platform/net/HostResolvers.h"

#include <algorithm>

ResolverLists resolverLists(const DnsSettings& settings)
{
    ResolverLists lists;
    const auto absent = [](const std::vector<std::string>& list, const std::string& address) {
        return std::find(list.begin(), list.end(), address) == list.end();
    };
    // A local address already kept is not added again, so a resolver named twice in the resolv
    // file is asked once, at its first position.
    for (const std::string& address : hostResolvers(settings.resolvConf)) {
        if (absent(lists.local, address))
            lists.local.push_back(address);
    }
    // A public address is dropped only when it is already local, so a resolver that is both local
    // and public is tried once, in the local list.
    for (const std::string& address : settings.publicResolvers) {
        if (absent(lists.local, address))
            lists.backup.push_back(address);
    }
    return lists;
}

DnsResolverChoice::DnsResolverChoice(const std::string& domainName, const DnsSettings& settings)
    : domainName_(domainName), settings_(settings)
{
}

void DnsResolverChoice::getDnsAddrs(std::vector<std::string>& backupDnsAddrs,
                                    std::vector<std::string>& localDnsAddrs) const
{
    PG_TRACE("DnsCheckTask::getDnsAddrs");
    const ResolverLists lists = resolverLists(settings_);
    for (const std::string& address : lists.local)
        PG_LOG(LM_INFO, "DNSCheckTask, [DNS Address is %s]", address.c_str());
    for (const std::string& address : lists.backup)
        PG_LOG(LM_INFO, "DNSCheckTask, [DNS Backup Address is %s]", address.c_str());
    localDnsAddrs = lists.local;
    backupDnsAddrs = lists.backup;
}

bool DnsResolverChoice::firstAccepted(const std::vector<std::string>& list, const std::string& name, uint16_t type,
                                      const ReplyJudge& accept) const
{
    if (cancelRaised())
        return false;  // stopped: no further list is asked
    std::vector<std::string> entries;
    std::vector<SocketAddress> addresses;
    // Unparsable entries are left out of both vectors together, so entries[i], addresses[i] and
    // batch outcome i always belong to the same resolver.
    for (const std::string& entry : list) {
        SocketAddress address;
        if (!parseResolverAddress(entry, dns::DNS_PORT, address))
            continue;
        entries.push_back(entry);
        addresses.push_back(address);
    }
    // The whole list is queried as one batch. Judging then follows list order, so an earlier
    // resolver that is accepted wins over a later one whatever their reply times.
    dns::QueryBatch batch(name, type, addresses, settings_.limits);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (accept(entries[i], addresses[i], batch.outcome(i)))
            return true;
    }
    return false;
}

DnsQueryParam DnsResolverChoice::queryToPassedResolver(const std::string& name, uint16_t type) const
{
    DnsQueryParam query;
    query.queryName = name;
    query.queryType = type;
    query.dnsServers.assign(1, passedDnsIp_);
    query.limits = settings_.limits;
    return query;
}

bool DnsResolverChoice::choosePassedResolver()
{
    if (passedDnsIp_.length != 0)
        return true;
    // The search runs at most once per run. After a failed search, every later record check gets
    // false at once instead of asking every resolver again.
    if (resolverSearched_)
        return false;
    resolverSearched_ = true;
    // Any reply counts, even an error code; silence, a refusal (REFUSED or an unreachable
    // port), a malformed reply or a stop does not.
    const ReplyJudge answers = [this](const std::string& entry, const SocketAddress& address,
                                      const dns::QueryOutcome& reply) {
        const int status = reply.status;
        if (status == dns::DNS_STATUS_TIMEOUT || status == dns::DNS_STATUS_UNREACHABLE ||
            status == dns::DNS_STATUS_REFUSED || status == dns::DNS_STATUS_MALFORMED_REPLY ||
            status == dns::DNS_STATUS_INVALID_NAME || status == dns::DNS_STATUS_CANCELLED) {
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS address %s does not answer: %s]", entry.c_str(),
                   dns::statusText(status));
            return false;
        }
        passedDnsIp_ = address;
        currentDnsAddr_ = entry;
        PG_LOG(LM_INFO, "DnsCheckTask, [MX check skipped, asking DNS address %s]", entry.c_str());
        return true;
    };
    // Local resolvers are searched first. The public list is asked only when no local one
    // answered, since || stops at the first true.
    if (firstAccepted(localResolvers_, domainName_, DNS_TYPE_SOA, answers) ||
        firstAccepted(backupResolvers_, domainName_, DNS_TYPE_SOA, answers))
        return true;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [MX check skipped and no DNS address answers]");
    return false;
}
