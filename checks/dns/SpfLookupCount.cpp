/*
 * Counts the DNS-querying terms a receiver spends on one SPF record, following include and
 * redirect targets through the injected TXT lookup. count resets the verdict, memo and path;
 * countRecord walks the terms and calls follow for each target, which fetches that target's one
 * SPF record and recurses into countRecord. counted_ keeps each target's total so a repeated name
 * is fetched once, path_ holds the open chain to catch loops, and queries_, which count never
 * resets, caps fetches for the object's life. A fault set anywhere ends the walk at the next term
 * and replaces the count.
 */
#include "checks/dns/SpfLookupCount.h"

#include "platform/util/StringParser.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace spf {

namespace {

constexpr uint16_t kTypeTxt = 16;
// Every target costs its own term, so a walk past these bounds is over the limit anyway.
constexpr size_t kMaxDepth = MAX_LOOKUPS;
constexpr int kMaxQueries = 2 * MAX_LOOKUPS;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> terms(const std::string& record)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(record, " ", pieces);
    if (!pieces.empty())
        pieces.erase(pieces.begin());  // "v=spf1"
    return pieces;
}

// A mechanism's name (lower case, qualifier dropped) and its argument after ':' or '='
// ("" when there is none); `separator` tells which one followed the name.
struct Term {
    std::string name;
    char separator = 0;
    std::string argument;
};

Term parse(const std::string& text)
{
    // A leading qualifier is skipped, and a '/' suffix leaves the argument empty: "-a/24" gives
    // name "a" and separator '/'.
    const size_t start = !text.empty() && std::string_view("+-~?").find(text[0]) != std::string_view::npos ? 1 : 0;
    const size_t end = text.find_first_of(":=/", start);
    Term term;
    term.name = lower(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end != std::string::npos) {
        term.separator = text[end];
        if (term.separator != '/')
            term.argument = text.substr(end + 1);
    }
    return term;
}

bool queriesDns(const Term& term)
{
    return term.name == "a" || term.name == "mx" || term.name == "ptr" || term.name == "exists";
}

}  // namespace

std::vector<std::string> spfRecords(const std::vector<dns::DnsRecord>& txtRecords)
{
    std::vector<std::string> records;
    for (const dns::DnsRecord& record : txtRecords) {
        if (record.type != kTypeTxt)
            continue;
        std::string text;
        for (const std::string& piece : record.rdata)
            text += piece;
        if (lower(text.substr(0, 6)) == "v=spf1" && (text.size() == 6 || text[6] == ' '))
            records.push_back(text);
    }
    return records;
}

Verdict LookupCounter::count(const std::string& domain, const std::string& record)
{
    verdict_ = Verdict();
    counted_.clear();
    path_.assign(1, lower(domain));
    const int lookups = countRecord(record);
    if (verdict_.fault == Verdict::NONE) {
        verdict_.lookups = lookups;
        if (lookups > MAX_LOOKUPS)
            verdict_.fault = Verdict::TOO_MANY_LOOKUPS;
    }
    return verdict_;
}

int LookupCounter::countRecord(const std::string& record)
{
    const std::vector<std::string> all = terms(record);
    // Found before the loop because an "all" anywhere in the record cancels a redirect, even one
    // written before it.
    const bool hasAll = std::any_of(all.begin(), all.end(), [](const std::string& t) { return parse(t).name == "all"; });
    int lookups = 0;
    std::string redirect;
    for (const std::string& text : all) {
        const Term term = parse(text);
        if (queriesDns(term)) {
            ++lookups;
        } else if (term.name == "include" && term.separator == ':') {
            lookups += 1 + follow(term.argument);
        } else if (term.name == "redirect" && term.separator == '=' && redirect.empty()) {
            redirect = term.argument;  // evaluated after every mechanism, and only without "all"
        }
        if (verdict_.fault != Verdict::NONE)
            return lookups;
    }
    if (!redirect.empty() && !hasAll)
        lookups += 1 + follow(redirect);
    return lookups;
}

int LookupCounter::follow(const std::string& target)
{
    if (target.find('%') != std::string::npos)
        return 0;
    const std::string key = lower(target);
    if (const auto known = counted_.find(key); known != counted_.end())
        return known->second;
    // The path holds the root plus the open targets; at eleven entries the term being followed is
    // at least the eleventh counted, so the walk can stop as over the limit.
    if (std::find(path_.begin(), path_.end(), key) != path_.end() || path_.size() > kMaxDepth ||
        queries_ >= kMaxQueries) {
        overLimit();
        return 0;
    }

    std::vector<dns::DnsRecord> records;
    ++queries_;
    const int status = lookup_(target, records);
    const std::vector<std::string> found = status == dns::DNS_STATUS_SUCCESS ? spfRecords(records)
                                                                            : std::vector<std::string>();
    // No record, several records or a failed query all make the target unresolvable, and nothing
    // is memoised for it.
    if (found.size() != 1) {
        verdict_.fault = Verdict::UNRESOLVABLE;
        verdict_.target = target;
        return 0;
    }
    // A target stays on path_ only while its record is counted, so one included from two branches
    // is a memo hit, not a loop.
    path_.push_back(key);
    const int lookups = countRecord(found.front());
    path_.pop_back();
    counted_.emplace(key, lookups);
    return lookups;
}

void LookupCounter::overLimit()
{
    verdict_.fault = Verdict::TOO_MANY_LOOKUPS;
    // count leaves this value in place because the fault is already set.
    verdict_.lookups = MAX_LOOKUPS + 1;
}

}  // namespace spf
