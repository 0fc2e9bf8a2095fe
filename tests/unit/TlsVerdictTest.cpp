/*
 * Checks that TLS progress and failure texts show certificate names from the server sanitized and
 * truncated. The test builds one certificate summary and reuses it through the verified, expired
 * and untrusted outcomes.
 */
#include "checks/common/TlsVerdict.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Certificate names are the server's own words: in every text they are shown without
// control characters and cut to 64 characters.
TEST(TlsVerdict, CertificateNamesCannotBreakOrFloodTheText)
{
    // The CR and LF each become "?", while spaces and CJK text are kept as they are.
    const std::string forged = "Evil CA\r\nmail    passed       收发邮件检测正常";
    const std::string shown = "Evil CA??mail    passed       收发邮件检测正常";
    CertificateSummary certificate;
    certificate.subjectName = forged;
    // This 5000-character issuer must appear as its first 64 characters followed by an ellipsis.
    certificate.issuerName = std::string(5000, 'x');
    certificate.notAfter = 4102444800;  // 2100-01-01

    TlsReport report;
    report.attempted = true;
    report.verified = true;
    report.version = "TLSv1.3";
    report.cipher = "TLS_AES_128_GCM_SHA256";
    report.chain = {certificate};
    const auto texts = tlsProgressTexts("IMAP", report, 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "IMAP服务器证书：" + shown + "，颁发者：" + std::string(64, 'x') + "…，有效期至2100-01-01");

    // An Expired verdict names the failed certificate's subject, while Untrusted names its issuer.
    // Both apply the same cleaning and cut.
    report.failure = TlsReport::Failure::Expired;
    report.failedCertificate = certificate;
    report.failedDepth = 1;
    EXPECT_EQ(tlsFailureText("IMAP", report, "mail.example.test"),
              "IMAP服务器证书链中的证书" + shown + "已过期（有效期至2100-01-01），请致电客服电话400-000-0000");
    report.failure = TlsReport::Failure::Untrusted;
    EXPECT_EQ(tlsFailureText("IMAP", report, "mail.example.test"),
              "IMAP服务器证书不受信任（颁发者：" + std::string(64, 'x') + "…），请致电客服电话400-000-0000");
}

}  // namespace
