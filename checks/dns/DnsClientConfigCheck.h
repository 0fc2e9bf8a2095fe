#pragma once

#include "checks/common/DnsFindings.h"
#include "checks/dns/clientconfig/ClientConfigComparison.h"
#include "checks/dns/clientconfig/ClientConfigDiscovery.h"
#include "checks/dns/clientconfig/ClientConfigSettings.h"

#include <functional>
#include <string>
#include <vector>

// The client configuration check of the DNS stage: what the domain publishes for mail
// clients (SRV records, the autoconfig file) compared with the provider's servers.
class DnsClientConfigCheck {
public:
    using Notify = std::function<void(int code, const std::string& text)>;

    DnsClientConfigCheck(std::string domainName, std::string mailAddress, const ClientConfigSettings& settings,
                         Notify notify);

    // Asks `resolver` and the published web servers; the events say what was found. True
    // unless a published server disagrees with the provider's or the published file or its
    // server's certificate is refused (or the task was stopped).
    bool run(const SocketAddress& resolver, const dns::DnsQueryLimits& limits, const DnsFindings& findings);

private:
    // The provider's server of `kind`; false when its settings are in error.
    bool providerServer(MailService kind, const DnsFindings& findings, ProviderServer& server) const;
    // Shows the published servers of one source and keeps those that disagree.
    void compare(const std::string& source, const std::vector<PublishedServer>& servers, const DnsFindings& findings);
    // The first autoconfig file a client takes; false when the check fails on the way.
    bool judgeAutoconfig(const ClientConfigDiscovery& found, const DnsFindings& findings, bool& published);

    const std::string domainName_;
    const std::string mailAddress_;
    const ClientConfigSettings& settings_;
    Notify notify_;
    std::vector<std::string> mismatches_;
};
