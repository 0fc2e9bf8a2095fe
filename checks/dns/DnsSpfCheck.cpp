/*
 * Validates the domain's SPF record and tells whether a returned SPF record reaches an expected
 * SPF answer. Both paths go through spfWalk, which evaluates a record text once per run by
 * querying the resolver chosen earlier. It keeps the verdict beside the walk, so the validity
 * check and the answer matching share the queries made for one record. dnsSpfCheck turns at most
 * one verdict into advice text and reports it through fail.
 */
#include "checks/dns/DnsRecordChecks.h"

#include "checks/dns/DnsRecordText.h"
#include "platform/log/Log.h"

namespace {

// The SPF record an expected TXT answer holds ("TEXT v=spf1 ..." or "v=spf1 ..."); "" for
// any other answer.
std::string expectedSpfRecord(const std::string& answer)
{
    const std::string record = withoutTextPrefix(answer);
    return spf::isSpfRecord(record) ? record : std::string();
}

}  // namespace

const spf::Walk& DnsRecordChecks::spfWalk(const std::string& name, const std::string& record, spf::Verdict& verdict)
{
    // The cache key is the record text alone, so another name with the same record reuses the
    // first walk and its verdict.
    auto known = spfWalks_.find(record);
    if (known == spfWalks_.end()) {
        // The unique_ptr keeps the returned reference valid as entries are added. The callback
        // reads resolvers_.passedDnsIp() when each query is sent, so a resolver must be chosen
        // before a walk starts.
        auto walk = std::make_unique<spf::Walk>(
            [this](const std::string& target, uint16_t type, std::vector<dns::DnsRecord>& records) {
                return dns::query(target, type, resolvers_.passedDnsIp(), settings_.limits, records);
            });
        const spf::Verdict result = walk->walk(name, record);
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s needs %d DNS lookups, %d queries sent to count them]", name.c_str(),
               result.lookups, walk->queriesSent());
        known = spfWalks_.emplace(record, std::make_pair(result, std::move(walk))).first;
    }
    verdict = known->second.first;
    return *known->second.second;
}

std::optional<bool> DnsRecordChecks::spfAnswerReached(const std::string& answer, const std::string& name,
                                                      const dns::QueryOutcome& reply)
{
    const std::string expected = expectedSpfRecord(answer);
    // nullopt, not false, marks an answer that holds no SPF record. This keeps "not SPF" apart
    // from "SPF record not reached".
    if (expected.empty())
        return std::nullopt;
    // One SPF record must reach every host term the provider needs; with several records
    // the validity step names the fault.
    for (const std::string& record : spf::spfRecords(reply.records)) {
        spf::Verdict unused;
        if (spfWalk(name, record, unused).reaches(expected, name))
            return true;
    }
    return false;
}

bool DnsRecordChecks::dnsSpfCheck(const std::string& name)
{
    const std::vector<std::string> spfRecords = spf::spfRecords(txtRecords_);
    // Having no SPF record is not a fault here: the check passes and only logs it.
    if (spfRecords.empty()) {
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s not validated: no SPF record]", name.c_str());
        return true;
    }

    std::string failure;
    // With several SPF records no walk is made; the count itself is the failure.
    if (spfRecords.size() > 1) {
        failure = advice_.spfRecordCount(name, spfRecords.size());
    } else {
        spf::Verdict verdict;
        spfWalk(name, spfRecords.front(), verdict);
        switch (verdict.fault) {
        case spf::Verdict::NONE: break;
        case spf::Verdict::SYNTAX: failure = DnsAdvice::spfSyntaxError(verdict.domain, verdict.term); break;
        case spf::Verdict::UNRESOLVABLE: failure = DnsAdvice::spfUnresolvable(name, verdict.target); break;
        case spf::Verdict::TEMPORARY: failure = DnsAdvice::spfTemporary(name, verdict.target); break;
        case spf::Verdict::TOO_MANY_LOOKUPS: failure = DnsAdvice::spfTooManyLookups(name, verdict.lookups); break;
        case spf::Verdict::TOO_MANY_VOID_LOOKUPS: failure = DnsAdvice::spfVoidLookups(name, verdict.voidLookups); break;
        case spf::Verdict::TOO_MANY_MX_NAMES:
            failure = DnsAdvice::spfTooManyMxNames(name, verdict.term, verdict.mxNames);
            break;
        case spf::Verdict::PERMISSIVE_ALL: failure = DnsAdvice::spfPermissiveAll(name, verdict.term); break;
        }
    }
    if (failure.empty()) {
        PG_LOG(LM_INFO, "DnsCheckTask, [SPF of %s is valid]", name.c_str());
        return true;
    }
    fail("SPF", failure);
    return false;
}
