/*
 * Composes the user texts of the DNS stage. A DnsAdvice object keeps the domain name and the
 * settings that the texts listing the correct records need, while the other builders use only
 * their arguments. Lines are joined with "\r\n", and getCorrectAnswers lays out the configured MX,
 * CNAME, DKIM, DMARC and SPF answers under an indent, by edition when versionUse is set.
 */
#include "checks/dns/DnsAdvice.h"

#include "platform/util/DisplayText.h"
#include "platform/util/StringParser.h"

#include <algorithm>

namespace {

const std::string kIndent = "   ";

// The piece of a ";"-separated answer list for one edition (0 standard, 1 professional).
bool editionAnswer(const std::string& answers, size_t edition, std::string& answer)
{
    std::vector<std::string> pieces;
    StringParser::tokenize(answers, ";", pieces);
    if (edition >= pieces.size())
        return false;
    answer = pieces[edition];
    return true;
}

// Names and terms below come from DNS records (an include's target, a tag's value): shown
// with their control characters as "?", so a record cannot break or reorder the text.
std::string domainText(const std::string& name)
{
    return "您的域名" + printableText(name);
}

const std::string kReturnedHeading = "DNS返回的解析地址为：";
const std::string kSpfInvalid = "，收件服务器会判定SPF无效，请联系您的域名运营商";
const std::string kSignatureUnverifiable = "，收件服务器无法验证邮件签名，请联系邮箱服务商";

std::string dkimKey(const std::string& domain, const std::string& selector)
{
    // The selector is inserted as given; only the domain passes through printableText.
    return domainText(domain) + "的DKIM密钥（" + selector + "）";
}

}  // namespace

DnsAdvice::DnsAdvice(const std::string& domainName, const DnsSettings& settings)
    : domainName_(domainName), settings_(settings)
{
}

std::string DnsAdvice::recordLabel(const char* record) const
{
    // The domain inside the label is inserted as given, without printableText.
    return "[ “" + domainName_ + "” ]的" + record;
}

std::string DnsAdvice::connectFailed(const std::string& recordLabel) const
{
    // Three suggested remedies followed by the complete list of correct records, so this text
    // depends on the settings as well.
    return "您DNS域名" + recordLabel + "解析检查失败了，请尝试以下方法解决：\r\n" +
           "1、请检查您输入的账号和密码是否正确\r\n" +
           "2、请查看您的DNS配置是否正确，如正确，请稍后在进行重新检测\r\n" +
           "3、请联系您的域名运营商来更改解析地址。正确解析地址如下：\r\n" + getCorrectAnswers();
}

std::string DnsAdvice::getCorrectAnswers() const
{
    std::string text;
    // One edition's records: its MX lines and its piece of every CNAME answer. A CNAME
    // answer without a piece for the edition gives no line.
    auto appendEdition = [&](size_t edition) {
        // MX answers come two per edition: edition 0 takes indices 0 and 1, edition 1 takes 2 and
        // 3. std::min stops at the list end, so with three answers edition 1 gets only index 2,
        // and with one answer it gets nothing.
        for (size_t i = edition * 2; i < std::min(settings_.mxAnswers.size(), edition * 2 + 2); ++i)
            text += kIndent + domainName_ + "   " + settings_.mxAnswers[i] + "\r\n";
        for (const auto& [name, answers] : settings_.cnameAnswers) {
            std::string answer;
            if (editionAnswer(answers, edition, answer))
                text += kIndent + name + "  " + answer + "\r\n";
        }
    };

    // Without versionUse only the standard edition is listed, and it has no heading.
    if (settings_.versionUse)
        text += kIndent + "标准版解析：\r\n";
    appendEdition(0);
    if (settings_.versionUse) {
        text += kIndent + "专业版解析：\r\n";
        appendEdition(1);
    }
    // DKIM answers come first, then DMARC, each line under its record's configured name.
    for (const AuthRecordSettings* record : {&settings_.dkim, &settings_.dmarc}) {
        for (const std::string& answer : record->expected)
            text += kIndent + record->name + "  " + answer + "\r\n";
    }
    // Only configured answers are listed: without spfAnswer there is no SPF line.
    if (!settings_.spfAnswer.empty())
        text += kIndent + domainName_ + "  " + settings_.spfAnswer + "\r\n";
    return text;
}

std::string DnsAdvice::wrongLocalResolver(const std::string& resolver)
{
    return "您的本地DNS的IP地址配置错误。请更改您的本地DNS的IP地址为：" + resolver;
}

std::string DnsAdvice::wrongCname()
{
    return "您的CNAME记录解析地址错误，请您联系你的域名运营商进行修改。\r\n";
}

std::string DnsAdvice::wrongTextRecord(const char* record, const std::string& name)
{
    return std::string("您的") + record + "记录解析地址" + name + "错误，请您联系你的域名运营商进行修改。\r\n";
}

void DnsAdvice::getDnsAddrsInfo(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                                std::string& out)
{
    // out is cleared first, so with both lists empty the result is "".
    out.clear();
    if (!expected.empty()) {
        out = "正确解析地址为：\r\n";
        for (const std::string& answer : expected)
            out += answer + "\r\n";
    }
    if (!actual.empty()) {
        // Returned answers are written as given; returnedLines is the variant that returns
        // separate lines with each answer made printable.
        out += kReturnedHeading + "\r\n";
        for (const std::string& line : actual)
            out += line + "\r\n";
    }
}

