/*
 * Sets up the trust side of an OpenSSL client context. loadTrustSettings adds the system's
 * certificates and then an optional extra CA file. expectHost sets the name or address a peer
 * certificate must carry. verifyIssueOf and summarizeAll turn what a verification saw into
 * summaries through summarize. openSslReason empties OpenSSL's error queue, so it has to run right
 * after the failing call whose reason it reports.
 */
#include "platform/net/TrustStore.h"

#include "platform/log/Log.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

// The system's trust store: OpenSSL's certificate directory, looked up by subject hash when
// a chain needs an issuer, so nothing is read up front; the bundle file only where there is
// no such directory, or when SSL_CERT_FILE names one. (Parsing the whole bundle for every
// connection costs tens of milliseconds.)
bool useSystemTrustStore(SSL_CTX* context)
{
    // The environment variables whose names OpenSSL reports override its built-in directory and
    // file; a null getenv result keeps the default.
    const char* dirFromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    const char* fileFromEnvironment = std::getenv(X509_get_default_cert_file_env());
    const char* dir = dirFromEnvironment ? dirFromEnvironment : X509_get_default_cert_dir();
    const char* file = fileFromEnvironment ? fileFromEnvironment : X509_get_default_cert_file();
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    struct stat status {};
    // A failed stat, as for a missing path, counts as no directory, so the bundle file is loaded
    // instead.
    const bool haveDir = ::stat(dir, &status) == 0 && S_ISDIR(status.st_mode);
    bool loaded = false;
    if (haveDir) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
        // This only registers the directory; files are read by subject hash during verification,
        // so success here means no certificate was read yet.
        loaded = lookup && X509_LOOKUP_add_dir(lookup, dir, X509_FILETYPE_PEM) == 1;
    }
    // The file is loaded only when there is no directory or SSL_CERT_FILE names it. The trailing
    // `|| loaded` keeps a working directory from being undone by a failed file, so directory ok
    // and file missing still gives true.
    if (!haveDir || fileFromEnvironment)
        loaded = X509_STORE_load_file(store, file) == 1 || loaded;
    return loaded;
}

}  // namespace

std::string openSslReason(const char* fallback)
{
    // Keeps the last code popped, the newest error, while emptying the whole queue so older errors
    // do not reach later reports.
    unsigned long last = 0;
    while (const unsigned long code = ERR_get_error())
        last = code;
    if (last == 0)
        return fallback;
    const char* reason = ERR_reason_error_string(last);
    // ERR_reason_error_string gives null for a code without a registered reason text.
    return reason ? reason : fallback;
}

bool loadTrustSettings(SSL_CTX* context, const std::string& caFile, std::string& problem)
{
    // A failed system store is only logged, because caFile can still supply trust; the
    // openSslReason call also empties the queue before caFile is loaded.
    if (!useSystemTrustStore(context))
        PG_LOG(LM_ERROR, "TrustStore, [the system's trust store could not be loaded: %s]",
               openSslReason("unknown").c_str());
    // caFile is loaded as a file only, with a null directory; an empty string skips it entirely.
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
        problem = "caFile " + caFile + ": " + openSslReason("unreadable");
        return false;
    }
    return true;
}

bool isIpLiteral(const std::string& host)
{
    unsigned char bytes[16];
    // Either inet_pton call fills at most 16 bytes, which fits an IPv6 address; a bracketed
    // address or a name fails both calls.
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

bool expectHost(X509_VERIFY_PARAM* parameters, const std::string& host)
{
    // NEVER_CHECK_SUBJECT stops the subject common name from ever matching, and
    // NO_PARTIAL_WILDCARDS rejects patterns like "a*.host".
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    // An address is matched against iPAddress entries rather than DNS names; the length 0 makes
    // set1_host measure the C string itself.
    return isIpLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1
                             : X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0) == 1;
}

VerifyIssue verifyIssueOf(X509_STORE_CTX* store)
{
    VerifyIssue issue;
    // Only meaningful inside the verify callback, where error, depth and current certificate
    // describe the failing step; depth 0 is the peer's own certificate.
    issue.error = X509_STORE_CTX_get_error(store);
    issue.depth = X509_STORE_CTX_get_error_depth(store);
    if (X509* certificate = X509_STORE_CTX_get_current_cert(store))
        issue.certificate = summarize(certificate);
    return issue;
}

std::vector<CertificateSummary> summarizeAll(STACK_OF(X509)* certificates)
{
    std::vector<CertificateSummary> summaries;
    // A null stack gives an empty vector.
    for (int i = 0; certificates && i < sk_X509_num(certificates); ++i)
        summaries.push_back(summarize(sk_X509_value(certificates, i)));
    return summaries;
}
