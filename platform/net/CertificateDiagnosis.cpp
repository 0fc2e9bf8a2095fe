/*
 * Turns OpenSSL certificates and verification errors into CertificateSummary and Diagnosis values.
 * summarize reads names, dates, key and signature digest from one certificate, falling back to
 * other fields when the common name is absent. The weakness tests used by diagnose read these
 * summaries, so the strings set here, such as "RSA" and "SHA-1", must match the ones compared
 * there. diagnose picks one failure by a fixed order of checks, taking within each check the issue
 * nearest the server.
 */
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
    // Clearing ASN1_STRFLGS_ESC_MSB prints bytes with the high bit set as they are, so UTF-8 names
    // are not escaped.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The memory BIO's data is not NUL-terminated, so the length from BIO_get_mem_data bounds the
    // copy.
    std::string text(data ? data : "", length > 0 ? static_cast<std::size_t>(length) : 0);
    BIO_free(bio);
    return text;
}

std::string entry(const X509_NAME* name, int nid)
{
    // Starting at -1 finds the first entry of that kind; any later ones are ignored.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::string();
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // Converts whatever string type the entry uses to UTF-8; a failed conversion gives an empty
    // name.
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
    // Stops at the first DNS entry; a certificate without the extension leaves `names` null and
    // the loop never runs.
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
    // A missing or unreadable time gives 0.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    // ASN1 times are UTC, so timegm rather than mktime, which would apply the local zone.
    return timegm(&parts);
}

bool isDateError(int error)
{
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

bool isHostError(int error)
{
    return error == X509_V_ERR_HOSTNAME_MISMATCH || error == X509_V_ERR_IP_ADDRESS_MISMATCH;
}

// OpenSSL's security level refused a key or a digest of the chain.
bool isWeaknessError(int error)
{
    return error == X509_V_ERR_EE_KEY_TOO_SMALL || error == X509_V_ERR_CA_KEY_TOO_SMALL ||
           error == X509_V_ERR_CA_MD_TOO_WEAK;
}

std::string digestName(int nid)
{
    // SHA-1 and MD5 get the exact spellings that isWeakSignature compares; other digests keep
    // OpenSSL's short name and an unknown one is empty.
    switch (nid) {
    case NID_sha1:
        return "SHA-1";
    case NID_md5:
        return "MD5";
    case NID_undef:
        return std::string();
    default:
        return OBJ_nid2sn(nid);
    }
}

bool isWeakKey(const CertificateSummary& certificate)
{
    // Only RSA and DSA are tested, so a 1024-bit RSA key is weak while an EC key never is.
    return (certificate.keyAlgorithm == "RSA" || certificate.keyAlgorithm == "DSA") && certificate.keyBits < 2048;
}

bool isWeakSignature(const CertificateSummary& certificate)
{
    static const char* const weak[] = {"SHA-1", "MD5", "MD4", "MD2"};
    // A self-signed certificate is never flagged for its digest, so a SHA-1 root does not count as
    // a weak signature.
    if (certificate.selfSigned)
        return false;
    for (const char* name : weak)
        if (certificate.signatureDigest == name)
            return true;
    return false;
}

std::string keyAlgorithmName(const EVP_PKEY* key)
{
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    // RSA-PSS keys are named "RSA" so the 2048-bit rule of isWeakKey covers them too.
    case EVP_PKEY_RSA_PSS:
        return "RSA";
    case EVP_PKEY_DSA:
        return "DSA";
    case EVP_PKEY_EC:
        return "EC";
    default:
        // Other key types keep OpenSSL's type name, or "?" when it has none.
        return EVP_PKEY_get0_type_name(key) ? EVP_PKEY_get0_type_name(key) : "?";
    }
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
    // A certificate with no common name is named by its first DNS subject alternative name.
    if (summary.subjectName.empty())
        summary.subjectName = firstDnsName(certificate);
    summary.issuerName = entry(issuer, NID_commonName);
    if (summary.issuerName.empty())
        summary.issuerName = entry(issuer, NID_organizationName);
    summary.notBefore = timeOf(X509_get0_notBefore(certificate));
    summary.notAfter = timeOf(X509_get0_notAfter(certificate));
    // Without a readable public key the key fields keep their defaults and isWeakKey finds
    // nothing.
    if (const EVP_PKEY* key = X509_get0_pubkey(certificate)) {
        summary.keyAlgorithm = keyAlgorithmName(key);
        summary.keyBits = EVP_PKEY_get_bits(key);
    }
    int digest = NID_undef;
    if (X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr) == 1)
        summary.signatureDigest = digestName(digest);
    // The second argument 0 asks only whether issuer and subject match, without checking the
    // signature itself.
    summary.selfSigned = X509_self_signed(certificate, 0) == 1;
    return summary;
}

Diagnosis diagnose(const std::vector<VerifyIssue>& issues, const std::vector<CertificateSummary>& chain)
{
    using Failure = TlsReport::Failure;
    // Returns the matching issue of smallest depth, the first listed on a tie; with "expired" at
    // depths 1 and 0, depth 0 is chosen.
    const auto first = [&issues](const auto& matches) -> const VerifyIssue* {
        const VerifyIssue* found = nullptr;
        for (const VerifyIssue& issue : issues)
            if (matches(issue.error) && (!found || issue.depth < found->depth))
                found = &issue;
        return found;
    };
    // Any error outside the date, host and weakness groups, such as an unknown issuer, makes the
    // chain untrusted before anything else is looked at.
    if (const VerifyIssue* untrusted =
            first([](int error) { return !isDateError(error) && !isHostError(error) && !isWeaknessError(error); }))
        return {Failure::Untrusted, *untrusted};
    // The chain is walked from the server's certificate up; at each depth the key is tested before
    // the signature, and the issue carries error 0.
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        const VerifyIssue found{0, static_cast<int>(depth), chain[depth]};
        if (isWeakKey(chain[depth]))
            return {Failure::WeakKey, found};
        if (isWeakSignature(chain[depth]))
            return {Failure::WeakSignature, found};
    }
    if (const VerifyIssue* weak = first(isWeaknessError))
        return {weak->error == X509_V_ERR_CA_MD_TOO_WEAK ? Failure::WeakSignature : Failure::WeakKey, *weak};
    if (const VerifyIssue* date = first(isDateError))
        return {date->error == X509_V_ERR_CERT_HAS_EXPIRED ? Failure::Expired : Failure::NotYetValid, *date};
    if (const VerifyIssue* host = first(isHostError))
        return {Failure::HostMismatch, *host};
    // Nothing matched: the default Diagnosis, failure None.
    return {};
}
