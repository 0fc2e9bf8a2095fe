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

// The failure the verification issues amount to, by what the user can do about them:
// a date problem first, then trust, then the host name. None when `issues` is empty.
// The chosen issue is copied to `chosen`.
TlsReport::Failure diagnose(const std::vector<VerifyIssue>& issues, VerifyIssue& chosen);
