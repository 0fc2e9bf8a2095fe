// The DKIM and DMARC record checks: the key record and the policy record read as
// verifiers and receivers read them, then compared with the expected answers.
#include "checks/dns/DnsRecordChecks.h"

#include "checks/dns/DkimRecord.h"
#include "checks/dns/DmarcRecord.h"
#include "checks/dns/DnsNames.h"
#include "checks/dns/DnsRecordText.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/util/AsciiCase.h"

namespace {

const std::string kDmarcLabel = "_dmarc.";
// Both labels are matched without regard to ASCII case; their sizes are used to cut the name.
const std::string kDomainKeyLabel = "._domainkey.";

// The domain whose policy "_dmarc.<domain>" holds.
std::string policyDomain(const std::string& name)
{
    // For example, "_DMARC.example.test" gives "example.test". A name without the prefix comes
    // back unchanged, and dnsDmarcCheck relies on that (domain != name) to skip the organizational
    // fallback.
    return asciiStartsWithIgnoringCase(name, kDmarcLabel) ? name.substr(kDmarcLabel.size()) : name;
}

std::vector<std::string> dmarcRecords(const dns::QueryOutcome& reply)
{
    std::vector<std::string> found;
    // Other TXT records at the name are dropped here, so they neither count toward the
    // several-records failure nor get parsed as policy.
    for (std::string& text : txtRecordTexts(reply.records))
        if (dmarc::isDmarcRecord(text))
            found.push_back(std::move(text));
    return found;
}

// No such name, no TXT record or none of DMARC: a receiver asks the organizational domain
// next (RFC 7489 6.6.3); a failed query it does not.
bool noDmarcRecord(const dns::QueryOutcome& reply)
{
    // A successful answer whose TXT records are all non-DMARC counts as no record, just like
    // NXDOMAIN or an empty answer.
    return reply.status == dns::DNS_STATUS_NAME_ERROR || reply.status == dns::DNS_STATUS_NO_RECORDS ||
           (reply.status == dns::DNS_STATUS_SUCCESS && dmarcRecords(reply).empty());
}

// "<selector>._domainkey.<domain>": the selector and the domain; a name of another form is
// the selector, and the mailbox's domain the domain.
void selectorAndDomain(const std::string& name, const std::string& mailDomain, std::string& selector,
                       std::string& domain)
{
    // The label is searched for in a lower-case copy, and the offset is then used on the original
    // name, so selector and domain keep their case. For example, "s1._DomainKey.mail.test" gives
    // selector "s1" and domain "mail.test".
    const size_t at = asciiLower(name).find(kDomainKeyLabel);
    selector = at == std::string::npos ? name : name.substr(0, at);
    domain = at == std::string::npos ? mailDomain : name.substr(at + kDomainKeyLabel.size());
}

// Not configured: nothing asked, nothing reported.
bool configured(const AuthRecordSettings& record)
{
    // Both the expected answers and the record name must be set; either one empty skips the check
    // with success.
    return !record.expected.empty() && !record.name.empty();
}

}  // namespace

bool DnsRecordChecks::authCheckStarts(const AuthRecordSettings& record)
{
    notify(CHECK_EVENT_PROGRESS, std::string("开始检测DNS的") + record.label + "记录");
    // A false from resolverFor ends the check without another event from this method.
    if (!resolverFor(record.label, record.expected))
        return false;
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS %s RECORDER Checking ! DNS DomainName %s, Dns Address %s]", record.label,
           record.name.c_str(), resolvers_.currentDnsAddr().c_str());
    return true;
}

bool DnsRecordChecks::authAnswered(const AuthRecordSettings& record, const std::string& name,
                                   const dns::QueryOutcome& reply)
{
    std::vector<std::string> actual;
    std::string reason;
    if (answerLines(reason, name, reply, resolvers_.currentDnsAddr(), actual))
        return true;
    // The failure goes out with DNS_RESULT_QUERY_FAILED and whatever lines answerLines left in
    // actual.
    recordFailed(record.label, DNS_RESULT_QUERY_FAILED, actual);
    return false;
}

