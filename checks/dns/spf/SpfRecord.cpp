/*
 * Parses SPF TXT records into terms and checks the syntax of each term. spfRecords picks out the
 * texts that begin with the version tag. parseRecord splits the rest at spaces and hands each word
 * to parseTerm, which tells modifiers from mechanisms and checks their arguments. Domain arguments
 * go through the macro-string scanner and a top-label test, networks through the address checks,
 * and prefix lengths through parsePrefix. Valid terms are kept in order, and the first invalid
 * term's text becomes badTerm; redirect and exp may each appear only once.
 */
#include "checks/dns/spf/SpfRecord.h"

#include "checks/dns/DnsNames.h"
#include "checks/dns/DnsRecordText.h"
#include "platform/util/AsciiCase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace spf {

namespace {

// Matched without regard to case by isSpfRecord; parseRecord skips this many characters without
// looking at them.
constexpr std::string_view kVersion = "v=spf1";


// macro-literal: visible ASCII except "%".
bool isMacroLiteral(char c) { return c >= 0x21 && c <= 0x7E && c != '%'; }

bool isDelimiter(char c) { return std::string_view(".-+,/_=").find(c) != std::string_view::npos; }

// How a macro-string ends: with a macro-expand, or with the literal text after the last one.
struct MacroStringEnd {
    // True when the string ends with a macro-expand, including the escapes "%%", "%_" and "%-".
    bool macro = false;
    // The text after the last expand, cleared at each expand. Example: "%{d}.example.com" ends
    // with macro false and literal ".example.com".
    std::string literal;
};

// macro-string (section 7.1): literals and macro-expands ("%{" letter transformers
// delimiters "}", "%%", "%_", "%-"). The letters c, r and t belong to explanation text
// only; a digit transformer must not be zero (section 7.3).
bool scanMacroString(std::string_view text, bool explanationLetters, MacroStringEnd& end)
{
    end = MacroStringEnd();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            if (!isMacroLiteral(text[i]))
                return false;
            end.macro = false;
            end.literal += text[i++];
            continue;
        }
        // A lone "%" at the end is invalid.
        if (i + 1 >= text.size())
            return false;
        const char next = text[i + 1];
        if (next == '%' || next == '_' || next == '-') {
            i += 2;
        } else {
            if (next != '{' || i + 2 >= text.size())
                return false;
            size_t j = i + 2;
            // The letter is lowered in ASCII, so "%{D}" passes like "%{d}".
            const char letter = text[j] >= 'A' && text[j] <= 'Z' ? static_cast<char>(text[j] - 'A' + 'a') : text[j];
            if (std::string_view(explanationLetters ? "slodiphcrtv" : "slodiphv").find(letter) == std::string_view::npos)
                return false;
            ++j;
            const size_t digits = j;
            bool nonZero = false;
            // Digits of the transformer: "%{d0}" fails, while "%{d10}" and "%{d2}" pass.
            for (; j < text.size() && asciiIsDigit(text[j]); ++j)
                nonZero = nonZero || text[j] != '0';
            if (j > digits && !nonZero)
                return false;
            if (j < text.size() && (text[j] == 'r' || text[j] == 'R'))
                ++j;
            // Any number of delimiters may follow, including none.
            while (j < text.size() && isDelimiter(text[j]))
                ++j;
            if (j >= text.size() || text[j] != '}')
                return false;
            i = j + 1;
        }
        // Escapes count as expands here too, so "a.%%" ends as a macro and its literal is cleared.
        end.macro = true;
        end.literal.clear();
    }
    return true;
}

// toplabel: letters, digits and inner hyphens; all digits only with a hyphen.
bool isTopLabel(std::string_view label)
{
    // Examples: "com" and "1-2" pass; "123", "-ab" and "a-" fail.
    if (label.empty())
        return false;
    bool alpha = false;
    bool hyphen = false;
    for (char c : label) {
        if (c == '-')
            hyphen = true;
        else if (asciiIsAlpha(c))
            alpha = true;
        else if (!asciiIsDigit(c))
            return false;
    }
    if (hyphen)
        return asciiIsAlnum(label.front()) && asciiIsAlnum(label.back());
    return alpha;
}

// A domain argument: a macro string that ends in a macro expansion or in "." and a top label
// (a trailing dot allowed).
bool isDomainArgument(std::string_view text)
{
    // Examples: "_spf.example.com", "example.com." and "%{d}" pass; "example" has no dot and
    // fails, and "." alone fails.
    MacroStringEnd end;
    if (text.empty() || !scanMacroString(text, false, end))
        return false;
    if (end.macro)
        return true;
    // The literal after the last macro is what is tested, so "%{d}.com" passes on ".com".
    const std::string_view literal = dnsname::withoutTrailingDot(end.literal);
    const size_t dot = literal.rfind('.');
    return dot != std::string_view::npos && literal != "." && isTopLabel(literal.substr(dot + 1));
}

