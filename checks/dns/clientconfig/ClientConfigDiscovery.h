#pragma once

#include "checks/common/MailSecurity.h"
#include "checks/dns/clientconfig/AutoconfigXml.h"
#include "checks/dns/clientconfig/SrvRecords.h"
#include "platform/net/DnsClient.h"
#include "platform/net/HostAddress.h"
#include "platform/net/HttpFetch.h"

#include <chrono>
#include <string>
#include <vector>

// Where mail clients look for a domain's servers, asked side by side: the six SRV names
// and the autoconfig addresses, every host name resolved by the one resolver given.
struct DiscoveryRequest {
    std::string domain;               // as DNS names it
    std::string address;              // the mailbox, for the placeholders and the first address
    std::vector<std::string> urls;    // autoconfig addresses, in the order a client tries them
    bool askSrv = true;
    SocketAddress resolver;
    dns::DnsQueryLimits limits;
    TlsTrust trust;
    std::chrono::milliseconds timeout{10000};  // for everything together
};

struct SrvFinding {
    SrvService service;
    int status = dns::DNS_STATUS_TIMEOUT;  // of the query
    SrvChoice choice;
};

struct AutoconfigFinding {
    std::string url;          // as asked
    http::FetchResult fetch;  // status TimedOut when the time ran out first
    AutoconfigFile file;      // read when the fetch brought a body
};

struct ClientConfigDiscovery {
    std::vector<SrvFinding> srv;                // srvServices() order; empty without askSrv
    std::vector<AutoconfigFinding> autoconfig;  // the order of `urls`
    bool cancelled = false;
};

// The three addresses of the draft's order: https://autoconfig.<domain>/mail/config-v1.1.xml
// ?emailaddress=<address>, https://<domain>/.well-known/autoconfig/mail/config-v1.1.xml,
// http://autoconfig.<domain>/mail/config-v1.1.xml.
std::vector<std::string> autoconfigUrls(const std::string& domain, const std::string& address);
// The first two for another domain (the MX host's), as a client tries after finding nothing.
std::vector<std::string> secureAutoconfigUrls(const std::string& domain, const std::string& address);

// Everything asked at once; the whole bounded by `request.timeout` and ended at once by the
// calling thread's cancel signal.
ClientConfigDiscovery discoverClientConfig(const DiscoveryRequest& request);

// The addresses of `host` from `resolver` (A records, else AAAA), following CNAME records
// of the answer; none when it has none.
std::vector<std::string> addressesOf(const std::string& host, const SocketAddress& resolver,
                                     const dns::DnsQueryLimits& limits);
