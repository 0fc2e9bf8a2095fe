/*
 * Reads DMARC records on top of TagList, which does the tag splitting. isDmarcRecord picks out
 * candidate TXT records, and malformedTag then checks each tag's value against a rule for that tag
 * name. effectiveValue and sameValue let a caller compare the record in effect with expected
 * values, filling in defaults and treating case, numbers and URI order as the receiver would.
 * organizationalDomain asks libpsl for the registrable domain through one context, loaded on first
 * use and freed when the program ends.
 */
#include "checks/dns/DmarcRecord.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/StringParser.h"

#include <libpsl.h>

#include <algorithm>
#include <set>

namespace dmarc {

namespace {

bool isDigits(const std::string& text, size_t maxLength)
{
    return !text.empty() && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(), asciiIsDigit);
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&value](const char* word) { return asciiEqualsIgnoringCase(value, word); });
}

std::vector<std::string> split(const std::string& text, const char* separator)
{
    // Empty pieces are kept, so "a,,b" gives "a", "" and "b", and "" gives one empty piece; the
    // validators then reject an empty item. The step start = at + 1 assumes a one-character
    // separator, which both callers pass.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(StringParser::trim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

bool isKeyword(const std::string& word)
{
    // A keyword is letters, digits and hyphens without a hyphen at either end, as in "afrf".
    return !word.empty() && asciiIsAlnum(word.front()) && asciiIsAlnum(word.back()) &&
           std::all_of(word.begin(), word.end(), [](char c) { return asciiIsAlnum(c) || c == '-'; });
}

// "mailto:" local "@" domain, then an optional size limit "!" digits [k|m|g|t].
bool isReportUri(const std::string& uri)
{
    if (!asciiStartsWithIgnoringCase(uri, "mailto:"))
        return false;
    // The prefix "mailto:" is 7 characters, and it is matched ignoring case.
    std::string address = uri.substr(7);
    if (const size_t bang = address.find('!'); bang != std::string::npos) {
        std::string size = address.substr(bang + 1);
        // An optional unit letter is dropped before the digit check, so "!10m" passes while "!"
        // alone or "!m" fails.
        if (!size.empty() && isOneOf(std::string(1, size.back()), {"k", "m", "g", "t"}))
            size.pop_back();
        if (!isDigits(size, 20))
            return false;
        address.resize(bang);
    }
    // The last "@" separates the parts, and an empty local part is refused. A blank, tab or comma
    // anywhere rejects the URI, and the domain needs a dot that is not at either end.
    const size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || address.find_first_of(" \t,") != std::string::npos)
        return false;
    const std::string domain = address.substr(at + 1);
    return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.' &&
           domain.find('@') == std::string::npos;
}

bool isWellFormed(const Tag& tag)
{
    // Tag names are lowercased, so "P=" and "ADKIM=" get the same rules as their lowercase forms.
    const std::string name = asciiLower(tag.name);
    const std::string& value = tag.value;
    if (name == "p" || name == "sp")
        return isOneOf(value, {"none", "quarantine", "reject"});
    if (name == "adkim" || name == "aspf")
        return isOneOf(value, {"r", "s"});
    if (name == "pct")
        return isDigits(value, 3) && std::stoi(value) <= 100;
    if (name == "ri")
        return isDigits(value, 10) && std::stoull(value) <= 0xFFFFFFFFull;
    if (name == "rua" || name == "ruf") {
        const std::vector<std::string> uris = split(value, ",");
        return std::all_of(uris.begin(), uris.end(), isReportUri);
    }
    if (name == "fo") {
        const std::vector<std::string> options = split(value, ":");
        return std::all_of(options.begin(), options.end(),
                           [](const std::string& option) { return isOneOf(option, {"0", "1", "d", "s"}); });
    }
    if (name == "rf") {
        const std::vector<std::string> formats = split(value, ":");
        return std::all_of(formats.begin(), formats.end(), isKeyword);
    }
    return true;  // v is checked first; unknown tags are ignored by receivers
}

struct Psl {
    // A null context is allowed; organizationalDomain then returns its input unchanged.
    const psl_ctx_t* context = psl_latest(nullptr);
    ~Psl() { psl_free(const_cast<psl_ctx_t*>(context)); }
};

}  // namespace

bool isDmarcRecord(const std::string& text)
{
    const TagList record = parseTagList(text);
    // The name and the version are compared exactly, so a record starting with "v=dmarc1" is not
    // counted as DMARC.
    return !record.tags.empty() && record.tags.front().wellFormed && record.tags.front().name == "v" &&
           record.tags.front().value == "DMARC1";
}

std::string malformedTag(const TagList& record)
{
    // Tag syntax errors come first, then value rules in written order, then a missing policy, so
    // only the first problem found is reported.
    if (const Tag* bad = record.firstMalformed())
        return bad->text;
    for (const Tag& tag : record.tags)
        if (!isWellFormed(tag))
            return tag.text;
    return record.find("p", true) == nullptr ? "p" : std::string();
}

std::string effectiveValue(const TagList& record, const std::string& name)
{
    if (const Tag* tag = record.find(name, true))
        return tag->value;
    const std::string key = asciiLower(name);
    if (key == "sp")
        return effectiveValue(record, "p");
    for (const auto& [tag, value] : {std::pair{"adkim", "r"}, {"aspf", "r"}, {"pct", "100"}, {"fo", "0"},
                                     {"rf", "afrf"}, {"ri", "86400"}})
        if (key == tag)
            return value;
    return std::string();
}

bool sameValue(const std::string& name, const std::string& actual, const std::string& expected)
{
    const std::string key = asciiLower(name);
    // Numbers compare by value, so "086400" equals "86400"; if either side is not plain digits,
    // they are compared as text ignoring case.
    if ((key == "pct" || key == "ri") && isDigits(actual, 10) && isDigits(expected, 10))
        return std::stoull(actual) == std::stoull(expected);
    if (key == "rua" || key == "ruf") {
        // Each list becomes a set of lowercased URIs, so swapped order, repeats and case
        // differences still compare equal.
        auto uris = [](const std::string& list) {
            std::set<std::string> set;
            for (const std::string& uri : split(list, ","))
                set.insert(asciiLower(uri));
            return set;
        };
        return uris(actual) == uris(expected);
    }
    if (key == "v")
        return actual == expected;
    return asciiEqualsIgnoringCase(actual, expected);
}

std::string organizationalDomain(const std::string& domain)
{
    // The function-local static is built once, even with concurrent callers, and its destructor
    // frees the libpsl context when the program exits.
    static const Psl psl;
    const char* registrable = psl.context != nullptr ? psl_registrable_domain(psl.context, domain.c_str()) : nullptr;
    // The registrable domain is copied at once, so "mail.example.co.uk" gives "example.co.uk"; a
    // name the list cannot place stays as it was given.
    return registrable != nullptr ? std::string(registrable) : domain;
}

}  // namespace dmarc
