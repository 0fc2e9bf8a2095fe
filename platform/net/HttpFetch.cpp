/*
 * Performs one HTTP or HTTPS GET with libcurl, following redirects itself. fetch parses the URL
 * and loops over getOnce. getOnce builds an easy handle whose host is pinned through
 * CURLOPT_RESOLVE to the addresses options.resolve returns, and installs the body and TLS-context
 * callbacks. runTransfer then drives curl's multi socket interface, waiting in pollUntil on the
 * sockets and timer that curl registers through onSocket and onTimer, so the deadline and the
 * thread's cancel signal end the wait. A Transfer record gathers the body, the certificate chain
 * and the verification issues, which statusOf and certificateReport turn into the FetchResult.
 */
#include "platform/net/HttpFetch.h"

#include "platform/log/Log.h"
#include "platform/net/Cancellation.h"
#include "platform/net/CertificateDiagnosis.h"
#include "platform/net/TrustStore.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/Version.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Deleters for unique_ptr, so each curl object is freed on every early return.
struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// std::call_once keeps curl_global_init to a single run even when several threads fetch at the
// same moment.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without the brackets of an IPv6 literal
    long port = 0;
};

// Gives an empty string for a missing part or any curl error, and frees curl's copy after taking
// its own.
std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

bool parseUrl(const std::string& text, UrlParts& parts)
{
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    // A NUL byte would cut c_str() short, so curl would parse a different URL than the one given.
    if (!url || text.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return false;
    parts.scheme = asciiLower(urlPart(url.get(), CURLUPART_SCHEME));
    parts.host = urlPart(url.get(), CURLUPART_HOST);
    // The brackets of "[2001:db8::1]" are removed so the host matches what isIpLiteral, the
    // resolver and the certificate host check expect. The size test leaves a bare "[]" as it is.
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    parts.port = std::strtol(urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str(), nullptr, 10);
    return (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty() && parts.port > 0;
}

// One request of a fetch: what the callbacks gather while it runs.
struct Transfer {
    // A reference: the Transfer must not outlive the FetchOptions given to getOnce.
    const FetchOptions& options;
    std::string host;
    std::string body;
    // Marks that onBody itself refused data, which separates the size limit from other causes of
    // CURLE_WRITE_ERROR in statusOf.
    bool tooLarge = false;
    std::vector<VerifyIssue> issues;
    // Overwritten on each onVerify call, so it holds the last chain OpenSSL presented.
    std::vector<CertificateSummary> chain;  // as verified so far
    std::string trustProblem;
};

// One SSL_CTX ex_data slot for the whole process, allocated on first use. The function-local
// static makes that allocation happen once, even across threads.
int transferIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// curl's element size is always 1, so the count argument named `size` is the byte count. With
// maxBytes 65536, a body of 65000 bytes and a chunk of 1000, the total 66000 passes the limit and
// the chunk is refused.
size_t onBody(char* data, size_t, size_t size, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->body.size() + size > transfer->options.maxBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, size);
    return size;
}

// Every problem is recorded and the verification goes on, so that the whole picture is
// known; curl refuses the connection afterwards, before the request is sent.
int onVerify(int ok, X509_STORE_CTX* store)
{
    // Finds the SSL from the store context, then this fetch's Transfer from the SSL_CTX slot that
    // onSslContext filled. Without a slot value, nothing is recorded.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* transfer = ssl ? static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex())) : nullptr;
    if (transfer) {
        // The chain is summarized at every depth, so even a chain without problems is known for
        // the report.
        transfer->chain = summarizeAll(X509_STORE_CTX_get0_chain(store));
        if (!ok)
            transfer->issues.push_back(verifyIssueOf(store));
    }
    return 1;
}

// The trust of the mail sessions: the system's store and caFile, the host checked by
// OpenSSL against subjectAltName, TLS 1.2 or newer.
CURLcode onSslContext(CURL*, void* sslContext, void* user)
{
    // The min version is set on every fetch, verify or not. A failure here ends as
    // CURLE_SSL_CONNECT_ERROR, which statusOf reads as TlsHandshake while no issue is recorded.
    auto* transfer = static_cast<Transfer*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1)
        return CURLE_SSL_CONNECT_ERROR;
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    // With verification off, no trust store, no host check and no verify callback are installed,
    // so `issues` and `chain` stay empty.
    if (!transfer->options.verify)
        return CURLE_OK;
    // The trust loader's own words land in trustProblem, and getOnce then prefers them to curl's
    // message.
    if (!loadTrustSettings(context, transfer->options.caFile, transfer->trustProblem))
        return CURLE_SSL_CACERT_BADFILE;
    if (!expectHost(SSL_CTX_get0_param(context), transfer->host))
        return CURLE_PEER_FAILED_VERIFICATION;
    // The slot must be filled before the verify callback can run, or onVerify would find no
    // Transfer and record nothing.
    SSL_CTX_set_ex_data(context, transferIndex(), transfer);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &onVerify);
    return CURLE_OK;
}

