#pragma once

#include "framework/CheckerTaskBase.h"
#include "platform/net/DnsClient.h"

#include <cstdint>
#include <map>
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
    explicit DnsCheckTask(const std::string& domainName);

    void execute() override;

    // Resolver lists: the host's own resolvers, and the public ones that are not local.
    void getDnsAddrs(std::vector<std::string>& backupDnsAddrs, std::vector<std::string>& localDnsAddrs);
    // Fills cnameAnswers from the configuration.
    void getCnameConfig();
    // Sends the final failure advice for one record kind.
    void dnsConnectFailed(const std::string& recordLabel);
    // The correct records that end the advice, one indented line each.
    std::string getCorrectAnswers();

    // Sends one query and turns every record of the reply into text lines. False when the
    // query failed; `message` then holds the reason.
    static bool getDnsInfo(std::string& message, const DnsQueryParam& query, const DnsCheckTask& task,
                           std::vector<std::string>& answers);

    bool dnsMxCheck();
    bool dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs);
    bool dnsCnameCheck();
    bool dnsTxtCheck();
    // Queries once and compares; on a wrong answer sends `message` (when not empty).
    bool dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                  std::vector<std::string>& actual, std::string& message);

    static void getDnsAddrsInfo(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                                std::string& out);
    static bool answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
    static bool answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

    const std::map<std::string, std::string>& getCnameAnswers() const { return cnameAnswers; }

private:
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
    uint32_t passedDnsIp = 0;
    std::string currentDnsAddr;
    std::vector<std::string> mxAnswerLines;
    std::map<std::string, std::string> cnameAnswers;

    std::vector<std::string> mxAnswers;  // the configured MX answers, in key order
    std::vector<std::string> localResolvers;  // filled by the MX check, asked again when it was skipped
    std::vector<std::string> backupResolvers;
    dns::DnsQueryLimits queryLimits;
    bool resolverSearched = false;
};
