// libFuzzer target: certificate summary and verdict mapping from DER bytes. The input is a
// byte choosing each certificate's verification error, a byte choosing the clock, then the
// chain as concatenated DER certificates (the server's own first). Each certificate is
// summarised, the chain judged as a session judges it, and the user texts made.
#include "checks/common/TlsVerdict.h"
#include "platform/net/CertificateDiagnosis.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int kErrors[] = {
    X509_V_OK,
    X509_V_ERR_CERT_HAS_EXPIRED,
    X509_V_ERR_CERT_NOT_YET_VALID,
    X509_V_ERR_HOSTNAME_MISMATCH,
    X509_V_ERR_IP_ADDRESS_MISMATCH,
    X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
    X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
    X509_V_ERR_CERT_SIGNATURE_FAILURE,
};

// The verdict as the session reaches it from the verification's issues and the chain.
void judge(const std::vector<VerifyIssue>& issues, TlsReport& report)
{
    const Diagnosis diagnosis = diagnose(issues, report.chain);
    report.failure = diagnosis.failure;
    report.failedCertificate = diagnosis.issue.certificate;
    report.failedDepth = diagnosis.issue.depth;
    report.verified = diagnosis.failure == TlsReport::Failure::None;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned errorChoice = data[0];
    const unsigned clockChoice = data[1];
    const unsigned char* der = data + 2;
    long left = static_cast<long>(size - 2);

    TlsReport report;
    report.attempted = true;
    report.version = "TLSv1.3";
    report.cipher = "TLS_AES_128_GCM_SHA256";
    std::vector<VerifyIssue> issues;
    while (left > 0 && report.chain.size() < 4) {
        const unsigned char* start = der;
        X509* certificate = d2i_X509(nullptr, &der, left);
        if (certificate == nullptr)
            break;
        left -= der - start;
        const int depth = static_cast<int>(report.chain.size());
        report.chain.push_back(summarize(certificate));
        X509_free(certificate);
        if (const int error = kErrors[(errorChoice >> (2 * depth)) % std::size(kErrors)]; error != X509_V_OK)
            issues.push_back({error, depth, report.chain.back()});
    }
    judge(issues, report);

    const std::string verdict = tlsFailureText("IMAP", report, "imap.x.test");
    if (verdict.empty() != (report.failure == TlsReport::Failure::None))
        __builtin_trap();
    const std::time_t now = report.chain.empty() ? 0 : report.chain.front().notAfter - clockChoice * 3600L * 3;
    const std::vector<std::string> progress = tlsProgressTexts("IMAP", report, now);
    if (report.established() && progress.empty())
        __builtin_trap();
    return 0;
}