bool DnsRecordChecks::dnsDkimCheck()
{
    const AuthRecordSettings& record = settings_.dkim;
    if (!configured(record))
        return true;
    if (!authCheckStarts(record))
        return false;
    return checkDkimRecord(record, sendQuery(resolvers_.queryToPassedResolver(record.name, DNS_TYPE_TXT)));
}

bool DnsRecordChecks::checkDkimRecord(const AuthRecordSettings& record, const dns::QueryOutcome& reply)
{
    if (!authAnswered(record, record.name, reply))
        return false;
    std::string selector, domain;
    selectorAndDomain(record.name, domainName_, selector, domain);
    const std::vector<std::string> texts = txtRecordTexts(reply.records);
    // Only the first TXT text is read as the key. With no TXT text the key stays empty and the
    // fault checks below are skipped.
    const TagList key = texts.empty() ? TagList() : parseTagList(texts.front());
    dkim::KeyVerdict verdict;
    if (!texts.empty()) {
        // NONE goes on to the answer comparison. The testing flag does not fail the check; it is
        // reported only after success.
        verdict = dkim::checkKey(key);
        PG_LOG(LM_INFO, "DnsCheckTask, [DKIM key %s of %s: fault %d, %d bits]", selector.c_str(), domain.c_str(),
               static_cast<int>(verdict.fault), verdict.bits);
        switch (verdict.fault) {
        case dkim::KeyVerdict::NONE: break;
        case dkim::KeyVerdict::UNREADABLE: fail(record.label, DnsAdvice::dkimUnreadable(domain, selector)); return false;
        case dkim::KeyVerdict::REVOKED: fail(record.label, DnsAdvice::dkimRevoked(domain, selector)); return false;
        case dkim::KeyVerdict::SHORT:
            fail(record.label, DnsAdvice::dkimShortKey(domain, selector, verdict.bits));
            return false;
        }
    }
    // The lambda holds key by reference; it is only called inside compareAuthRecord below, while
    // key is alive.
    const TagReader sameTag = [&key](const std::string& tag, std::string& value, const std::string& expected) {
        value = dkim::effectiveValue(key, tag);
        return dkim::sameValue(tag, value, expected);
    };
    // Without any TXT text no reader is passed, so every tag-list expected answer judges false,
    // while answers without "=" are still compared as lines.
    if (!compareAuthRecord(record, domain, record.name, reply, texts.empty() ? nullptr : &sameTag))
        return false;
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS DKIM Check  completed!]");
    notify(CHECK_EVENT_PROGRESS, "DNS的DKIM记录检查成功！");
    if (verdict.testing)
        notify(CHECK_EVENT_PROGRESS, DnsAdvice::dkimTesting(selector));
    return true;
}

bool DnsRecordChecks::dnsDmarcCheck()
{
    const AuthRecordSettings& record = settings_.dmarc;
    if (!configured(record))
        return true;
    if (!authCheckStarts(record))
        return false;
    std::string name = record.name;
    dns::QueryOutcome reply = sendQuery(resolvers_.queryToPassedResolver(name, DNS_TYPE_TXT));
    const std::string domain = policyDomain(name);
    // The organizational domain is computed from the canonical form of the policy domain, so case
    // and a trailing dot do not defeat the comparison below.
    const std::string organization = dmarc::organizationalDomain(dnsname::canonical(domain));
    // The fallback needs three things: the first reply holds no DMARC record, the configured name
    // carried the "_dmarc." prefix, and the organizational domain differs. For example, if
    // organizationalDomain gives example.test for mail.example.test, the second query asks for
    // "_dmarc.example.test".
    if (noDmarcRecord(reply) && domain != name && !dnsname::sameName(organization, domain)) {
        PG_LOG(LM_INFO, "DnsCheckTask, [No DMARC record at %s, asking the organizational domain %s]", name.c_str(),
               organization.c_str());
        name = kDmarcLabel + organization;
        // The second reply replaces the first and is judged as it stands; there is no third query.
        reply = sendQuery(resolvers_.queryToPassedResolver(name, DNS_TYPE_TXT));
    }
    // The name actually asked is passed on, so the advice and the policy domain name the record
    // that was read.
    return checkDmarcRecord(record, name, reply);
}

