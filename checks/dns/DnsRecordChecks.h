#pragma once

#include "checks/dns/DnsAdvice.h"
#include "checks/dns/DnsRecordQuery.h"
#include "checks/dns/DnsResolverChoice.h"
#include "checks/dns/DnsSettings.h"

#include <string>
#include <vector>

// What dnsCheck found.
enum DnsResultKind {
    DNS_RESULT_QUERY_FAILED = 0,  // no reply, an error status, no such name or record
    DNS_RESULT_WRONG_ANSWER = 1,  // a reply, but no answer matched
    DNS_RESULT_SKIPPED = 2,       // nothing expected or no name: no query was sent
    DNS_RESULT_PASSED = 3,
};

// The record checks of one DNS stage run: MX, CNAME, TXT with its SPF record, DKIM and
// DMARC. Each asks the resolver that `resolvers()` chooses and compares the answers with
// the expected ones; a failed check sends its verdict and advice through the DNS checker.
class DnsRecordChecks {
public:
    DnsRecordChecks(std::string domainName, DnsSettings settings);
    DnsRecordChecks(const DnsRecordChecks&) = delete;
    DnsRecordChecks& operator=(const DnsRecordChecks&) = delete;

    bool dnsMxCheck();
    bool dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs);
    bool dnsCnameCheck();
    bool dnsTxtCheck();
    // The SPF record of `name` is one that receivers accept (one record, at most ten lookups).
    bool dnsSpfCheck(const std::string& name);
    bool dnsDkimCheck() { return dnsAuthRecordCheck(settings_.dkim); }
    bool dnsDmarcCheck() { return dnsAuthRecordCheck(settings_.dmarc); }
    // What the domain publishes for mail clients against the provider's servers (when
    // clientConfig is on); `mailAddress` is the mailbox the autoconfig address names.
    bool dnsClientConfigCheck(const std::string& mailAddress);

    // Queries once (or takes `answered`, the reply to that query) and compares; on a wrong
    // answer sends `message` (when not empty).
    bool dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                  std::vector<std::string>& actual, std::string& message,
                  const dns::QueryOutcome* answered = nullptr);
    // Sends the final failure advice for one record kind.
    void dnsConnectFailed(const std::string& recordLabel);

    // The comparison rules of `checkType` 0, 1 and other values: an expected answer equal
    // to, at the start of, or inside an actual line.
    static bool answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

    const DnsResolverChoice& resolvers() const { return resolvers_; }

private:
    bool dnsAuthRecordCheck(const AuthRecordSettings& record);
    // The TXT records of `name` asked of the chosen resolver and compared with `expected`;
    // on failure the record's wrong-answer text and advice are sent.
    bool checkTextRecord(const char* record, const std::string& name, const std::vector<std::string>& expected,
                         int& kind);
    // True when a resolver is there for the expected answers of `record` (none is needed
    // when nothing is expected); otherwise sends the record's advice.
    bool resolverFor(const char* record, const std::vector<std::string>& expected);
    // dnsCheck, and the record's advice when it fails.
    bool checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                     int& kind, std::vector<std::string>& actual, std::string& message);
    void notify(int code, const std::string& text);

    const std::string domainName_;
    const DnsSettings settings_;
    DnsResolverChoice resolvers_;  // these two refer to the fields above

    DnsAdvice advice_;
};
