#pragma once

#include "checks/dns/clientconfig/ClientConfigSettings.h"
#include "platform/net/DnsClient.h"

#include <map>
#include <string>
#include <vector>

// A TXT record checked beside SPF: "DKIM" or "DMARC".
struct AuthRecordSettings {
    const char* label;
    std::string name;                   // the domain put in; "" when none is configured
    std::vector<std::string> expected;  // a tag list whole, else the answers split at ";";
                                        // nothing expected (or no name): not checked
};

// The DNS stage's settings (section "DnsCheck"), read once when the stage starts, with
// "Default_Domain" already replaced by the mailbox's domain.
struct DnsSettings {
    // The most `mx<n>` and `cnameDomain<n>` entries one run reads, whatever the counts say.
    static constexpr int kMaxEntries = 1000;

    std::string resolvConf;                    // the file whose nameserver lines are the host's resolvers
    std::vector<std::string> publicResolvers;  // publicDns split at ";": the built-in twelve when absent
    dns::DnsQueryLimits limits;                // queryTimeout (ms per attempt), queryRetries
    std::string mxDomain;                      // the name whose MX records are asked
    std::vector<std::string> mxAnswers;        // the non-empty mx<n>, in key order
    std::map<std::string, std::string> cnameAnswers;  // cnameDomain<n> -> cnameAnswer<n>, the first of a name
    std::string txtDomain;                     // the name whose TXT records are asked
    std::vector<std::string> txtAnswers;       // txt split at ";"
    AuthRecordSettings dkim{"DKIM", "", {}};
    AuthRecordSettings dmarc{"DMARC", "", {}};
    int checkType = 1;                         // 0 strict, 1 left, else loose
    bool versionUse = false;                   // the advice lists both editions
    std::string spfAnswer;                     // the SPF text the advice shows
    ClientConfigSettings clientConfig;         // clientConfig: what mail clients find, checked
};

// Reads the DNS stage's settings for a mailbox of `domainName`.
DnsSettings readDnsSettings(const std::string& domainName);
