/*
 * Evaluates an SPF record the way a receiver would for a sender that no mechanism matches. It
 * counts DNS-querying terms and void lookups, follows include and redirect targets, and records
 * what each mechanism reaches. walk resets the per-walk state and calls walkRecord. walkRecord
 * parses a record, visits the mechanisms before the first "all", and hands include and redirect
 * targets to follow and a, mx and exists terms to resolve. follow fetches a target's TXT records
 * and recurses into walkRecord. Every query goes through ask, whose cache of answers survives from
 * one walk to the next. The first fault recorded wins, walk turns the totals into the verdict, and
 * reaches checks an expected record against what the last walk recorded.
 */
#include "checks/dns/spf/SpfWalk.h"

#include "checks/dns/DnsNames.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace spf {

namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeMx = 15;
constexpr uint16_t kTypeTxt = 16;
constexpr uint16_t kTypeAaaa = 28;
// Every target costs its own term, so a walk past these bounds is over the limit anyway.
constexpr size_t kMaxDepth = MAX_LOOKUPS;
// Caps how many include and redirect targets are fetched in one walk. Each fetched target needs a
// term of its own, so twice the limit is already past what a walk within the limit can ask.
constexpr int kMaxTargetQueries = 2 * MAX_LOOKUPS;

// A lookup that found nothing: no such name, or no record of the type (a name that
// cannot be asked counts the same).
bool isVoid(int status)
{
    return status == dns::DNS_STATUS_NAME_ERROR || status == dns::DNS_STATUS_NO_RECORDS ||
           status == dns::DNS_STATUS_INVALID_NAME;
}

// Any other failure (SERVFAIL, REFUSED, a time-out, ...) is a temporary error (section 5).
bool isTemporary(int status) { return status != dns::DNS_STATUS_SUCCESS && !isVoid(status); }

// The first `prefix` bits of two addresses of one family are equal.
bool samePrefix(const std::string& network, const std::string& inside, int prefix, bool ip6)
{
    // The buffers are zero-filled and sized for IPv6. An IPv4 address fills only the first 4
    // bytes, which is all that a prefix of up to 32 bits reads.
    std::array<unsigned char, 16> a{};
    std::array<unsigned char, 16> b{};
    const int family = ip6 ? AF_INET6 : AF_INET;
    // An address that does not parse in the given family matches nothing.
    if (::inet_pton(family, network.c_str(), a.data()) != 1 || ::inet_pton(family, inside.c_str(), b.data()) != 1)
        return false;
    // Compares bits most significant first. For prefix 20, bits 0 to 19 cover bytes 0 and 1 whole,
    // and bit 19 is tested in byte 2 with mask 0x80 >> 3 = 0x10. A prefix of 0 matches any
    // parsable address.
    for (int bit = 0; bit < prefix; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((a[bit / 8] & mask) != (b[bit / 8] & mask))
            return false;
    }
    return true;
}

}  // namespace

// Clears all per-walk state except the answer cache and the query count, so a second walk over the
// same names sends nothing already answered. The queried domain starts path_, which makes an
// include back to it a loop.
Verdict Walk::walk(const std::string& domain, const std::string& record)
{
    verdict_ = Verdict();
    followed_.clear();
    reached_.clear();
    path_.assign(1, dnsname::canonical(domain));
    mxTerm_.clear();
    mxNames_ = 0;
    running_ = 0;
    targetQueries_ = 0;

    std::string allTerm;
    const Subtotal total = walkRecord(domain, record, allTerm);
    // A fault met during the walk (syntax, unresolvable target, temporary error, or a loop or
    // depth cut) is returned without these totals.
    if (verdict_.fault != Verdict::NONE)
        return verdict_;
    verdict_.lookups = total.lookups;
    verdict_.voidLookups = total.voids;
    // Only one fault is reported, in this order of precedence: too many lookups, too many void
    // lookups, an mx with too many names, then a permissive "all".
    if (total.lookups > MAX_LOOKUPS) {
        verdict_.fault = Verdict::TOO_MANY_LOOKUPS;
    } else if (total.voids > MAX_VOID_LOOKUPS) {
        verdict_.fault = Verdict::TOO_MANY_VOID_LOOKUPS;
    } else if (!mxTerm_.empty()) {
        verdict_.fault = Verdict::TOO_MANY_MX_NAMES;
        verdict_.term = mxTerm_;
        verdict_.mxNames = mxNames_;
    } else if (!allTerm.empty() && allTerm[0] != '-' && allTerm[0] != '~') {  // "all", "+all", "?all"
        verdict_.fault = Verdict::PERMISSIVE_ALL;
        verdict_.term = allTerm;
    }
    return verdict_;
}

