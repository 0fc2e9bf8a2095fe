/*
 * Runs the MX, CNAME and TXT record checks of one DNS stage and sends progress and failure text
 * through the DNS checker singleton. Each check builds a DnsQueryParam, and dnsCheck either
 * queries or reuses a reply already received, turns the records into text lines and matches them
 * against the expected answers. The MX check marks the accepting resolver with passResolver; the
 * CNAME and TXT checks take choosePassedResolver and fail when it yields none. A passed
 * pop./imap./smtp. CNAME hands its target to the checker, and a passed TXT check continues into
 * the SPF check.
 */
#include "checks/dns/DnsRecordChecks.h"

#include "checks/dns/DnsChecker.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace {

// The host a CNAME answer points to: the first line of the form "CNAME host".
bool cnameTarget(const std::vector<std::string>& lines, std::string& host)
{
    // Matches, case-sensitively, the "CNAME host" form that appendRecordText writes without an
    // owner; "CNAME mail.example.net" gives "mail.example.net". Only the first such line counts.
    static const std::string prefix = "CNAME ";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            host = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

// Records the host behind a passed pop./imap./smtp. name for the mail check.
void recordMailHost(const std::string& name, const std::vector<std::string>& actual)
{
    static const std::pair<const char*, MailService> services[] = {
        {"pop.", MailService::Pop3}, {"imap.", MailService::Imap}, {"smtp.", MailService::Smtp}};
    std::string host;
    // The first prefix that fits, ignoring case, decides; the function returns even when the
    // answer has no CNAME line, and then nothing is recorded.
    for (const auto& [prefix, service] : services) {
        if (asciiStartsWithIgnoringCase(name, prefix)) {
            if (cnameTarget(actual, host))
                DnsChecker::instance()->recordMailHost(service, host);
            return;
        }
    }
}

// One configured answer may list several expected answers separated by ";".
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(text, ";", pieces);
    return pieces;
}

// One "MX host pref: n" line.
struct MxLine {
    // The whole line, so it can be matched against the expected answers as written.
    std::string text;
    std::string host;
    // Senders try lower values first; 0 only until parsed.
    int preference = 0;
};

// Parses the "MX host pref: n" lines of appendRecordText: "MX mx1.example.com pref: 10" gives host
// "mx1.example.com" and preference 10. Other lines are skipped.
std::vector<MxLine> mxLines(const std::vector<std::string>& lines)
{
    static const std::string prefix = "MX ";
    static const std::string preference = " pref: ";
    std::vector<MxLine> found;
    for (const std::string& line : lines) {
        // rfind takes the last " pref: "; the at < prefix.size() test drops lines where that
        // marker overlaps "MX ", which would give a negative host length.
        const size_t at = line.rfind(preference);
        if (line.compare(0, prefix.size(), prefix) != 0 || at == std::string::npos || at < prefix.size())
            continue;
        MxLine mx{line, line.substr(prefix.size(), at - prefix.size()), 0};
        // A preference std::stoi cannot read drops only that line.
        try {
            mx.preference = std::stoi(line.substr(at + preference.size()));
        } catch (const std::exception&) {
            continue;
        }
        found.push_back(std::move(mx));
    }
    return found;
}

}  // namespace

// resolvers_ and advice_ take the members, not the moved-from parameters. This works only because
// domainName_ and settings_ are declared before them; reordering the fields would hand them
// uninitialized objects.
DnsRecordChecks::DnsRecordChecks(std::string domainName, DnsSettings settings)
    : domainName_(std::move(domainName)), settings_(std::move(settings)), resolvers_(domainName_, settings_),
      advice_(domainName_, settings_)
{
}

void DnsRecordChecks::notify(int code, const std::string& text)
{
    DnsChecker::instance()->notifyListener(code, text);
}

void DnsRecordChecks::fail(const char* record, const std::string& verdict)
{
    PG_LOG(LM_ERROR, "DnsCheckTask, [%s CHECK FAILED, %s]", record, verdict.c_str());
    notify(CHECK_EVENT_FAILED, verdict);
}

