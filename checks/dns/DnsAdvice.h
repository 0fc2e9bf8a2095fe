#pragma once

#include "checks/dns/DnsSettings.h"

#include <cstddef>
#include <string>
#include <vector>

// The advice texts of the DNS stage: what a failed record check tells the user, ending
// with the records the provider expects.
class DnsAdvice {
public:
    DnsAdvice(const std::string& domainName, const DnsSettings& settings);

    // "[ “domain” ]的" + record: how the advice names a record kind ("MX", "CNAME", ...).
    std::string recordLabel(const char* record) const;
    // The final advice of a failed record check: what to try, then the correct records.
    std::string connectFailed(const std::string& recordLabel) const;
    // The correct records that end the advice, one indented line each.
    std::string getCorrectAnswers() const;

    // The MX answers were right only at the public resolver `resolver`.
    static std::string wrongLocalResolver(const std::string& resolver);
    // The first line of the text of a wrong CNAME answer, or of a wrong TXT-type `record`
    // ("TXT", "DKIM", "DMARC") of `name`.
    static std::string wrongCname();
    static std::string wrongTextRecord(const char* record, const std::string& name);
    // The expected answers and the ones the resolver gave, each list under its heading.
    static void getDnsAddrsInfo(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                                std::string& out);

    // SPF records of `name` that receivers reject: several of them, too many lookups, or
    // a target that does not resolve.
    std::string spfRecordCount(const std::string& name, size_t count) const;
    static std::string spfTooManyLookups(const std::string& name, int lookups);
    static std::string spfUnresolvable(const std::string& name, const std::string& target);

private:
    const std::string& domainName_;
    const DnsSettings& settings_;
};
