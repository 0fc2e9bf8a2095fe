#pragma once

#include "checks/dns/DnsAdvice.h"
#include "checks/dns/DnsAnswerRules.h"
#include "checks/dns/DnsRecordQuery.h"
#include "checks/dns/DnsResolverChoice.h"
#include "checks/dns/DnsSettings.h"
#include "checks/dns/spf/SpfWalk.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    // The SPF record of `name` (from the TXT check's reply) is one that receivers accept.
    bool dnsSpfCheck(const std::string& name);
    bool dnsDkimCheck();
    bool dnsDmarcCheck();
    // What the domain publishes for mail clients against the provider's servers (when
    // clientConfig is on); `mailAddress` is the mailbox the autoconfig address names.
    bool dnsClientConfigCheck(const std::string& mailAddress);

    // Queries once (or takes `answered`, the reply to that query) and compares under the
    // rule of `checkType`; on a wrong answer sends `message` (when not empty).
    bool dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                  std::vector<std::string>& actual, std::string& message,
                  const dns::QueryOutcome* answered = nullptr, const AnswerMatch& match = {});
    // Sends the final failure advice for one record kind.
    void dnsConnectFailed(const std::string& recordLabel);

    const DnsResolverChoice& resolvers() const { return resolvers_; }

private:
    // True when a resolver is there for the expected answers of `record` (none is needed
    // when nothing is expected); otherwise sends the record's advice.
    bool resolverFor(const char* record, const std::vector<std::string>& expected);
    // The advice of a failed check of `record`; after a wrong answer (`kind`), the lines
    // the resolver gave.
    void recordFailed(const char* record, int kind, const std::vector<std::string>& actual);
    // dnsCheck, and recordFailed when it fails.
    bool checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                     int& kind, std::vector<std::string>& actual, std::string& message,
                     const dns::QueryOutcome* answered = nullptr, const AnswerMatch& match = {});
    // Tells of MX hosts that take mail before the expected one.
    void noteBetterMx(const std::vector<std::string>& actual);
    // The walk of the SPF record `record` of `name` (walked once).
    const spf::Walk& spfWalk(const std::string& name, const std::string& record, spf::Verdict& verdict);
    // An expected TXT answer that is an SPF record, judged against the SPF records of `reply`.
    std::optional<bool> spfAnswerReached(const std::string& answer, const std::string& name,
                                         const dns::QueryOutcome& reply);
    // The start of a configured DKIM or DMARC check: false when no resolver answers, the
    // advice sent.
    bool authCheckStarts(const AuthRecordSettings& record);
    // Whether the resolver answered `name` (`reply`); when not, the advice of a failed query.
    bool authAnswered(const AuthRecordSettings& record, const std::string& name, const dns::QueryOutcome& reply);
    // The record checks of DKIM and DMARC: the reply's record read, then compared.
    bool checkDkimRecord(const AuthRecordSettings& record, const dns::QueryOutcome& reply);
    bool checkDmarcRecord(const AuthRecordSettings& record, const std::string& name, const dns::QueryOutcome& reply);
    // Compares a DKIM or DMARC reply (of `name`) with the expected answers: tag lists tag by
    // tag through `sameTag` (which gives the record's value; nullptr: the reply holds no
    // record), other answers as lines. On a wrong answer sends the first mismatch (or the
    // wrong-answer text) and the advice.
    using TagReader = std::function<bool(const std::string& tag, std::string& actual, const std::string& expected)>;
    bool compareAuthRecord(const AuthRecordSettings& record, const std::string& domain, const std::string& name,
                           const dns::QueryOutcome& reply, const TagReader* sameTag);
    // A record that receivers reject: `verdict` is the stage's failure.
    void fail(const char* record, const std::string& verdict);
    void notify(int code, const std::string& text);

    const std::string domainName_;
    const DnsSettings settings_;
    DnsResolverChoice resolvers_;  // these two refer to the fields above
    DnsAdvice advice_;

    std::vector<std::string> lastWrongMx_;  // the lines of the last wrong MX answer
    std::vector<dns::DnsRecord> txtRecords_;  // the TXT check's reply
    std::map<std::string, std::pair<spf::Verdict, std::unique_ptr<spf::Walk>>> spfWalks_;  // by record
};
