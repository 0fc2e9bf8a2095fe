#pragma once

#include "platform/net/TlsSession.h"

#include <openssl/x509.h>

#include <vector>

// One problem the chain verification met: OpenSSL's error and the chain depth.
struct VerifyIssue {
    int error = 0;
    int depth = 0;
    CertificateSummary certificate;  // the certificate at that depth
};

// The user-facing forms of one certificate.
CertificateSummary summarize(X509* certificate);

// What a verification amounts to, and the certificate it is about.
struct Diagnosis {
    TlsReport::Failure failure = TlsReport::Failure::None;
    VerifyIssue issue;  // error 0 for a weakness found in `chain` alone
};

// The failure that the verification issues and the chain (the server's own certificate
// first) amount to. Whoever made a certificate must not choose the advice, so trust comes
// first: a chain that does not verify is untrusted whatever its dates say. Then weak keys
// and signatures (RSA or DSA below 2048 bits, SHA-1 or MD5; OpenSSL's own security-level
// findings count too), then the dates, the certificate nearest the server first, then the
// host name. None when nothing is wrong.
Diagnosis diagnose(const std::vector<VerifyIssue>& issues, const std::vector<CertificateSummary>& chain);