// The sockets and the timer curl asks us to watch (curl's multi socket interface), so
// that every wait is a pollUntil.
struct Watch {
    // onSocket keeps one entry per socket that curl watches: each call overwrites its wanted
    // direction, and CURL_POLL_REMOVE drops it.
    std::map<curl_socket_t, int> sockets;  // socket -> CURL_POLL_IN/OUT/INOUT
    // Holds curl's timeout exactly as given, so a -1 from curl also clears the timer here.
    long timerMs = -1;                     // -1: no timer
};

int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
{
    auto* watch = static_cast<Watch*>(user);
    if (what == CURL_POLL_REMOVE)
        watch->sockets.erase(socket);
    else
        watch->sockets[socket] = what;
    return 0;
}

int onTimer(CURLM*, long timeoutMs, void* user)
{
    static_cast<Watch*>(user)->timerMs = timeoutMs;
    return 0;
}

// Runs the one transfer of `easy` to its end. CURLE_OK or curl's code when it ended by
// itself; otherwise `ended` is TimedOut or Cancelled.
CURLcode runTransfer(CURL* easy, Clock::time_point deadline, FetchStatus& ended)
{
    // A fresh multi handle for each transfer. Every return after a successful add detaches the
    // easy handle before the multi handle is freed.
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    Watch watch;
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &onSocket);
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, &watch);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &onTimer);
    curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, &watch);
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;

    CURLcode code = CURLE_OK;
    bool done = false;
    // A transfer's end shows up only as a CURLMSG_DONE message, whose result becomes the return
    // code.
    const auto collect = [&] {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        }
    };
    int running = 0;
    // Adding the handle makes curl ask for a timer. The first pass therefore polls no sockets, and
    // the timer's expiry starts the transfer.
    while (!done) {
        std::vector<pollfd> fds;
        for (const auto& [socket, what] : watch.sockets) {
            short events = 0;
            if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
                events |= POLLIN;
            if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
                events |= POLLOUT;
            fds.push_back({socket, events, 0});
        }
        // The wait ends at the earlier of the deadline and curl's timer. With the deadline 5 s
        // away and a 200 ms timer, the poll waits 200 ms and timerFirst marks that an ETIMEDOUT is
        // curl's timer, not the end.
        auto until = deadline;
        bool timerFirst = false;
        if (watch.timerMs >= 0) {
            const auto timer = Clock::now() + std::chrono::milliseconds(watch.timerMs);
            if (timer < until) {
                until = timer;
                timerFirst = true;
            }
        }
        const int waited = pollUntil(fds.data(), fds.size(), until);
        // The transfer is given up on a cancel, on a timeout at the real deadline, or on any other
        // poll error. Anything but a cancel counts as TimedOut.
        if (waited == ECANCELED || (waited == ETIMEDOUT && !timerFirst) ||
            (waited != 0 && waited != ETIMEDOUT)) {
            ended = waited == ECANCELED ? FetchStatus::Cancelled : FetchStatus::TimedOut;
            curl_multi_remove_handle(multi.get(), easy);
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (waited == ETIMEDOUT) {
            // curl's timer fires once, so it is forgotten before curl is told, and the action may
            // set it again through onTimer.
            watch.timerMs = -1;  // curl sets a new one when it needs it
            curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        } else {
            for (const pollfd& fd : fds) {
                int flags = 0;
                // A hang-up is passed on as readable, so curl reads the closed connection and ends
                // the transfer.
                if (fd.revents & (POLLIN | POLLHUP))
                    flags |= CURL_CSELECT_IN;
                if (fd.revents & POLLOUT)
                    flags |= CURL_CSELECT_OUT;
                if (fd.revents & (POLLERR | POLLNVAL))
                    flags |= CURL_CSELECT_ERR;
                if (flags != 0)
                    curl_multi_socket_action(multi.get(), fd.fd, flags, &running);
            }
        }
        // Checked after each round of actions, because any of them may have completed the
        // transfer.
        collect();
    }
    curl_multi_remove_handle(multi.get(), easy);
    return code;
}

