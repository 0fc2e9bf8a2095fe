/*
 * Builds the user texts for one service's TLS connection from a TlsReport. It gives either a
 * single failure text chosen by the report's failure kind, or progress lines once a handshake has
 * been established. Most failures end with the hotline sentence. The not-yet-valid case points at
 * the computer's date settings instead, and a host mismatch names the hotline inside its own
 * sentence. Certificate names and values pass through displayName or printableText before being
 * joined.
 */
#include "checks/common/TlsVerdict.h"

#include "checks/common/ProviderDefaults.h"
#include "platform/util/DisplayText.h"

namespace {

// Fourteen days in seconds: 14 × 86400 = 1209600.
constexpr std::time_t kExpiryWarning = 14 * 24 * 60 * 60;

// A certificate as a chain verdict names it: its common name or first DNS name, else the
// whole subject.
const std::string& nameOf(const CertificateSummary& certificate)
{
    // A certificate without a common name or DNS name falls back to its full subject text.
    return certificate.subjectName.empty() ? certificate.subject : certificate.subjectName;
}

}  // namespace

std::string tlsFailureText(const std::string& service, const TlsReport& report, const std::string& host)
{
    const CertificateSummary& failed = report.failedCertificate;
    const std::string callUs = "，请致电客服电话" + std::string(SERVICE_HOTLINE);
    const auto handshakeFailed = [&](const std::string& why) { return service + "加密连接失败（" + why + "）" + callUs; };
    // Every failure kind has its own case; the return after the switch covers values outside the
    // enum.
    switch (report.failure) {
    case TlsReport::Failure::None:
        return std::string();
    case TlsReport::Failure::NotOffered:
        return service + "服务器不支持STARTTLS加密连接" + callUs;
    case TlsReport::Failure::PlainTextAfterGoAhead:
        return handshakeFailed("服务器在加密前发送了多余的数据");
    case TlsReport::Failure::HandshakeTimedOut:
        return handshakeFailed("超时");
    case TlsReport::Failure::HandshakeClosed:
        return handshakeFailed("服务器关闭了连接");
    case TlsReport::Failure::Handshake:  // OpenSSL's short reason as it is
        return handshakeFailed(report.reason);
    case TlsReport::Failure::RenegotiationRequested:
        return handshakeFailed("服务器要求重新协商");
    case TlsReport::Failure::Expired:
        // A depth above 0 means an intermediate or issuer certificate expired, so that certificate
        // is named; at depth 0 it is the server's own certificate, which needs no name.
        if (report.failedDepth > 0)
            return service + "服务器证书链中的证书" + displayName(nameOf(failed)) + "已过期（有效期至" +
                   utcDate(failed.notAfter) + "）" + callUs;
        return service + "服务器证书已过期（有效期至" + utcDate(failed.notAfter) + "）" + callUs;
    case TlsReport::Failure::NotYetValid:
        return service + "服务器证书尚未生效（生效日期" + utcDate(failed.notBefore) + "），请检查电脑的日期和时间设置";
    case TlsReport::Failure::HostMismatch:
        return service + "服务器证书与服务器地址" + printableText(host) + "不符，请检查服务器地址设置或致电客服电话" +
               SERVICE_HOTLINE;
    case TlsReport::Failure::Untrusted:
        return service + "服务器证书不受信任（颁发者：" + displayName(failed.issuerName) + "）" + callUs;
    case TlsReport::Failure::WeakKey:
        return service + "服务器证书使用了不安全的密钥（" + printableText(failed.keyAlgorithm) + " " +
               std::to_string(failed.keyBits) + "位）" + callUs;
    case TlsReport::Failure::WeakSignature:
        return service + "服务器证书使用了不安全的签名算法（" + printableText(failed.signatureDigest) + "）" + callUs;
    }
    return std::string();
}

std::vector<std::string> tlsProgressTexts(const std::string& service, const TlsReport& report, std::time_t now)
{
    std::vector<std::string> texts;
    // Nothing is reported unless the handshake was established, so a failed connection gives an
    // empty list.
    if (!report.established())
        return texts;
    texts.push_back(service + "加密连接已建立：" + report.version + "，" + report.cipher);
    // The note appears only when the chain was accepted without verification.
    if (!report.verified)
        texts.push_back(service + "服务器证书未经验证（tlsVerify=false）");
    if (report.chain.empty())
        return texts;
    // The front of the chain is the server's own certificate, and it is the only one described.
    const CertificateSummary& own = report.chain.front();
    texts.push_back(service + "服务器证书：" + displayName(own.subjectName) + "，颁发者：" +
                    displayName(own.issuerName) + "，有效期至" + utcDate(own.notAfter));
    // The warning needs a certificate that has not expired yet. With now at day 0, a notAfter at
    // day 10 warns, one at day 20 does not, and one already past fails the first test, which also
    // keeps the subtraction from going negative.
    if (own.notAfter >= now && own.notAfter - now <= kExpiryWarning)
        texts.push_back(service + "服务器证书将于" + utcDate(own.notAfter) + "过期，请提醒邮箱管理员及时更新证书");
    return texts;
}
