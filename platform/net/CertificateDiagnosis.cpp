#include "platform/net/CertificateDiagnosis.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace {

std::string oneLine(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return std::string();
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data ? data : "", length > 0 ? static_cast<std::size_t>(length) : 0);
    BIO_free(bio);
    return text;
}

std::string entry(const X509_NAME* name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::string();
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return std::string();
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::string firstDnsName(X509* certificate)
{
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    std::string found;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && found.empty(); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* text = name->d.dNSName;
            found.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                         static_cast<std::size_t>(ASN1_STRING_length(text)));
        }
    }
    GENERAL_NAMES_free(names);
    return found;
}

std::time_t timeOf(const ASN1_TIME* time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    return timegm(&parts);
}

bool isDateError(int error)
{
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

}  // namespace

CertificateSummary summarize(X509* certificate)
{
    CertificateSummary summary;
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    summary.subject = oneLine(subject);
    summary.issuer = oneLine(issuer);
    summary.subjectName = entry(subject, NID_commonName);
    if (summary.subjectName.empty())
        summary.subjectName = firstDnsName(certificate);
    summary.issuerName = entry(issuer, NID_commonName);
    if (summary.issuerName.empty())
        summary.issuerName = entry(issuer, NID_organizationName);
    summary.notBefore = timeOf(X509_get0_notBefore(certificate));
    summary.notAfter = timeOf(X509_get0_notAfter(certificate));
    return summary;
}

TlsReport::Failure diagnose(const std::vector<VerifyIssue>& issues, VerifyIssue& result)
{
    const VerifyIssue* chosen = nullptr;
    const auto rank = [](int code) {
        if (isDateError(code))
            return 0;
        return code == X509_V_ERR_HOSTNAME_MISMATCH || code == X509_V_ERR_IP_ADDRESS_MISMATCH ? 2 : 1;
    };
    for (const VerifyIssue& issue : issues)
        if (!chosen || rank(issue.error) < rank(chosen->error))
            chosen = &issue;
    if (!chosen)
        return TlsReport::Failure::None;
    result = *chosen;
    switch (chosen->error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return TlsReport::Failure::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsReport::Failure::NotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsReport::Failure::HostMismatch;
    default:
        return TlsReport::Failure::Untrusted;
    }
}