// The certificate verdict of a refused transfer.
TlsReport certificateReport(const Transfer& transfer)
{
    // diagnose finding no particular cause while curl still refused the chain is reported as
    // Untrusted. The first certificate of the chain then stands as the failed one.
    TlsReport report;
    report.attempted = true;
    report.chain = transfer.chain;
    const Diagnosis diagnosis = diagnose(transfer.issues, transfer.chain);
    report.failure = diagnosis.failure == TlsReport::Failure::None ? TlsReport::Failure::Untrusted : diagnosis.failure;
    report.failedCertificate = diagnosis.issue.certificate;
    report.failedDepth = diagnosis.issue.depth;
    if (diagnosis.failure == TlsReport::Failure::None && !transfer.chain.empty())
        report.failedCertificate = transfer.chain.front();
    return report;
}

// Maps curl's result to a status, using the Transfer where one code has several causes.
FetchStatus statusOf(CURLcode code, const Transfer& transfer)
{
    switch (code) {
    case CURLE_OK:
        return FetchStatus::Ok;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        // CURLE_FILESIZE_EXCEEDED comes from CURLOPT_MAXFILESIZE_LARGE when the server announces
        // too large a body. A write error that onBody did not cause counts as no answer.
        return transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? FetchStatus::TooLarge : FetchStatus::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
        return FetchStatus::TlsCertificate;
    case CURLE_SSL_CONNECT_ERROR:
        // A connect error after verification recorded issues was the certificate; without issues
        // it was the handshake.
        return transfer.issues.empty() ? FetchStatus::TlsHandshake : FetchStatus::TlsCertificate;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
        return FetchStatus::TlsHandshake;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchStatus::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return FetchStatus::BadUrl;
    default:
        return FetchStatus::Unreachable;
    }
}

// One GET of `url` (no redirect followed): `redirect` receives the address a 3xx names.
void getOnce(FetchResult& result, const UrlParts& parts, const FetchOptions& options, Clock::time_point deadline,
             std::string& redirect)
{
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) {
        result.status = FetchStatus::Unreachable;
        result.detail = "no curl handle";
        return;
    }
    std::unique_ptr<curl_slist, ListFree> resolve;
    // An IP literal is connected to directly. A name needs addresses from options.resolve, or the
    // fetch ends as NoAddress without curl ever resolving it.
    if (!isIpLiteral(parts.host)) {
        const std::vector<std::string> addresses = options.resolve ? options.resolve(parts.host) : std::vector<std::string>();
        if (addresses.empty()) {
            result.status = FetchStatus::NoAddress;
            return;
        }
        std::string entry = parts.host + ":" + std::to_string(parts.port) + ":";
        for (size_t i = 0; i < addresses.size(); ++i) {
            const bool v6 = addresses[i].find(':') != std::string::npos;
            entry += (i ? "," : "") + (v6 ? "[" + addresses[i] + "]" : addresses[i]);
        }
        resolve.reset(curl_slist_append(nullptr, entry.c_str()));
    }

    // Lives on this frame, and runTransfer finishes with the handle before it returns, so the
    // callbacks' pointer to it stays valid.
    Transfer transfer{options, parts.host, {}, false, {}, {}, {}};
    char error[CURL_ERROR_SIZE] = "";
    // The time left, in milliseconds, which may already be zero or negative.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const std::string agent = std::string("Postgauge/") + kPostgaugeVersion;
    CURL* e = easy.get();
    // result.url is the address of this step, which fetch moves forward at each redirect.
    curl_easy_setopt(e, CURLOPT_URL, result.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // never a proxy from the environment
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    // Clamped to at least 1 ms because curl reads 0 as no timeout at all.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max<long>(static_cast<long>(left), 1L));
    // Lets curl refuse an announced body larger than maxBytes before reading it, while onBody
    // catches bodies of unannounced size.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // A resumed TLS session skips certificate verification, so without this a later fetch would
    // gather no chain or issues.
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options.verify ? 1L : 0L);
    // 2 is curl's setting that checks the certificate names the host.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options.verify ? 2L : 0L);
    // The trust comes from onSslContext alone: none of curl's built-in bundle.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &transfer);

    FetchStatus ended = FetchStatus::Ok;
    const CURLcode code = runTransfer(e, deadline, ended);
    // curl's error buffer is more specific than the generic text for the code, and a trust problem
    // replaces both.
    result.detail = error[0] ? error : curl_easy_strerror(code);
    if (!transfer.trustProblem.empty())
        result.detail = transfer.trustProblem;
    // `ended` differs from Ok only when runTransfer stopped for the deadline or a cancel.
    result.status = ended != FetchStatus::Ok ? ended : statusOf(code, transfer);
    if (result.status == FetchStatus::TlsCertificate)
        result.tls = certificateReport(transfer);
    if (result.status != FetchStatus::Ok)
        return;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.httpCode);
    // Only a 3xx reads the redirect address. curl computes it from Location without following it,
    // because FOLLOWLOCATION is off.
    if (result.httpCode >= 300 && result.httpCode < 400) {
        char* location = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            redirect = location;
    }
    // A 3xx with an address stays Ok and leaves `redirect` for fetch to follow. Any other status
    // other than 200 is HttpError, and its body is dropped.
    if (result.httpCode != 200) {
        result.status = redirect.empty() ? FetchStatus::HttpError : FetchStatus::Ok;
        return;
    }
    result.body = std::move(transfer.body);
}

}  // namespace

