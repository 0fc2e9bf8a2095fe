/*
 * Runs --discover. It checks that the address has a domain, then loads the configuration or goes
 * on without one. It builds a discovery request from the DNS settings and the host's first
 * resolver, and runs the discovery under a cancel scope tied to Ctrl-C and TERM. The result is
 * printed as a provider file or as JSON, and each failure ends the run with its own exit status.
 */
#include "app/cli/DiscoverCommand.h"

#include "app/cli/Messages.h"
#include "app/cli/ProviderFile.h"
#include "app/cli/StopSignals.h"
#include "checks/common/ConnectTimeout.h"
#include "checks/dns/DnsChecker.h"
#include "checks/dns/DnsResolverChoice.h"
#include "checks/dns/DnsSettings.h"
#include "framework/Application.h"
#include "framework/config/ConfigFile.h"
#include "platform/net/Cancellation.h"
#include "platform/util/Config.h"
#include "platform/util/FormatText.h"

#include <iostream>

namespace {

constexpr int kNothingPublished = 1;
constexpr int kUsageError = 64;
constexpr int kInterrupted = 130;

// The first of the host's own resolvers (resolvConf), as text and as a socket address;
// false when there is none.
bool hostResolver(const DnsSettings& settings, std::string& text, SocketAddress& resolver)
{
    // Only the first local resolver is tried; a name that resolves to no address counts as none.
    const ResolverLists lists = resolverLists(settings);
    std::vector<SocketAddress> found;
    if (lists.local.empty() || resolveHost(lists.local.front(), dns::DNS_PORT, found) != 0 || found.empty())
        return false;
    text = lists.local.front();
    resolver = found.front();
    return true;
}

}  // namespace

int runDiscover(const CommandLine& options)
{
    const std::string domain = DnsChecker::domainOf(options.address);
    if (domain.empty()) {
        std::cerr << "postgauge-cli: " << formatText(tr("not a mailbox address: %s"), {options.address}) << '\n';
        return kUsageError;
    }
    // Without any configuration the defaults serve: the system's resolvers and trust store.
    const application::Startup startup = application::configure(options.configPath);
    // A missing configuration is accepted only when no --config was given. A named file that is
    // missing, or any other problem, stops the run with 64.
    if (!startup.configured() && !(startup.problem == application::ConfigProblem::NotFound && options.configPath.empty())) {
        std::cerr << "postgauge-cli: " << application::problemText(startup, tr) << '\n';
        return kUsageError;
    }

    const DnsSettings settings = readDnsSettings(domain);
    DiscoveryRequest request;
    request.domain = domain;
    request.address = options.address;
    request.urls = autoconfigUrls(domain, options.address);
    request.limits = settings.limits;
    request.trust = configuredTlsTrust();
    request.timeout = configuredConnectTimeout();
    std::string resolverText;
    if (!hostResolver(settings, resolverText, request.resolver)) {
        std::cerr << "postgauge-cli: " << formatText(tr("no DNS resolver to ask: %s names none"), {settings.resolvConf})
                  << '\n';
        return kUsageError;
    }

    // Ctrl-C and TERM raise the cancel signal that every wait of the discovery watches.
    static CancelSignal interrupted;
    onStopSignal(blockStopSignals(), [] { interrupted.raise(); });

    DomainDiscovery discovery;
    {
        // The scope ends with the block, right after discoverDomain returns.
        CancelScope scope(&interrupted);
        discovery = discoverDomain(request);
    }
    // Checked first, so an interrupted run exits 130 even when some servers were found.
    if (discovery.cancelled)
        return kInterrupted;
    // No servers and no answer from the resolver is told apart from a domain that answered but
    // publishes nothing; both exit 1.
    if (discovery.servers.empty() && !discovery.resolverAnswered) {
        std::cerr << "postgauge-cli: "
                  << formatText(tr("the DNS resolver %s did not answer: nothing could be looked up"),
                                {resolverText})
                  << '\n';
        return kNothingPublished;
    }
    if (discovery.servers.empty()) {
        // A fixed text: scripts read it whatever the language.
        std::cerr << "no mail client configuration is published for " << domain << '\n';
        return kNothingPublished;
    }
    if (options.json)
        std::cout << discoveryJson(discovery) << '\n';
    else
        std::cout << providerFileText(discovery, *Config::instance());
    return 0;
}