Walk::Subtotal Walk::walkRecord(const std::string& domain, const std::string& text, std::string& allTerm)
{
    const Record record = parseRecord(text);
    // Walking goes on, so reached_ and the counts still cover the parsable terms, but the syntax
    // fault already fixes the verdict.
    if (!record.valid())
        fault(Verdict::SYNTAX, domain, record.badTerm);  // the terms that parse are still walked

    // Mechanisms in order up to the first "all"; "redirect" only when there is no "all".
    const auto all = std::find_if(record.terms.begin(), record.terms.end(),
                                  [](const Term& term) { return term.kind == TermKind::All; });
    // Only the first redirect is used.
    const auto redirect = std::find_if(record.terms.begin(), record.terms.end(),
                                       [](const Term& term) { return term.kind == TermKind::Redirect; });
    Subtotal sum;
    // Terms after the first "all" are never evaluated, and modifiers are skipped in this loop.
    for (auto term = record.terms.begin(); term != all; ++term) {
        if (!term->isMechanism())
            continue;
        reach(*term, domain);
        if (!term->queriesDns())
            continue;
        // Each querying term counts one lookup even when resolve or follow asks nothing. running_
        // is the total in evaluation order, which resolve checks so it stops asking once past the
        // limit.
        ++sum.lookups;
        ++running_;
        if (term->kind == TermKind::Include) {
            // The included record's "all" ends only that record, so it is dropped here.
            std::string unused;
            const Subtotal included = follow(term->domainArgument, unused);
            sum.lookups += included.lookups;
            sum.voids += included.voids;
        } else {
            // resolve returns 1 for a void lookup and 0 otherwise.
            sum.voids += resolve(*term, domain);
        }
    }
    // With no "all" here, a redirect target's "all" may fill it in below.
    allTerm = all != record.terms.end() ? all->text : std::string();
    if (all == record.terms.end() && redirect != record.terms.end()) {
        reach(*redirect, domain);
        ++sum.lookups;
        ++running_;
        // The redirect counts one lookup of its own, and its target's "all" becomes this record's.
        const Subtotal target = follow(redirect->domainArgument, allTerm);
        sum.lookups += target.lookups;
        sum.voids += target.voids;
    }
    return sum;
}

Walk::Subtotal Walk::follow(const std::string& target, std::string& allTerm)
{
    // A target with a macro is known only at evaluation; after a temporary failure the
    // resolver is not asked again (each query would wait its time-out).
    if (hasMacro(target) || verdict_.fault == Verdict::TEMPORARY)
        return Subtotal();
    // Targets are keyed by their canonical name, so names that differ only in case share one
    // fetch.
    const std::string key = dnsname::canonical(target);
    // A target already walked is not fetched again, but its lookups are added again. Two includes
    // of a target with 3 lookups of its own add 1 + 3 each, 8 in all.
    if (const auto known = followed_.find(key); known != followed_.end()) {
        allTerm = known->second.allTerm;
        running_ += known->second.subtotal.lookups;
        return known->second.subtotal;
    }
    // A target already on the path is a loop. A path longer than kMaxDepth, or too many fetched
    // targets, means the walk is past the limit anyway. All three set TOO_MANY_LOOKUPS with the
    // count one past the limit, unless a fault is already set.
    if (std::find(path_.begin(), path_.end(), key) != path_.end() || path_.size() > kMaxDepth ||
        targetQueries_ >= kMaxTargetQueries) {
        if (verdict_.fault == Verdict::NONE) {
            verdict_.fault = Verdict::TOO_MANY_LOOKUPS;
            verdict_.lookups = MAX_LOOKUPS + 1;
        }
        return Subtotal();
    }

    // Counted before the query, so a fetch that fails still uses up the budget.
    ++targetQueries_;
    std::vector<dns::DnsRecord> records;
    const int status = ask(target, kTypeTxt, records);
    if (isTemporary(status)) {
        fault(Verdict::TEMPORARY, target);
        return Subtotal();
    }
    // A void answer is treated as no SPF record; anything but exactly one gives UNRESOLVABLE.
    const std::vector<std::string> found = isVoid(status) ? std::vector<std::string>() : spfRecords(records);
    if (found.size() != 1) {
        fault(Verdict::UNRESOLVABLE, target);  // "none" or several records: a permanent error
        return Subtotal();
    }
    // The target stays on path_ only while it is being walked. It is cached only after its whole
    // record is done, so a mention of it during the recursion counts as a loop.
    path_.push_back(key);
    Followed result;
    result.subtotal = walkRecord(target, found.front(), result.allTerm);
    path_.pop_back();
    followed_.emplace(key, result);
    allTerm = result.allTerm;
    return result.subtotal;
}

