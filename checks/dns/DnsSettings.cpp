/*
 * Reads the DNS stage's settings from the "DnsCheck" configuration section into one DnsSettings
 * value. Small helpers keep the values usable: numbers outside their range fall back to defaults
 * with a log line, and counts are capped. Lists are split at ";", and names get the mailbox's
 * domain substituted, or the domain is used when the name is empty. Each call to readDnsSettings
 * reads the configuration again.
 */
#include "checks/dns/DnsSettings.h"

#include "platform/log/Log.h"
#include "platform/util/Config.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace {

const char* const kSection = "DnsCheck";
const std::string kDomainToken = "Default_Domain";

const char* const kDefaultPublicDns =
    "202.106.0.20;202.106.127.1;114.114.114.114;114.114.115.115;1.2.4.8;210.2.4.8;"
    "223.5.5.5;223.6.6.6;208.67.222.222;208.67.220.220;8.8.8.8;8.8.4.4";

constexpr int kDefaultTimeoutMs = 2000;
constexpr int kMaxTimeoutMs = 30000;
constexpr int kDefaultRetries = 1;
constexpr int kMaxRetries = 5;

std::string text(const std::string& key, const std::string& defaultValue = std::string())
{
    return Config::instance()->getStrValue(kSection, key, defaultValue);
}

std::vector<std::string> split(const std::string& answers)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(answers, ";", pieces);
    return pieces;
}

// The key's value when it lies in [low, high]; otherwise the default, with a log line.
int boundedInt(const std::string& key, int defaultValue, int low, int high)
{
    const int value = Config::instance()->getIntValue(kSection, key, defaultValue);
    // An out-of-range value falls back to the default, not to the nearer bound: queryTimeout = 0
    // yields 2000 ms, not 1.
    if (value >= low && value <= high)
        return value;
    PG_LOG(LM_ERROR, "DnsCheckTask, [%s = %d is out of range %d..%d, using %d]", key.c_str(), value, low, high,
           defaultValue);
    return defaultValue;
}

// A count key ("mxcount", "cnamecount"), kept within 0..kMaxEntries.
int entryCount(const std::string& key)
{
    const int count = Config::instance()->getIntValue(kSection, key, 0);
    // A count above the cap reads only the first 1000 entries. A negative count reads none, since
    // max turns it into 0 and the loops start at 1.
    if (count > DnsSettings::kMaxEntries) {
        PG_LOG(LM_ERROR, "DnsCheckTask, [%s = %d is too large, reading the first %d entries]", key.c_str(), count,
               DnsSettings::kMaxEntries);
        return DnsSettings::kMaxEntries;
    }
    return std::max(count, 0);
}

// "publicDns" split at ";", blanks around entries trimmed; none when present but empty.
std::vector<std::string> publicResolvers()
{
    std::vector<std::string> resolvers;
    for (const std::string& piece : split(text("publicDns", kDefaultPublicDns))) {
        std::string entry = StringParser::trim(piece);
        if (!entry.empty())
            resolvers.push_back(std::move(entry));
    }
    return resolvers;
}

// The expected answers of a DKIM or DMARC record: a tag list ("TEXT v=DMARC1; p=reject",
// whose tags are separated by ";" themselves) as one answer, other answers split at ";".
std::vector<std::string> authAnswers(const std::string& value)
{
    // Any '=' marks a tag list. "v=DMARC1; p=reject" stays one trimmed answer, while "a;b" becomes
    // the two answers "a" and "b".
    if (value.find('=') == std::string::npos)
        return split(value);
    const std::string answer = StringParser::trim(value);
    return answer.empty() ? std::vector<std::string>() : std::vector<std::string>{answer};
}

// `name` with its first "Default_Domain" standing for the domain.
std::string withDomain(std::string name, const std::string& domainName)
{
    // Only the first occurrence is replaced. With domain example.com,
    // "s1._domainkey.Default_Domain" becomes "s1._domainkey.example.com"; a name without the token
    // is kept as written.
    const auto token = name.find(kDomainToken);
    if (token != std::string::npos)
        name.replace(token, kDomainToken.size(), domainName);
    return name;
}

std::string orDomain(const std::string& name, const std::string& domainName)
{
    return name.empty() ? domainName : name;
}

}  // namespace

DnsSettings readDnsSettings(const std::string& domainName)
{
    DnsSettings settings;
    settings.resolvConf = text("resolvConf", "/etc/resolv.conf");
    settings.publicResolvers = publicResolvers();
    settings.limits.timeoutMs = boundedInt("queryTimeout", kDefaultTimeoutMs, 1, kMaxTimeoutMs);
    settings.limits.retries = boundedInt("queryRetries", kDefaultRetries, 0, kMaxRetries);

    settings.mxDomain = orDomain(text("mxDomain"), domainName);
    const int mxCount = entryCount("mxcount");
    // Keys are read as mx1 to mx<count>. An empty or missing key is skipped without ending the
    // loop, so mx1 and mx3 set with mxcount 3 give two answers.
    for (int n = 1; n <= mxCount; ++n) {
        std::string answer = text("mx" + std::to_string(n));
        if (!answer.empty())
            settings.mxAnswers.push_back(std::move(answer));
    }

    const int cnameCount = entryCount("cnamecount");
    for (int n = 1; n <= cnameCount; ++n) {
        // Substitution runs before the empty test and leaves "" unchanged, so an unset
        // cnameDomain<n> drops both the name and its answer.
        const std::string name = withDomain(text("cnameDomain" + std::to_string(n)), domainName);
        if (!name.empty())  // a repeated name keeps its first answer
            settings.cnameAnswers.emplace(name, text("cnameAnswer" + std::to_string(n)));
    }

    settings.txtDomain = orDomain(text("txtDomain"), domainName);
    settings.txtAnswers = split(text("txt"));

    settings.dkim.name = withDomain(text("dkimDomain"), domainName);
    settings.dkim.expected = authAnswers(text("dkim"));
    // Only DMARC has a default name, "_dmarc." plus the domain. Without dkimDomain, DKIM's name
    // stays empty, and the loop below clears its answers.
    settings.dmarc.name = withDomain(text("dmarcDomain", "_dmarc." + domainName), domainName);
    settings.dmarc.expected = authAnswers(text("dmarc"));
    for (AuthRecordSettings* record : {&settings.dkim, &settings.dmarc}) {
        if (record->name.empty())
            record->expected.clear();  // answers for no name: nothing to check or list
    }

    // checkType is read without bounds; any value other than 0 or 1 selects the loose comparison.
    settings.checkType = Config::instance()->getIntValue(kSection, "checkType", 1);
    settings.versionUse = Config::instance()->getBoolValue(kSection, "versionUse", false);
    settings.spfAnswer = text("spfAnswer");
    settings.clientConfig = readClientConfigSettings();
    return settings;
}