void DnsRecordChecks::dnsConnectFailed(const std::string& recordLabel)
{
    PG_TRACE("DnsCheckTask::dnsConnectFailed");
    const std::string text = advice_.connectFailed(recordLabel);
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， %s]", text.c_str());
    notify(CHECK_EVENT_FAILED, text);
}

// The advice is always sent. Only a wrong answer that has lines also lists what the resolver
// returned, one progress event per line.
void DnsRecordChecks::recordFailed(const char* record, int kind, const std::vector<std::string>& actual)
{
    dnsConnectFailed(advice_.recordLabel(record));
    if (kind != DNS_RESULT_WRONG_ANSWER || actual.empty())
        return;
    for (const std::string& line : DnsAdvice::returnedLines(actual))
        notify(CHECK_EVENT_PROGRESS, line);
}

bool DnsRecordChecks::dnsCheck(int& kind, const DnsQueryParam& query, const std::vector<std::string>& expected,
                               std::vector<std::string>& actual, std::string& message,
                               const dns::QueryOutcome* answered, const AnswerMatch& match)
{
    PG_TRACE("DnsCheckTask::dnsCheck");
    // kind is set on every path, so callers can read it whatever the result.
    kind = DNS_RESULT_PASSED;
    // Nothing expected or no name counts as success with kind skipped, and no query is sent.
    // Callers tell a skip from a pass by this kind.
    if (expected.empty() || query.queryName.empty()) {
        kind = DNS_RESULT_SKIPPED;
        return true;
    }
    std::string reason;
    // With `answered`, the reply already received is turned into lines without a second query;
    // otherwise getDnsInfo asks the current resolver.
    const bool replied = answered != nullptr ? answerLines(reason, query.queryName, *answered, resolvers_.currentDnsAddr(), actual)
                                             : getDnsInfo(reason, query, resolvers_.currentDnsAddr(), actual);
    if (!replied) {
        kind = DNS_RESULT_QUERY_FAILED;
        PG_TRACE_RETURN_LINE();
        return false;
    }

    // The listing of expected against actual lines is logged whether or not they matched.
    const bool matched = answerCheck(settings_.checkType, expected, actual, match);
    std::string listing;
    DnsAdvice::getDnsAddrsInfo(expected, actual, listing);
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS CHECK RESULT , MESSAGE is \r\n%s]", listing.c_str());
    if (matched)
        return true;

    // The caller's message is sent before the listing is appended. The event holds the message
    // alone, and the caller gets the message plus the listing back.
    if (!message.empty())
        notify(CHECK_EVENT_FAILED, message);
    message += listing;
    PG_LOG(LM_ERROR, "DnsCheckTask, [DNS CHECK FAILED, MESSAGE is \r\n%s]", message.c_str());
    kind = DNS_RESULT_WRONG_ANSWER;
    return false;
}

bool DnsRecordChecks::dnsMxCheck()
{
    // The resolver lists are reloaded on each MX check, before any resolver is tried.
    resolvers_.readResolverLists();
    if (settings_.mxAnswers.empty()) {
        PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [DNS Answers is NULL!]");
        notify(CHECK_EVENT_PROGRESS, "MX 标准答案为空，跳过MX记录检查！");
        return true;
    }

    if (dnsMxAddrsCheck(resolvers_.localResolvers()))
        return true;
    // When only a backup resolver passes, the MX records are right but the local resolvers are
    // not. The advice names the resolver now current, and the check fails.
    if (dnsMxAddrsCheck(resolvers_.backupResolvers())) {
        const std::string& resolver = resolvers_.currentDnsAddr();
        PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Connect FAILED， correct address is %s]", resolver.c_str());
        notify(CHECK_EVENT_FAILED, DnsAdvice::wrongLocalResolver(resolver));
        return false;
    }
    // No resolver passed. Lines kept in lastWrongMx_ are reported as a wrong answer; otherwise the
    // failure is reported as a failed query.
    recordFailed("MX", lastWrongMx_.empty() ? DNS_RESULT_QUERY_FAILED : DNS_RESULT_WRONG_ANSWER, lastWrongMx_);
    return false;
}

