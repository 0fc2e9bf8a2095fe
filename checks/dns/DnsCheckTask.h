#pragma once

#include "checks/dns/DnsSettings.h"
#include "framework/CheckerTaskBase.h"
#include "platform/net/DnsClient.h"
#include "platform/net/DnsQueryBatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint16_t DNS_TYPE_CNAME = 5;
constexpr uint16_t DNS_TYPE_SOA = 6;
constexpr uint16_t DNS_TYPE_MX = 15;
constexpr uint16_t DNS_TYPE_TXT = 16;

// Query option: bypass the resolver cache (the client keeps none, so every answer
// comes from the resolver asked).
constexpr uint32_t DNS_QUERY_BYPASS_CACHE = 8;

// One query as a record check asks it.
struct DnsQueryParam {
    std::string queryName;
    uint16_t queryType = 0;
    uint32_t queryOptions = DNS_QUERY_BYPASS_CACHE;
    std::vector<uint32_t> dnsServers;  // IPv4, network byte order; the checks give exactly one
    dns::DnsQueryLimits limits;
};

// What dnsCheck found.
enum DnsResultKind {
    DNS_RESULT_QUERY_FAILED = 0,  // no reply, an error status, no such name or record
    DNS_RESULT_WRONG_ANSWER = 1,  // a reply, but no answer matched
    DNS_RESULT_SKIPPED = 2,       // nothing expected or no name: no query was sent
    DNS_RESULT_PASSED = 3,
};

// One run of the DNS stage for one domain: the MX, CNAME and TXT checks, in that order,
// each asking chosen resolvers and comparing the answers with the configured ones.
class DnsCheckTask : public CheckerTaskBase {
public:
    DnsCheckTask(const std::string& domainName, DnsSettings settings);

    void execute() override;

    // Resolver lists: the host's own resolvers, and the public ones that are not local.
    void getDnsAddrs(std::vector<std::string>& backupDnsAddrs, std::vector<std::string>& localDnsAddrs);
    // Sends the final failure advice for one record kind.
    void dnsConnectFailed(const std::string& recordLabel);
    // The correct records that end the advice, one indented line each.
    std::string getCorrectAnswers();

    // Sends one query and turns every record of the reply into text lines. False when the
    // query failed; `message` then holds the reason.
    static bool getDnsInfo(std::string& message, const DnsQueryParam& query, const DnsCheckTask& task,
                           std::vector<std::string>& answers);
    // The same for a query already answered.
    static bool answerLines(std::string& message, const std::string& queryName, const dns::QueryOutcome& outcome,
                            const DnsCheckTask& task, std::vector<std::string>& answers);

    bool dnsMxCheck();
    bool dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs);
    bool dnsCnameCheck();
    bool dnsTxtCheck();
    // The SPF record of `name` is one that receivers accept (one record, at most ten lookups).
    bool dnsSpfCheck(const std::string& name);
    bool dnsDkimCheck() { return dnsAuthRecordCheck(settings.dkim); }
    bool dnsDmarcCheck() { return dnsAuthRecordCheck(settings.dmarc); }
    // Queries once (or takes `answered`, the reply to that query) and compares; on a wrong
    // answer sends `message` (when not empty).
    bool dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                  std::vector<std::string>& actual, std::string& message,
                  const dns::QueryOutcome* answered = nullptr);

    static void getDnsAddrsInfo(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                                std::string& out);
    static bool answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

private:
    bool dnsAuthRecordCheck(const AuthRecordSettings& record);
    // The TXT records of `name` asked of the chosen resolver and compared with `expected`;
    // on failure the record's wrong-answer text and advice are sent.
    bool checkTextRecord(const char* record, const std::string& name, const std::vector<std::string>& expected,
                         int& kind);
    // Asks every resolver of `list` at once and hands their replies to `accept` in list
    // order (entry, address, reply) until it takes one; false when it takes none. Entries
    // that are no IPv4 address are skipped.
    using ReplyJudge = std::function<bool(const std::string&, uint32_t, const dns::QueryOutcome&)>;
    bool firstAccepted(const std::vector<std::string>& list, const std::string& name, uint16_t type,
                       const ReplyJudge& accept);

    // A query of `type` for `name` to the resolver the CNAME and TXT checks ask.
    DnsQueryParam queryToPassedResolver(const std::string& name, uint16_t type) const;
    // When the MX check passed no resolver: the first resolver, local before public, that
    // answers at all becomes the one the CNAME and TXT checks ask. False when none answers.
    bool choosePassedResolver();
    // True when a resolver is there for the expected answers of `record` (none is needed
    // when nothing is expected); otherwise sends the record's advice.
    bool resolverFor(const char* record, const std::vector<std::string>& expected);
    // dnsCheck, and the record's advice when it fails.
    bool checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                     int& kind, std::vector<std::string>& actual, std::string& message);
    void notify(int code, const std::string& text);

    std::string domainName;
    const DnsSettings settings;
    uint32_t passedDnsIp = 0;
    std::string currentDnsAddr;

    std::vector<std::string> localResolvers;  // filled by the MX check, asked again when it was skipped
    std::vector<std::string> backupResolvers;
    bool resolverSearched = false;
};
