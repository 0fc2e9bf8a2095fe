/*
 * Decides whether a published client setting matches the provider's server by kind, host name and
 * the (port, security) pairs the provider names, falling back to the standard port only when no
 * named port shares its TLS class.
 */
#include "checks/dns/clientconfig/ClientConfigComparison.h"

#include "platform/util/AsciiCase.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kSubmissionsPort = 465;

std::string_view withoutTrailingDot(std::string_view name)
{
    // A lone "." is kept, so the root name never becomes empty.
    return name.size() > 1 && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
}

bool implicitTls(TransportSecurity security) { return security == TransportSecurity::Tls; }

// A client configured with `published` works where the server runs `provided`.
bool compatible(TransportSecurity published, TransportSecurity provided)
{
    return published == provided || (published == TransportSecurity::StartTls && provided == TransportSecurity::None);
}

// The (port, security) pairs the provider's settings name for the server's kind.
std::vector<std::pair<int, TransportSecurity>> providedPorts(const ProviderServer& provider)
{
    std::vector<std::pair<int, TransportSecurity>> ports{{provider.port, provider.security}};
    for (const int port : provider.alternatePorts)
        ports.emplace_back(port, port == kSubmissionsPort ? TransportSecurity::Tls : TransportSecurity::StartTls);
    return ports;
}

}  // namespace

bool sameHostName(const std::string& a, const std::string& b)
{
    return asciiEqualsIgnoringCase(withoutTrailingDot(a), withoutTrailingDot(b));
}

bool agreesWithProvider(const PublishedServer& published, const ProviderServer& provider)
{
    if (published.kind != provider.kind || !sameHostName(published.host, provider.host))
        return false;
    bool classNamed = false;
    for (const auto& [port, security] : providedPorts(provider)) {
        if (published.port == port && compatible(published.security, security))
            return true;
        // For example, provider 143 STARTTLS and published 993 TLS: no pair matches and none is
        // implicit TLS, so 993, the standard port, is accepted.
        classNamed = classNamed || implicitTls(security) == implicitTls(published.security);
    }
    // When classNamed is true, any port of that class other than a named one is refused.
    return !classNamed && published.port == defaultPort(published.kind, published.security);
}