bool DnsRecordChecks::dnsMxAddrsCheck(const std::vector<std::string>& dnsAddrs)
{
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS MX RECORDER Checking ! DomainName %s]", domainName_.c_str());
    DnsQueryParam query;
    query.queryName = settings_.mxDomain;
    query.queryType = DNS_TYPE_MX;
    query.limits = settings_.limits;

    return resolvers_.firstAccepted(
        dnsAddrs, query.queryName, DNS_TYPE_MX,
        [&](const std::string& entry, const SocketAddress& address, const dns::QueryOutcome& reply) {
            // tryResolver makes this entry the current resolver, which the logs and advice name;
            // the query is pointed at this one address.
            resolvers_.tryResolver(entry);
            query.dnsServers.assign(1, address);
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS address try, address is [%s]!]", entry.c_str());
            int kind = DNS_RESULT_PASSED;
            std::vector<std::string> actual;
            std::string message;
            // The reply is passed in, so dnsCheck does not query again.
            if (!dnsCheck(kind, query, settings_.mxAnswers, actual, message, &reply, {LineKind::Names, {}})) {
                // Only a wrong answer is remembered; a failed query leaves the earlier lines in
                // place.
                if (kind == DNS_RESULT_WRONG_ANSWER)
                    lastWrongMx_ = actual;
                return false;
            }
            resolvers_.passResolver(address);
            notify(CHECK_EVENT_PROGRESS, "DNS的MX记录检查成功！");
            noteBetterMx(actual);
            PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS MX Check completed!]");
            return true;
        });
}

// Finds the expected MX line with the lowest preference, then reports each unexpected host with a
// strictly lower preference. Example: a at 5, good at 10 and b at 20, with only good expected,
// give one note: a comes before good.
void DnsRecordChecks::noteBetterMx(const std::vector<std::string>& actual)
{
    const std::vector<MxLine> lines = mxLines(actual);
    auto expected = [this](const MxLine& mx) {
        return std::any_of(settings_.mxAnswers.begin(), settings_.mxAnswers.end(), [&](const std::string& answer) {
            return lineMatches(settings_.checkType, LineKind::Names, answer, mx.text);
        });
    };
    // On equal preferences the first expected line stays best. With none expected, nothing is
    // reported.
    const MxLine* best = nullptr;
    for (const MxLine& mx : lines)
        if (expected(mx) && (best == nullptr || mx.preference < best->preference))
            best = &mx;
    if (best == nullptr)
        return;
    std::vector<MxLine> before;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(before),
                 [&](const MxLine& mx) { return mx.preference < best->preference && !expected(mx); });
    // stable_sort keeps reply order among hosts of equal preference.
    std::stable_sort(before.begin(), before.end(),
                     [](const MxLine& a, const MxLine& b) { return a.preference < b.preference; });
    for (const MxLine& mx : before) {
        PG_LOG(LM_INFO, "DnsCheckTask, [MX %s (preference %d) comes before %s]", mx.host.c_str(), mx.preference,
               best->host.c_str());
        notify(CHECK_EVENT_PROGRESS, DnsAdvice::betterMxFirst(mx.host, mx.preference, best->host));
    }
}

bool DnsRecordChecks::resolverFor(const char* record, const std::vector<std::string>& expected)
{
    // With nothing expected, no resolver is needed and dnsCheck later skips.
    if (expected.empty() || resolvers_.choosePassedResolver())
        return true;
    dnsConnectFailed(advice_.recordLabel(record));
    return false;
}

bool DnsRecordChecks::checkRecord(const char* record, const DnsQueryParam& query, const std::vector<std::string>& expected,
                                  int& kind, std::vector<std::string>& actual, std::string& message,
                                  const dns::QueryOutcome* answered, const AnswerMatch& match)
{
    if (dnsCheck(kind, query, expected, actual, message, answered, match))
        return true;
    recordFailed(record, kind, actual);
    return false;
}