int Walk::resolve(const Term& term, const std::string& domain)
{
    if (term.kind == TermKind::Ptr || hasMacro(term.domainArgument) || running_ > MAX_LOOKUPS ||
        verdict_.fault != Verdict::NONE)
        return 0;  // a ptr depends on the sender's address; the rest cannot change the verdict
    // A bare term uses the current record's domain, which inside an include or redirect is that
    // target.
    const std::string name = term.domainArgument.empty() ? domain : term.domainArgument;
    std::vector<dns::DnsRecord> records;
    // exists is asked as an A query, like a.
    int status = ask(name, term.kind == TermKind::Mx ? kTypeMx : kTypeA, records);
    if (term.kind == TermKind::A && isVoid(status))
        status = ask(name, kTypeAaaa, records);  // void only when the name has no address at all
    if (isTemporary(status)) {
        fault(Verdict::TEMPORARY, name);
        return 0;
    }
    if (isVoid(status))
        return 1;
    if (term.kind == TermKind::Mx) {
        // Only records of type MX in the answer count as names.
        const int names = static_cast<int>(std::count_if(records.begin(), records.end(),
                                                         [](const dns::DnsRecord& r) { return r.type == kTypeMx; }));
        // Only the first mx term over the limit is kept, even if a later one gives more names.
        if (names > MAX_MX_NAMES && mxTerm_.empty()) {
            mxTerm_ = term.text;
            mxNames_ = names;
        }
    }
    return 0;
}

// Answers are cached by canonical name and type for the life of the Walk, failures included, so a
// name that failed is not asked again. queries_ counts only calls that reach lookup_. The cached
// records are copied into the caller's vector.
int Walk::ask(const std::string& name, uint16_t type, std::vector<dns::DnsRecord>& records)
{
    const auto key = std::make_pair(dnsname::canonical(name), type);
    auto known = answers_.find(key);
    if (known == answers_.end()) {
        ++queries_;
        std::vector<dns::DnsRecord> found;
        const int status = lookup_(name, type, found);
        known = answers_.emplace(key, std::make_pair(status, std::move(found))).first;
    }
    records = known->second.second;
    return known->second.first;
}

// Redirect is stored as Include, so reaches treats "redirect=x" and "include:x" alike. ptr and all
// are not recorded.
void Walk::reach(const Term& term, const std::string& domain)
{
    Reached entry{term.kind, std::string(), std::string(), 0};
    switch (term.kind) {
    case TermKind::Include:
    case TermKind::Redirect:
        entry.kind = TermKind::Include;
        entry.name = dnsname::canonical(term.domainArgument);
        break;
    case TermKind::A:
    case TermKind::Mx:
    case TermKind::Exists:
        entry.name = dnsname::canonical(term.domainArgument.empty() ? domain : term.domainArgument);
        break;
    case TermKind::Ip4:
    case TermKind::Ip6:
        entry.network = term.network;
        entry.prefix = term.kind == TermKind::Ip4 ? term.ip4Prefix : term.ip6Prefix;
        break;
    default:
        return;
    }
    reached_.push_back(std::move(entry));
}

// Only the first fault is kept. SYNTAX stores the domain and term, and the other faults store the
// name asked.
void Walk::fault(Verdict::Fault fault, const std::string& name, const std::string& term)
{
    if (verdict_.fault != Verdict::NONE)
        return;
    verdict_.fault = fault;
    if (fault == Verdict::SYNTAX) {
        verdict_.domain = name;
        verdict_.term = term;
    } else {
        verdict_.target = name;
    }
}

bool Walk::reached(const Reached& wanted) const
{
    return std::any_of(reached_.begin(), reached_.end(), [&wanted](const Reached& entry) {
        if (entry.kind != wanted.kind)
            return false;
        if (entry.kind == TermKind::Ip4 || entry.kind == TermKind::Ip6)
            return entry.prefix <= wanted.prefix &&
                   samePrefix(entry.network, wanted.network, entry.prefix, entry.kind == TermKind::Ip6);
        // Both names are canonical, so the comparison ignores case.
        return entry.name == wanted.name;
    });
}

bool Walk::reaches(const std::string& expected, const std::string& domain) const
{
    // The expected record is parsed without checking its validity. all, ptr and modifiers other
    // than redirect are skipped, so a record with none of the compared terms is reached trivially.
    for (const Term& term : parseRecord(expected).terms) {
        const TermKind kind = term.kind == TermKind::Redirect ? TermKind::Include : term.kind;
        if (kind != TermKind::Include && kind != TermKind::A && kind != TermKind::Mx && kind != TermKind::Ip4 &&
            kind != TermKind::Ip6 && kind != TermKind::Exists)
            continue;
        // ip4 and ip6 terms also get a name here, but reached compares only their network and
        // prefix.
        Reached wanted{kind, dnsname::canonical(term.domainArgument.empty() ? domain : term.domainArgument), term.network,
                       kind == TermKind::Ip4 ? term.ip4Prefix : term.ip6Prefix};
        if (!reached(wanted))
            return false;
    }
    return true;
}

}  // namespace spf
