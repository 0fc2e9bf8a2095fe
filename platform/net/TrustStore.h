#pragma once

#include "platform/net/CertificateDiagnosis.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

// What every TLS client of the program (the mail sessions, the HTTPS fetch) sets up the
// same way: the trusted certificates, the host a certificate must name, and what a
// verification met.

// The newest error of OpenSSL's queue as a short text, else `fallback`; the queue is emptied.
std::string openSslReason(const char* fallback);

// The system's trust store and `caFile` (extra PEM certificates, "" none) as the trust of
// `context`. False with `problem` when caFile cannot be loaded; a system store that cannot
// be loaded is only logged.
bool loadTrustSettings(SSL_CTX* context, const std::string& caFile, std::string& problem);

// A dotted IPv4 or bracket-free IPv6 address.
bool isIpLiteral(const std::string& host);

// The certificate must name `host` (a DNS name or an address) in its subjectAltName (RFC
// 9525: a common name alone names no host; no partial wildcards). False for a host that
// cannot be set.
bool expectHost(X509_VERIFY_PARAM* parameters, const std::string& host);

// The problem a verification callback was told of (ok == 0): error, depth, certificate.
VerifyIssue verifyIssueOf(X509_STORE_CTX* store);

// The user-facing forms of the certificates of `certificates`, in order.
std::vector<CertificateSummary> summarizeAll(STACK_OF(X509)* certificates);