const char* statusText(FetchStatus status)
{
    switch (status) {
    case FetchStatus::Ok:
        return "fetched";
    case FetchStatus::HttpError:
        return "HTTP error status";
    case FetchStatus::NoAddress:
        return "the host has no address";
    case FetchStatus::Unreachable:
        return "no HTTP answer";
    case FetchStatus::TlsHandshake:
        return "TLS handshake failed";
    case FetchStatus::TlsCertificate:
        return "certificate refused";
    case FetchStatus::TooLarge:
        return "larger than allowed";
    case FetchStatus::RedirectToHttp:
        return "redirected from https to http: not followed";
    case FetchStatus::TooManyRedirects:
        return "too many redirects";
    case FetchStatus::BadUrl:
        return "not an http or https address";
    case FetchStatus::TimedOut:
        return "timed out";
    case FetchStatus::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// A URL that fails parseUrl returns at once with the default status, BadUrl.
FetchResult fetch(const std::string& url, const FetchOptions& options, Clock::time_point deadline)
{
    initCurlOnce();
    FetchResult result;
    result.url = url;
    UrlParts parts;
    if (!parseUrl(url, parts))
        return result;
    for (;;) {
        result.host = parts.host;
        // The cancel signal is checked before each request, including each redirect step.
        if (cancelRaised()) {
            result.status = FetchStatus::Cancelled;
            return result;
        }
        std::string redirect;
        getOnce(result, parts, options, deadline, redirect);
        if (result.status != FetchStatus::Ok || redirect.empty())
            return result;
        UrlParts next;
        if (!parseUrl(redirect, next)) {
            result.status = FetchStatus::BadUrl;
            result.detail = "redirect to " + redirect;
            return result;
        }
        // Going from https to http is refused, while http to https is followed.
        if (parts.scheme == "https" && next.scheme == "http") {
            result.status = FetchStatus::RedirectToHttp;
            result.detail = "redirect to " + redirect;
            return result;
        }
        // With maxRedirects 3, three redirects are followed, and the fourth address found ends the
        // fetch as TooManyRedirects after four requests.
        if (result.redirects == options.maxRedirects) {
            result.status = FetchStatus::TooManyRedirects;
            result.detail = "redirect to " + redirect;
            return result;
        }
        ++result.redirects;
        // The result then describes the last address requested, and the loop's first line updates
        // result.host to match.
        result.url = redirect;
        parts = next;
    }
}

}  // namespace http
