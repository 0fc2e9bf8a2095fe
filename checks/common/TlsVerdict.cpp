#include "checks/common/TlsVerdict.h"

#include "checks/common/ProviderDefaults.h"

#include <string_view>

namespace {

constexpr std::time_t kExpiryWarning = 14 * 24 * 60 * 60;

// Our own reasons in the user's language; OpenSSL's short reasons stay as they are.
std::string shortReason(const std::string& reason)
{
    static const std::pair<std::string_view, const char*> known[] = {
        {"timed out", "超时"},
        {"connection closed", "服务器关闭了连接"},
        {"plain text after the STARTTLS reply", "服务器在加密前发送了多余的数据"},
        {"plain text after the STLS reply", "服务器在加密前发送了多余的数据"},
    };
    for (const auto& [english, chinese] : known)
        if (reason == english)
            return chinese;
    return reason;
}

}  // namespace

std::string tlsFailureText(const std::string& service, const TlsReport& report, const std::string& host)
{
    const CertificateSummary& failed = report.failedCertificate;
    switch (report.failure) {
    case TlsReport::Failure::None:
        return std::string();
    case TlsReport::Failure::NotOffered:
        return service + "服务器不支持STARTTLS加密连接，请致电客服电话" + SERVICE_HOTLINE;
    case TlsReport::Failure::Handshake:
        return service + "加密连接失败（" + shortReason(report.reason) + "），请致电客服电话" + SERVICE_HOTLINE;
    case TlsReport::Failure::Expired:
        return service + "服务器证书已过期（有效期至" + utcDate(failed.notAfter) + "），请致电客服电话" +
               SERVICE_HOTLINE;
    case TlsReport::Failure::NotYetValid:
        return service + "服务器证书尚未生效（生效日期" + utcDate(failed.notBefore) + "），请检查电脑的日期和时间设置";
    case TlsReport::Failure::HostMismatch:
        return service + "服务器证书与服务器地址" + host + "不符，请检查服务器地址设置或致电客服电话" + SERVICE_HOTLINE;
    case TlsReport::Failure::Untrusted:
        return service + "服务器证书不受信任（颁发者：" + failed.issuerName + "），请致电客服电话" + SERVICE_HOTLINE;
    }
    return std::string();
}

std::vector<std::string> tlsProgressTexts(const std::string& service, const TlsReport& report, std::time_t now)
{
    std::vector<std::string> texts;
    if (!report.established())
        return texts;
    texts.push_back(service + "加密连接已建立：" + report.version + "，" + report.cipher);
    if (report.chain.empty())
        return texts;
    const CertificateSummary& own = report.chain.front();
    texts.push_back(service + "服务器证书：" + own.subjectName + "，颁发者：" + own.issuerName + "，有效期至" +
                    utcDate(own.notAfter));
    if (own.notAfter >= now && own.notAfter - now <= kExpiryWarning)
        texts.push_back(service + "服务器证书将于" + utcDate(own.notAfter) + "过期，请提醒邮箱管理员及时更新证书");
    return texts;
}