// A prefix length: "0" or digits without a leading zero, at most `max`.
bool parsePrefix(std::string_view text, int max, int& prefix)
{
    // The length cap of three digits comes before the arithmetic, so the value cannot overflow.
    // Example: "0" and "24" pass, "07" fails, and "129" fails when `max` is 128.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0'))
        return false;
    int value = 0;
    for (char c : text) {
        if (!asciiIsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return false;
    prefix = value;
    return true;
}

// ip4-network: four decimal numbers 0..255 without leading zeros.
bool isIp4Network(std::string_view text)
{
    int parts = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        int value = 0;
        if (!parsePrefix(part, 255, value))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

bool isIp6Network(std::string_view text)
{
    in6_addr address{};
    // Copied into a std::string for the terminating NUL that inet_pton needs.
    return !text.empty() && ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// ":" network [ "/" prefix ] of ip4 and ip6.
bool parseNetwork(std::string_view rest, bool ip6, Term& term)
{
    if (rest.empty() || rest[0] != ':')
        return false;
    const std::string_view argument = rest.substr(1);
    const size_t slash = argument.find('/');
    // Stored before it is checked, so a failing term still holds the network text.
    term.network = std::string(argument.substr(0, slash));
    if (!(ip6 ? isIp6Network(term.network) : isIp4Network(term.network)))
        return false;
    if (slash == std::string_view::npos)
        return true;
    return parsePrefix(argument.substr(slash + 1), ip6 ? 128 : 32, ip6 ? term.ip6Prefix : term.ip4Prefix);
}

// dual-cidr-length at the end of an "a" or "mx" argument: ["/" ip4-prefix] ["//" ip6-prefix].
// Takes what it finds off `rest`; false for a prefix length out of range.
bool takeDualCidr(std::string_view& rest, Term& term)
{
    // Searches from the end, "//" first and then "/". Example: ":example.com/24//64" sets
    // ip6Prefix 64, then ip4Prefix 24, and leaves ":example.com".
    auto takePrefix = [&rest](std::string_view marker, int max, int& prefix) {
        const size_t at = rest.rfind(marker);
        if (at == std::string_view::npos)
            return true;
        const std::string_view digits = rest.substr(at + marker.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return true;  // not a prefix length: left to the domain argument, which fails on it
        // A length over `max` or longer than three digits fails the term, e.g. "/33". A leading
        // zero such as "/024" is left in place for the domain argument to reject.
        if (!parsePrefix(digits, max, prefix))
            return digits.size() > 1 && digits[0] == '0';  // a leading zero: likewise
        rest = rest.substr(0, at);
        return true;
    };
    return takePrefix("//", 128, term.ip6Prefix) && takePrefix("/", 32, term.ip4Prefix);
}

// ":" domain argument, or nothing when the argument is optional.
bool parseDomainArgument(std::string_view rest, bool optional, Term& term)
{
    // An empty argument is allowed only where it is optional.
    if (rest.empty())
        return optional;
    if (rest[0] != ':')
        return false;
    term.domainArgument = std::string(rest.substr(1));
    return isDomainArgument(term.domainArgument);
}

bool parseMechanism(std::string_view word, Term& term)
{
    size_t start = 0;
    // parseRecord skips empty words, so word[0] exists. Without a qualifier sign, term.qualifier
    // keeps its default.
    switch (word[0]) {
    case '+': term.qualifier = Qualifier::Pass, start = 1; break;
    case '-': term.qualifier = Qualifier::Fail, start = 1; break;
    case '~': term.qualifier = Qualifier::SoftFail, start = 1; break;
    case '?': term.qualifier = Qualifier::Neutral, start = 1; break;
    default: break;
    }
    // The name ends at ":" or "/" and is lowered, so "MX/24" reads as "mx" with rest "/24".
    const size_t end = word.find_first_of(":/", start);
    const std::string name =
        asciiLower(std::string(word.substr(start, end == std::string_view::npos ? word.size() - start : end - start)));
    std::string_view rest = end == std::string_view::npos ? std::string_view() : word.substr(end);
    if (name == "all") {
        term.kind = TermKind::All;
        // "all" takes no argument: "-all" passes, "all:x" fails.
        return rest.empty();
    }
    if (name == "include" || name == "exists") {
        term.kind = name == "include" ? TermKind::Include : TermKind::Exists;
        return parseDomainArgument(rest, false, term);
    }
    if (name == "a" || name == "mx") {
        term.kind = name == "a" ? TermKind::A : TermKind::Mx;
        // The CIDR lengths come off first, so that the domain argument left behind can be checked
        // on its own.
        return takeDualCidr(rest, term) && parseDomainArgument(rest, true, term);
    }
    if (name == "ptr") {
        term.kind = TermKind::Ptr;
        return parseDomainArgument(rest, true, term);
    }
    if (name == "ip4" || name == "ip6") {
        term.kind = name == "ip4" ? TermKind::Ip4 : TermKind::Ip6;
        return parseNetwork(rest, name == "ip6", term);
    }
    // An unknown name that is not a modifier makes the term invalid, e.g. "+foo".
    return false;  // an unknown mechanism
}

// name "=" value when the word is a modifier (section 6); false when it is none.
bool modifierParts(std::string_view word, std::string& name, std::string_view& value)
{
    // A name must start with a letter and be followed directly by "=". "include:a=b" stops at ":"
    // and so is read as a mechanism.
    if (!asciiIsAlpha(word[0]))
        return false;
    size_t i = 1;
    while (i < word.size() && (asciiIsAlnum(word[i]) || word[i] == '-' || word[i] == '_' || word[i] == '.'))
        ++i;
    if (i >= word.size() || word[i] != '=')
        return false;
    name = asciiLower(std::string(word.substr(0, i)));
    value = word.substr(i + 1);
    return true;
}

bool parseTerm(std::string_view word, Term& term)
{
    // The text is kept first, so that badTerm can show even a term that fails.
    term.text = std::string(word);
    std::string name;
    std::string_view value;
    if (!modifierParts(word, name, value))
        return parseMechanism(word, term);
    if (name == "redirect" || name == "exp") {
        term.kind = name == "redirect" ? TermKind::Redirect : TermKind::Explanation;
        term.domainArgument = std::string(value);
        return isDomainArgument(value);
    }
    // Values of unknown modifiers are scanned with the explanation letters c, r and t allowed.
    term.kind = TermKind::UnknownModifier;  // ignored by receivers, but its value must parse
    MacroStringEnd end;
    return scanMacroString(value, true, end);
}

}  // namespace

bool Term::queriesDns() const
{
    // All, Ip4, Ip6, Explanation and UnknownModifier give false here.
    return kind == TermKind::Include || kind == TermKind::A || kind == TermKind::Mx || kind == TermKind::Ptr ||
           kind == TermKind::Exists || kind == TermKind::Redirect;
}

bool isSpfRecord(const std::string& text)
{
    // The tag must be followed by a space or by nothing: "V=SPF1 -all" passes, "v=spf10" fails.
    return asciiStartsWithIgnoringCase(text, kVersion) && (text.size() == kVersion.size() || text[kVersion.size()] == ' ');
}

std::vector<std::string> spfRecords(const std::vector<dns::DnsRecord>& txtRecords)
{
    std::vector<std::string> records;
    for (std::string& text : txtRecordTexts(txtRecords))
        if (isSpfRecord(text))
            records.push_back(std::move(text));
    return records;
}

Record parseRecord(const std::string& text)
{
    Record record;
    bool redirect = false;
    bool explanation = false;
    // Skips the tag's length whatever the text holds, so a text shorter than the tag gives an
    // empty body.
    const std::string_view body = std::string_view(text).substr(std::min(text.size(), kVersion.size()));
    size_t start = 0;
    while (start < body.size()) {
        // Only the space splits words; runs of spaces give empty words, which are skipped.
        const size_t blank = body.find(' ', start);
        const std::string_view word = body.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
        start = blank == std::string_view::npos ? body.size() : blank + 1;
        if (word.empty())
            continue;
        Term term;
        bool valid = parseTerm(word, term);
        // "redirect" and "exp" at most once each (section 6).
        if (valid && term.kind == TermKind::Redirect)
            valid = !std::exchange(redirect, true);
        if (valid && term.kind == TermKind::Explanation)
            valid = !std::exchange(explanation, true);
        // Only the first invalid term is kept as badTerm; invalid terms are left out of `terms`,
        // and parsing goes on.
        if (!valid && record.badTerm.empty())
            record.badTerm = term.text;
        if (valid)
            record.terms.push_back(std::move(term));
    }
    return record;
}

// Any "%" counts, the escapes "%%", "%_" and "%-" included.
bool hasMacro(const std::string& domainArgument) { return domainArgument.find('%') != std::string::npos; }

}  // namespace spf