bool DnsRecordChecks::checkDmarcRecord(const AuthRecordSettings& record, const std::string& name,
                                       const dns::QueryOutcome& reply)
{
    if (!authAnswered(record, name, reply))
        return false;
    const std::string domain = policyDomain(name);
    const std::vector<std::string> found = dmarcRecords(reply);
    // Several DMARC records fail before any syntax or tag check; the message carries their count.
    if (found.size() > 1) {
        fail(record.label, DnsAdvice::dmarcRecordCount(domain, found.size()));
        return false;
    }
    const TagList policy = found.empty() ? TagList() : parseTagList(found.front());
    // The syntax check runs only when a record was found, so an empty policy is not reported as
    // malformed.
    if (const std::string bad = found.empty() ? std::string() : dmarc::malformedTag(policy); !bad.empty()) {
        fail(record.label, DnsAdvice::dmarcSyntaxError(domain, bad));
        return false;
    }
    const TagReader sameTag = [&policy](const std::string& tag, std::string& value, const std::string& expected) {
        value = dmarc::effectiveValue(policy, tag);
        return dmarc::sameValue(tag, value, expected);
    };
    if (!compareAuthRecord(record, domain, name, reply, found.empty() ? nullptr : &sameTag))
        return false;
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS DMARC Check  completed!]");
    notify(CHECK_EVENT_PROGRESS, "DNS的DMARC记录检查成功！");
    return true;
}

bool DnsRecordChecks::compareAuthRecord(const AuthRecordSettings& record, const std::string& domain,
                                        const std::string& name, const dns::QueryOutcome& reply,
                                        const TagReader* sameTag)
{
    // A tag list ("v=DMARC1; p=reject") is compared tag by tag, in any order; other answers
    // (a "CNAME host" line) as lines.
    std::string mismatch;
    // Answers without "=" give nullopt and are compared as lines (for example a CNAME line).
    // Tag-list answers are checked tag by tag through sameTag, and the first failing tag rejects
    // that answer. mismatch keeps only the first text across all answers, so later answers cannot
    // overwrite it.
    const AnswerMatch match{LineKind::Names, [&](const std::string& answer) -> std::optional<bool> {
                                if (answer.find('=') == std::string::npos)
                                    return std::nullopt;
                                if (sameTag == nullptr)
                                    return false;  // no record to compare
                                for (const Tag& wanted : parseConfiguredTags(answer).tags) {
                                    std::string value;
                                    if ((*sameTag)(wanted.name, value, wanted.value))
                                        continue;
                                    if (mismatch.empty())
                                        mismatch = DnsAdvice::tagMismatch(record.label, domain, wanted.name, value,
                                                                          wanted.value);
                                    return false;
                                }
                                return true;
                            }};
    DnsQueryParam query = resolvers_.queryToPassedResolver(name, DNS_TYPE_TXT);
    // kind starts as passed; kind and actual, as dnsCheck leaves them, are what recordFailed
    // reports.
    int kind = DNS_RESULT_PASSED;
    std::vector<std::string> actual;
    std::string message;  // sent below: the mismatch when there is one
    if (dnsCheck(kind, query, record.expected, actual, message, &reply, match))
        return true;
    // A tag mismatch text, when one was built, replaces the generic wrong-record text.
    notify(CHECK_EVENT_FAILED, mismatch.empty() ? DnsAdvice::wrongTextRecord(record.label, record.name) : mismatch);
    recordFailed(record.label, kind, actual);
    return false;
}
