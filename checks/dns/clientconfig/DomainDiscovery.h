#pragma once

#include "checks/dns/clientconfig/ClientConfigDiscovery.h"

#include <string>
#include <vector>

// Everything a domain publishes about its mail, as a provider's configuration file is made
// from it: the servers mail clients are told to use, and the live DNS records the DNS
// stage compares.
struct FoundServer {
    PublishedServer server;
    std::string source;  // "SRV _imaps._tcp.example.com" or "autoconfig https://..."
    bool fromFile = false;  // from the autoconfig file, not from an SRV record
};

struct DomainRecords {
    std::vector<std::string> mxHosts;  // lowest preference first
    std::vector<std::pair<std::string, std::string>> cnames;  // pop./imap./smtp. name -> target
    std::string spf;                   // the first TXT string beginning "v=spf1"
    std::string dmarc;                 // the first TXT string of _dmarc beginning "v=DMARC1"
};

struct DomainDiscovery {
    std::string domain;
    std::vector<FoundServer> servers;  // the SRV records' servers, then the autoconfig file's
    std::string fileUrl;               // where the file came from; "" when none was usable
    std::vector<std::string> notes;    // addresses passed over, and why (English, for comments)
    DomainRecords records;
    bool resolverAnswered = false;     // some SRV query had a reply: "nothing published" is known
    bool cancelled = false;
};

// Asks for the SRV records and the autoconfig addresses of `request.domain`; when neither
// gives a server, the autoconfig file under the domain of the first MX host, as a mail
// client does. The records are asked beside. The whole bounded by twice `request.timeout`
// (the MX step may follow the first), ended at once by the thread's cancel signal.
DomainDiscovery discoverDomain(const DiscoveryRequest& request);

// The domain a client asks after finding nothing: the MX host without its first label
// ("mx1.mail.example.net" -> "mail.example.net"); "" when that leaves a single label.
std::string mxFallbackDomain(const std::string& mxHost);