std::string DnsAdvice::spfRecordCount(const std::string& name, size_t count) const
{
    // The text ends with the configured spfAnswer as the one record to keep.
    return domainText(name) + "有" + std::to_string(count) +
           "条SPF记录，收件服务器会判定SPF无效，请联系您的域名运营商只保留一条：" + settings_.spfAnswer;
}

std::string DnsAdvice::spfTooManyLookups(const std::string& name, int lookups)
{
    // The limit of 10 appears only in the text; the count and the decision to report it come from
    // the caller.
    return domainText(name) + "的SPF记录需要" + std::to_string(lookups) + "次DNS查询，超过了10次的上限" + kSpfInvalid +
           "精简SPF记录";
}

std::string DnsAdvice::spfUnresolvable(const std::string& name, const std::string& target)
{
    return domainText(name) + "的SPF记录引用的" + printableText(target) + "无法解析" + kSpfInvalid + "修改SPF记录";
}

std::string DnsAdvice::spfSyntaxError(const std::string& name, const std::string& term)
{
    return domainText(name) + "的SPF记录有语法错误（" + printableText(term) + "）" + kSpfInvalid + "修改SPF记录";
}

std::string DnsAdvice::spfVoidLookups(const std::string& name, int voidLookups)
{
    // The limit of 2 is likewise fixed in the text, while the count comes from the caller.
    return domainText(name) + "的SPF记录中有" + std::to_string(voidLookups) + "次查询没有结果，超过了2次的上限" +
           kSpfInvalid + "修改SPF记录";
}

std::string DnsAdvice::spfTooManyMxNames(const std::string& name, const std::string& term, int names)
{
    return domainText(name) + "的SPF记录中" + printableText(term) + "返回了" + std::to_string(names) + "个名称，超过了10个的上限" +
           kSpfInvalid + "修改SPF记录";
}

std::string DnsAdvice::spfTemporary(const std::string& name, const std::string& target)
{
    // A temporary failure advises checking again later instead of changing the record.
    return domainText(name) + "的SPF记录引用的" + printableText(target) + "暂时无法查询，收件服务器可能会延迟接收邮件，请稍后重新检测";
}

std::string DnsAdvice::spfPermissiveAll(const std::string& name, const std::string& allTerm)
{
    // allTerm is the term as written, so its qualifier appears in the user text.
    return domainText(name) + "的SPF记录以" + printableText(allTerm) +
           "结尾，允许任何服务器以您的域名发信，请联系您的域名运营商修改为~all或-all";
}

std::string DnsAdvice::dmarcRecordCount(const std::string& domain, size_t count)
{
    return domainText(domain) + "有" + std::to_string(count) +
           "条DMARC记录，收件服务器会忽略DMARC策略，请联系您的域名运营商只保留一条";
}

std::string DnsAdvice::dmarcSyntaxError(const std::string& domain, const std::string& tag)
{
    // The tag text is the one malformedTag returns: either the bad tag as written, or "p" when the
    // policy is missing.
    return domainText(domain) + "的DMARC记录有语法错误（" + printableText(tag) + "），收件服务器会忽略DMARC策略，请联系您的域名运营商修改";
}

std::string DnsAdvice::tagMismatch(const char* record, const std::string& domain, const std::string& tag,
                                   const std::string& actual, const std::string& expected)
{
    // Only the actual value passes through printableText; the tag name and the expected value are
    // inserted as given.
    return domainText(domain) + "的" + record + "记录中" + tag + "=" + printableText(actual) + "，应为" + expected +
           "，请联系您的域名运营商修改";
}

std::string DnsAdvice::dkimRevoked(const std::string& domain, const std::string& selector)
{
    return dkimKey(domain, selector) + "已被撤销" + kSignatureUnverifiable;
}

std::string DnsAdvice::dkimUnreadable(const std::string& domain, const std::string& selector)
{
    return dkimKey(domain, selector) + "无法解析" + kSignatureUnverifiable;
}

std::string DnsAdvice::dkimShortKey(const std::string& domain, const std::string& selector, int bits)
{
    return dkimKey(domain, selector) + "只有" + std::to_string(bits) + "位，收件服务器会拒绝该密钥的签名，请联系邮箱服务商";
}

std::string DnsAdvice::dkimTesting(const std::string& selector)
{
    // This is a note, not a fault, and it names only the selector.
    return "注意：DKIM密钥（" + selector + "）处于测试模式（t=y）";
}

std::string DnsAdvice::invalidMailDomain(const std::string& domain)
{
    return "邮箱域名" + domain + "不是有效的域名";
}

std::vector<std::string> DnsAdvice::returnedLines(const std::vector<std::string>& actual)
{
    // The heading is the first element, so two answers give three lines.
    std::vector<std::string> lines{kReturnedHeading};
    for (const std::string& line : actual)
        lines.push_back(printableText(line));
    return lines;
}

std::string DnsAdvice::betterMxFirst(const std::string& host, int preference, const std::string& expectedHost)
{
    // The host and expectedHost are inserted as given, with the preference written as a decimal
    // number.
    return "注意：" + host + "（优先级" + std::to_string(preference) + "）比" + expectedHost +
           "优先，发往您邮箱的邮件会先投递到该服务器";
}
