/*
 * Implements the rules the header declares. Each public entry point picks one rule and hands both
 * lists to `check`. For each expected answer, `check` asks the optional judge first, and only when
 * the judge gives nullopt does it compare the answer with every resolver line through `matches`.
 * `matches` brings names on both sides to one form before comparing: the configured answer goes
 * through namesForm and the resolver line is lower-cased.
 */
#include "checks/dns/DnsAnswerRules.h"

#include "checks/dns/DnsNames.h"
#include "platform/log/Log.h"
#include "platform/util/AsciiCase.h"

#include <sstream>

namespace {

enum Rule { STRICT, LEFT, LOOSE };

// Only 0 and 1 are distinct; any other value, negatives included, selects LOOSE. For example, both
// 2 and -1 give LOOSE.
Rule ruleOf(int checkType) { return checkType == 0 ? STRICT : checkType == 1 ? LEFT : LOOSE; }

// A configured answer as the lines hold it: for names, lower case and each host without
// its trailing dot ("MX mx.provider.test." is "mx mx.provider.test").
std::string namesForm(const std::string& answer)
{
    std::string result;
    // Reading with >> collapses runs of blanks and drops leading and trailing ones, so "MX
    // mx.provider.test." and " MX mx.provider.test" give the same form.
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        if (!result.empty())
            result += ' ';
        result += dnsname::withoutTrailingDot(word);
    }
    return asciiLower(result);
}

bool matches(Rule rule, LineKind kind, const std::string& expected, const std::string& line)
{
    // Text answers and lines are used as they are, so their case matters. Only Names lines are
    // normalized.
    const std::string answer = kind == LineKind::Names ? namesForm(expected) : expected;
    const std::string text = kind == LineKind::Names ? asciiLower(line) : line;
    switch (rule) {
    case STRICT:
        return text == answer;
    case LEFT:
        // When the line is shorter than the answer, compare() looks at the whole shorter line and
        // reports a difference, so a short line never matches.
        if (text.compare(0, answer.size(), answer) != 0)
            return false;
        // A name ends where the line ends or a blank follows: "MX mx.provider.test" is not
        // the start of "MX mx.provider.test.customer.test pref: 10".
        return kind == LineKind::Text || text.size() == answer.size() || text[answer.size()] == ' ';
    case LOOSE:
        return text.find(answer) != std::string::npos;
    }
    // Not reached for the three enumerators; it gives the function a return on every path.
    return false;
}

bool bothListsGiven(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (!expected.empty() && !actual.empty())
        return true;
    PG_LOG_TEXT(LM_ERROR, "DnsCheckTask, [get config info failed]");
    return false;
}

bool check(Rule rule, const std::vector<std::string>& expected, const std::vector<std::string>& actual,
           const AnswerMatch& match)
{
    if (!bothListsGiven(expected, actual))
        return false;
    bool found = false;
    for (const std::string& answer : expected) {
        // When the judge gives a verdict (true or false), the line loop is skipped. For example,
        // an SPF answer the judge rejects fails even if some line equals it.
        std::optional<bool> judged = match.judge ? match.judge(answer) : std::nullopt;
        bool matched = judged.value_or(false);
        for (size_t i = 0; !judged && !matched && i < actual.size(); ++i)
            matched = matches(rule, match.kind, answer, actual[i]);
        // Under STRICT the loop goes on and logs every remaining unmatched answer, but the result
        // is still true once any answer matched: expected {A, B} with only B in the lines logs A
        // and returns true. LEFT and LOOSE return at the first match, after logging the answers
        // before it.
        if (matched && rule != STRICT)
            return true;
        if (matched)
            found = true;
        else
            PG_LOG(LM_ERROR, "DnsCheckTask, [DNS Address Error, MESSAGE is %s]", answer.c_str());
    }
    return found;
}

}  // namespace

bool answerStrictCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                       const AnswerMatch& match)
{
    return check(STRICT, expected, actual, match);
}

bool answerLeftCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     const AnswerMatch& match)
{
    return check(LEFT, expected, actual, match);
}

bool answerLooseCheck(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                      const AnswerMatch& match)
{
    return check(LOOSE, expected, actual, match);
}

bool answerCheck(int checkType, const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                 const AnswerMatch& match)
{
    return check(ruleOf(checkType), expected, actual, match);
}

// Unlike the list checks, this neither rejects empty input, consults a judge nor logs.
bool lineMatches(int checkType, LineKind kind, const std::string& expected, const std::string& line)
{
    return matches(ruleOf(checkType), kind, expected, line);
}
