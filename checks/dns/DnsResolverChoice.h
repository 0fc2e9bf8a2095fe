#pragma once

#include "checks/dns/DnsRecordQuery.h"
#include "checks/dns/DnsSettings.h"
#include "platform/net/DnsQueryBatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The resolvers a run may ask: the host's own (the nameserver lines of settings.resolvConf,
// a repeated address once), then the public ones that are not local.
struct ResolverLists {
    std::vector<std::string> local;
    std::vector<std::string> backup;
};
ResolverLists resolverLists(const DnsSettings& settings);

// Which resolver the record checks ask. The MX check tries the host's own resolvers, then
// the public ones that are not local; the one that gives the right MX answers is the one
// the CNAME and TXT checks ask. When the MX check passed none (it was skipped), the first
// resolver, local before public, that answers at all takes its place.
class DnsResolverChoice {
public:
    DnsResolverChoice(const std::string& domainName, const DnsSettings& settings);

    // Resolver lists: the host's own resolvers, and the public ones that are not local.
    void getDnsAddrs(std::vector<std::string>& backupDnsAddrs, std::vector<std::string>& localDnsAddrs) const;
    // Reads both lists once for the run (the MX check does, before its first query).
    void readResolverLists() { getDnsAddrs(backupResolvers_, localResolvers_); }
    const std::vector<std::string>& localResolvers() const { return localResolvers_; }
    const std::vector<std::string>& backupResolvers() const { return backupResolvers_; }

    // Asks every resolver of `list` at once and hands their replies to `accept` in list
    // order (entry, address, reply) until it takes one; false when it takes none, or at
    // once when the task is stopped. Entries that are no IP address are skipped.
    using ReplyJudge = std::function<bool(const std::string&, const SocketAddress&, const dns::QueryOutcome&)>;
    bool firstAccepted(const std::vector<std::string>& list, const std::string& name, uint16_t type,
                       const ReplyJudge& accept) const;

    // The resolver being tried (dotted text); after a pass, the one that passed.
    const std::string& currentDnsAddr() const { return currentDnsAddr_; }
    void tryResolver(const std::string& entry) { currentDnsAddr_ = entry; }
    // The resolver whose MX answers were right becomes the one the later checks ask.
    void passResolver(const SocketAddress& address) { passedDnsIp_ = address; }
    const SocketAddress& passedDnsIp() const { return passedDnsIp_; }

    // True when there is a resolver for the CNAME and TXT checks: the MX check's, else the
    // first that answers an SOA query for the domain (searched once). False when none answers.
    bool choosePassedResolver();
    // A query of `type` for `name` to that resolver.
    DnsQueryParam queryToPassedResolver(const std::string& name, uint16_t type) const;

private:
    const std::string& domainName_;
    const DnsSettings& settings_;
    std::vector<std::string> localResolvers_;
    std::vector<std::string> backupResolvers_;
    SocketAddress passedDnsIp_;  // length 0: none
    std::string currentDnsAddr_;
    bool resolverSearched_ = false;
};