bool DnsRecordChecks::dnsCnameCheck()
{
    PG_TRACE("DnsCheckTask::dnsCnameCheck");
    if (settings_.cnameAnswers.empty()) {
        notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录地址答案为空，跳过检查！");
        return true;
    }

    // The first entry that cannot get a resolver or fails ends the whole check, and later names
    // stay unchecked.
    for (const auto& [name, answer] : settings_.cnameAnswers) {
        const std::vector<std::string> expected = split(answer);
        if (!resolverFor("CNAME", expected))
            return false;
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME IMAP Checking ! DNS DomainName %s, Dns Address %s]", name.c_str(),
               resolvers_.currentDnsAddr().c_str());
        notify(CHECK_EVENT_PROGRESS, "正在检查CNAME的" + name + "记录！");

        // The preset text is what dnsCheck sends on a wrong answer.
        std::string message = DnsAdvice::wrongCname();
        std::vector<std::string> actual;
        int kind = DNS_RESULT_PASSED;
        // No reply is passed, so dnsCheck queries the chosen resolver itself.
        if (!checkRecord("CNAME", resolvers_.queryToPassedResolver(name, DNS_TYPE_CNAME), expected, kind, actual,
                         message, nullptr, {LineKind::Names, {}}))
            return false;
        // An entry whose answers split to nothing, or whose name is empty, is skipped and gives no
        // mail host.
        if (kind == DNS_RESULT_SKIPPED) {
            notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录地址答案为空，跳过检查！");
            PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  Jump !]", name.c_str());
            continue;
        }
        recordMailHost(name, actual);
        notify(CHECK_EVENT_PROGRESS, "CNAME的" + name + "记录检查成功！");
        PG_LOG(LM_INFO, "DnsCheckTask, [DNS CNAME %s Check  successfully !]", name.c_str());
    }
    notify(CHECK_EVENT_PROGRESS, "DNS的CNAME记录检查完成！");
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS CNAME Check completed!]");
    return true;
}

bool DnsRecordChecks::dnsTxtCheck()
{
    PG_TRACE("DnsCheckTask::dnsTxtCheck");
    const std::string& name = settings_.txtDomain;
    const std::vector<std::string>& expected = settings_.txtAnswers;
    if (!resolverFor("TXT", expected))
        return false;
    std::string message = DnsAdvice::wrongTextRecord("TXT", name);
    PG_LOG(LM_INFO, "DnsCheckTask, [DNS TXT RECORDER Checking ! DNS DomainName %s, Dns Address %s]", name.c_str(),
           resolvers_.currentDnsAddr().c_str());
    const DnsQueryParam query = resolvers_.queryToPassedResolver(name, DNS_TYPE_TXT);
    // The reply is kept as records: an SPF record may be split into several strings.
    dns::QueryOutcome reply;
    // The query is sent only when dnsCheck would not skip; otherwise `reply` stays default and is
    // never read.
    if (!expected.empty() && !name.empty())
        reply = sendQuery(query);
    // The rule reads `reply` by reference and is used only in the checkRecord call below, so it
    // sees the same records that dnsCheck gets.
    const AnswerMatch spfAsRecord{LineKind::Text, [&](const std::string& answer) {
                                      return spfAnswerReached(answer, name, reply);
                                  }};
    int kind = DNS_RESULT_PASSED;
    std::vector<std::string> actual;
    if (!checkRecord("TXT", query, expected, kind, actual, message, &reply, spfAsRecord))
        return false;
    // A skip returns before the SPF check and leaves txtRecords_ unchanged.
    if (kind == DNS_RESULT_SKIPPED) {
        notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录地址答案为空，跳过检查！");
        PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  Jump !]");
        return true;
    }
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS TXT Check  completed!]");
    notify(CHECK_EVENT_PROGRESS, "DNS的TXT记录检查成功！");
    // The records are kept for the SPF check, and its result becomes the TXT check's result.
    txtRecords_ = reply.records;
    return dnsSpfCheck(name);
}
