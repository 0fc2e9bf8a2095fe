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

    // The lines a resolver gave after a wrong answer: a heading, then one line each.
    static std::vector<std::string> returnedLines(const std::vector<std::string>& actual);
    // An MX host of better preference than the expected one (`expectedHost`).
    static std::string betterMxFirst(const std::string& host, int preference, const std::string& expectedHost);

    // SPF records of `name` that receivers reject: several of them, too many lookups, a
    // target that does not resolve, a syntax error (in the record of `name`, which may be
    // an included one), too many lookups that found nothing, an "mx" with too many names;
    // a target that cannot be asked for now; a record that lets any host send.
    std::string spfRecordCount(const std::string& name, size_t count) const;
    static std::string spfTooManyLookups(const std::string& name, int lookups);
    static std::string spfUnresolvable(const std::string& name, const std::string& target);
    static std::string spfSyntaxError(const std::string& name, const std::string& term);
    static std::string spfVoidLookups(const std::string& name, int voidLookups);
    static std::string spfTooManyMxNames(const std::string& name, const std::string& term, int names);
    static std::string spfTemporary(const std::string& name, const std::string& target);
    static std::string spfPermissiveAll(const std::string& name, const std::string& allTerm);

    // DMARC records of `domain` that receivers ignore: several of them, a malformed tag.
    static std::string dmarcRecordCount(const std::string& domain, size_t count);
    static std::string dmarcSyntaxError(const std::string& domain, const std::string& tag);
    // A tag of a DKIM or DMARC `record` whose value is not the expected one.
    static std::string tagMismatch(const char* record, const std::string& domain, const std::string& tag,
                                   const std::string& actual, const std::string& expected);
    // The DKIM key of `selector` at `domain`: revoked, unreadable, too short, in test mode.
    static std::string dkimRevoked(const std::string& domain, const std::string& selector);
    static std::string dkimUnreadable(const std::string& domain, const std::string& selector);
    static std::string dkimShortKey(const std::string& domain, const std::string& selector, int bits);
    static std::string dkimTesting(const std::string& selector);

    // The stage's verdict on a mailbox domain that is no domain name.
    static std::string invalidMailDomain(const std::string& domain);

private:
    const std::string& domainName_;
    const DnsSettings& settings_;
};
