/*
 * Runs client TLS over a non-blocking socket that stays the caller's. handshake builds an SSL
 * object from a shared, cached context, drives SSL_connect with pollUntil waits, then judges the
 * certificate chain; readSome, readWithin and writeAll then move data, and shutdown sends
 * close_notify. Impl holds the OpenSSL objects and the state its callbacks share: the issues
 * onVerify gathers, and the renegotiation flag onMessage sets, which shuts the gated writer. lock_
 * is held around each OpenSSL step but released during waits. Without a handshake, ssl is null and
 * reads and writes fail.
 */
#include "platform/net/TlsSession.h"

#include "platform/log/Log.h"
#include "platform/net/Cancellation.h"
#include "platform/net/CertificateDiagnosis.h"
#include "platform/net/TrustStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <thread>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Acknowledge what arrived at once. A TLS 1.3 server sends its session tickets and then its
// first reply as two small segments; with the reply held back by the server's Nagle until
// our delayed acknowledgement (40 ms) of the tickets, every session would stall once.
void acknowledgeAtOnce(int fd)
{
    // TCP_QUICKACK does not stay set on Linux, so it is set again after each read and before each
    // handshake wait rather than once.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Requires TLS 1.2 or newer and turns renegotiation off in OpenSSL too; without verification no
// trust settings are loaded. On failure it returns null with `problem` holding OpenSSL's reason.
std::shared_ptr<SSL_CTX> newClientContext(const TlsClientOptions& options, std::string& problem)
{
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        problem = openSslReason("no TLS context");
        return nullptr;
    }
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    if (!options.verify)
        return context;
    if (!loadTrustSettings(context.get(), options.caFile, problem))
        return nullptr;
    return context;
}

// Contexts are made once per trust setting and shared by the sessions (OpenSSL allows
// that): loading the trust store is the dearest part of a connection. A caFile that
// changes on disk (time or size) gets a new context. warmUp() makes one ahead of need on a
// thread of its own, joined before the process's static objects go.
class ClientContexts {
public:
    static ClientContexts& instance()
    {
        static ClientContexts contexts;
        return contexts;
    }

    ~ClientContexts()
    {
        if (warmer_.joinable())
            warmer_.join();
    }

    std::shared_ptr<SSL_CTX> get(const TlsClientOptions& options, std::string& problem)
    {
        const std::string key = keyOf(options);
        // The lock is held while a new context loads, so a handshake arriving during the warm-up
        // waits for that load instead of loading the same store a second time.
        std::lock_guard guard(lock_);
        if (const auto found = contexts_.find(key); found != contexts_.end())
            return found->second;
        std::shared_ptr<SSL_CTX> context = newClientContext(options, problem);
        if (!context)
            return nullptr;
        // At most eight contexts are kept: the ninth distinct key empties the map and is then
        // stored alone. Sessions still holding a cleared context keep it alive through their
        // shared_ptr.
        if (contexts_.size() >= 8)
            contexts_.clear();
        contexts_.emplace(key, context);
        return context;
    }

    void warmUp(const TlsClientOptions& options)
    {
        std::lock_guard guard(warmerLock_);
        // The warm-up thread is joined only by the destructor, so once started it stays joinable
        // and every later call returns here.
        if (warmer_.joinable())
            return;
        // options is captured by value, since the caller's object may be gone before the thread
        // runs; a failure is dropped, and the next get() with these options tries again.
        warmer_ = std::thread([this, options] {
            std::string problem;
            get(options, problem);
        });
    }

private:
    // OpenSSL starts first (about half a millisecond), so that its clean-up at exit is
    // registered before this object's destructor and runs after the warm-up thread is joined.
    ClientContexts()
    {
        OPENSSL_init_ssl(0, nullptr);
        ignoreBrokenPipeSignal();
    }

    static std::string keyOf(const TlsClientOptions& options)
    {
        std::string key = options.verify ? "verify:" : "none:";
        if (options.verify && !options.caFile.empty()) {
            struct stat status {};
            // The modification time to the nanosecond and the size go into the key,
            // "verify:<sec>.<nsec>:<size>:<path>", so a rewritten file gets a new context; a file
            // that stat cannot read keeps only "verify:<path>".
            if (::stat(options.caFile.c_str(), &status) == 0)
                key += std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + ":" +
                       std::to_string(status.st_size) + ":";
            key += options.caFile;
        }
        return key;
    }

    std::mutex lock_;
    std::map<std::string, std::shared_ptr<SSL_CTX>> contexts_;
    std::mutex warmerLock_;
    std::thread warmer_;
};

}  // namespace

struct TlsSession::Impl {
    std::shared_ptr<SSL_CTX> context;
    // Freed in ~Impl together with the two BIOs that SSL_set_bio hands over to it.
    SSL* ssl = nullptr;
    int fd = -1;
    std::vector<VerifyIssue> issues;
    bool established = false;             // the first handshake is done
    bool renegotiationRequested = false;  // from then on nothing is written

    ~Impl()
    {
        SSL_free(ssl);
    }

    // The socket as OpenSSL's writer, with a gate: once the server has asked for a new
    // handshake not even OpenSSL's own answer (its no_renegotiation alert) goes out.
    // MSG_NOSIGNAL: a peer that has gone gives EPIPE, not SIGPIPE.
    static BIO* newGatedWriter(Impl& impl)
    {
        static BIO_METHOD* const method = [] {
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "gated socket writer");
            BIO_meth_set_write(m, &Impl::gatedWrite);
            BIO_meth_set_ctrl(m, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
            BIO_meth_set_create(m, [](BIO* bio) {
                BIO_set_init(bio, 1);
                return 1;
            });
            return m;
        }();
        BIO* bio = method ? BIO_new(method) : nullptr;
        // The BIO points at impl, so impl must outlive it; ~Impl frees the ssl and this BIO with
        // it.
        if (bio)
            BIO_set_data(bio, &impl);
        return bio;
    }

    static int gatedWrite(BIO* bio, const char* data, int length)
    {
        const auto* self = static_cast<const Impl*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        if (self->renegotiationRequested) {
            errno = EPROTO;
            return -1;
        }
        const ssize_t sent = ::send(self->fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        // A full send buffer or an interrupted call sets the retry flag, which makes SSL report
        // WANT_WRITE for the caller's poll; any other failure leaves errno set for the
        // SSL_ERROR_SYSCALL path.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_write(bio);
        return -1;
    }

    // A HelloRequest after the first handshake: the server wants to renegotiate. OpenSSL
    // reports it here before it answers, so the gate is shut before anything is written.
    static void onMessage(int written, int, int contentType, const void* bytes, std::size_t length, SSL* ssl, void*)
    {
        auto* self = static_cast<Impl*>(SSL_get_app_data(ssl));
        // `written` 0 means a received message. The established test keeps the first handshake's
        // own messages out, and the first byte of a handshake message is its type.
        if (!written && self && self->established && contentType == SSL3_RT_HANDSHAKE && length > 0 &&
            *static_cast<const unsigned char*>(bytes) == SSL3_MT_HELLO_REQUEST)
            self->renegotiationRequested = true;
    }

    // Every problem is recorded and the verification goes on, so that the whole picture
    // is known; the handshake result is judged afterwards.
    static int onVerify(int ok, X509_STORE_CTX* store)
    {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = static_cast<Impl*>(SSL_get_app_data(ssl));
        if (!ok && self)
            self->issues.push_back(verifyIssueOf(store));
        return 1;
    }
};

TlsSession::TlsSession() : impl_(std::make_unique<Impl>()) {}

TlsSession::~TlsSession() = default;

bool TlsSession::handshake(int fd, const TlsClientOptions& options, Clock::time_point deadline)
{
    std::lock_guard guard(lock_);
    // The report starts over and the lock is held for the whole handshake, so report() from
    // another thread sees either the reset report or the finished outcome.
    report_ = TlsReport();
    report_.attempted = true;
    ERR_clear_error();
    // Only Handshake failures keep the reason text; the others carry their meaning in the enum.
    // Each one is logged.
    const auto failed = [this](std::string reason, TlsReport::Failure failure = TlsReport::Failure::Handshake) {
        report_.failure = failure;
        PG_LOG(LM_ERROR, "TlsSession, [handshake failed: %s]", reason.c_str());
        if (failure == TlsReport::Failure::Handshake)
            report_.reason = std::move(reason);
        return false;
    };

    Impl& impl = *impl_;
    impl.fd = fd;
    // A handshake's last flight and the first command go out back to back; without this
    // the second small segment waits for the peer's delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    std::string problem;
    impl.context = ClientContexts::instance().get(options, problem);
    // A failure here leaves ssl null, so later reads fail with Error and writes with EBADF.
    if (!impl.context)
        return failed(problem);
    impl.ssl = SSL_new(impl.context.get());
    // Reads go straight to the socket with BIO_NOCLOSE, so the socket stays open when the SSL is
    // freed; writes go through the gate.
    BIO* reader = impl.ssl ? BIO_new_socket(fd, BIO_NOCLOSE) : nullptr;
    BIO* writer = reader ? Impl::newGatedWriter(impl) : nullptr;
    if (!writer) {
        // BIO_free accepts null, which covers a reader that was never made; ssl itself is left to
        // ~Impl.
        BIO_free(reader);
        return failed(openSslReason("no TLS session"));
    }
    SSL_set_bio(impl.ssl, reader, writer);
    SSL_set_app_data(impl.ssl, &impl);
    SSL_set_msg_callback(impl.ssl, &Impl::onMessage);
    const bool addressLiteral = isIpLiteral(options.host);
    if (options.verify) {
        SSL_set_verify(impl.ssl, SSL_VERIFY_PEER, &Impl::onVerify);
        // expectHost sets the name the chain must match; a false return ends the handshake before
        // SSL_connect sends anything.
        if (!expectHost(SSL_get0_param(impl.ssl), options.host))
            return failed("invalid host name");
    } else {
        SSL_set_verify(impl.ssl, SSL_VERIFY_NONE, nullptr);
    }
    // Server name indication carries only DNS names, so an address literal or an empty host sends
    // none.
    if (!addressLiteral && !options.host.empty())
        SSL_set_tlsext_host_name(impl.ssl, options.host.c_str());

    for (;;) {
        const int result = SSL_connect(impl.ssl);
        if (result == 1)
            break;
        // Want-read and want-write choose the poll event. SYSCALL or ZERO_RETURN with a result of
        // 0 or errno 0 means the peer closed; otherwise errno's text is kept. Any other error
        // under verification first lets judgeCertificate report a certificate problem onVerify
        // gathered, which then fills the report; only without one is it OpenSSL's generic failure.
        const int error = SSL_get_error(impl.ssl, result);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN)
            return result == 0 || errno == 0 ? failed("connection closed", TlsReport::Failure::HandshakeClosed)
                                             : failed(openSslReason(std::strerror(errno)));
        else
            return options.verify && judgeCertificate(options.host) ? false : failed(openSslReason("handshake failure"));
        acknowledgeAtOnce(fd);
        // The deadline covers the whole handshake, not each wait; the wait's errno is kept in
        // waitError, e.g. ECANCELED when the thread's cancel signal was raised.
        if (const int waited = pollUntil(fd, events, deadline); waited != 0) {
            report_.waitError = waited;
            return waited == ETIMEDOUT ? failed("timed out", TlsReport::Failure::HandshakeTimedOut)
                                       : failed(std::strerror(waited));
        }
    }

    impl.established = true;
    report_.version = SSL_get_version(impl.ssl);
    report_.cipher = SSL_CIPHER_get_name(SSL_get_current_cipher(impl.ssl));
    report_.chain = summarizeAll(SSL_get_peer_cert_chain(impl.ssl));
    if (!options.verify)
        return true;
    if (report_.chain.empty()) {
        report_.failure = TlsReport::Failure::Untrusted;
        // A peer that sent no chain at all is refused as Untrusted and logged as an unspecified
        // error at depth 0.
        logRefusal(options.host, {X509_V_ERR_UNSPECIFIED, 0, {}});
        return false;
    }
    // Even a handshake that OpenSSL completed is refused when judgeCertificate finds a failure in
    // the recorded issues or the chain.
    if (judgeCertificate(options.host))
        return false;
    report_.verified = true;
    return true;
}

bool TlsSession::judgeCertificate(const std::string& host)
{
    Impl& impl = *impl_;
    if (report_.chain.empty())
        report_.chain = summarizeAll(SSL_get_peer_cert_chain(impl.ssl));
    // The chain as verified (with the trust anchor) where there is one, else as sent.
    STACK_OF(X509)* verified = SSL_get0_verified_chain(impl.ssl);
    // diagnose picks one failure from all the recorded issues together with the chain summaries,
    // and its issue supplies the certificate and depth.
    const Diagnosis diagnosis = diagnose(impl.issues, verified ? summarizeAll(verified) : report_.chain);
    if (diagnosis.failure == TlsReport::Failure::None)
        return false;
    report_.failure = diagnosis.failure;
    report_.failedCertificate = diagnosis.issue.certificate;
    report_.failedDepth = diagnosis.issue.depth;
    logRefusal(host, diagnosis.issue);
    return true;
}

void TlsSession::logRefusal(const std::string& host, const VerifyIssue& chosen) const
{
    // An issue with error 0 carries no X509 code, so it is logged as a weak key or signature.
    const char* reason = chosen.error != 0 ? X509_verify_cert_error_string(chosen.error) : "weak key or signature";
    PG_LOG(LM_ERROR, "TlsSession, [certificate refused for %s: %s (%d) at depth %d]", host.c_str(), reason,
           chosen.error, chosen.depth);
    for (std::size_t i = 0; i < report_.chain.size(); ++i) {
        const CertificateSummary& c = report_.chain[i];
        PG_LOG(LM_ERROR, "TlsSession, [chain %d: subject = %s, issuer = %s, valid %s .. %s, key %s %d, signed with %s]",
               static_cast<int>(i), c.subject.c_str(), c.issuer.c_str(), utcDate(c.notBefore).c_str(),
               utcDate(c.notAfter).c_str(), c.keyAlgorithm.c_str(), c.keyBits, c.signatureDigest.c_str());
    }
    for (const VerifyIssue& issue : impl_->issues)
        PG_LOG(LM_ERROR, "TlsSession, [verification: depth %d: %s (%d)]", issue.depth,
               X509_verify_cert_error_string(issue.error), issue.error);
}

TlsReport TlsSession::report() const
{
    std::lock_guard guard(lock_);
    return report_;
}

bool TlsSession::refusedRenegotiation()
{
    // The caller holds lock_. Only the first call after the request sets the failure and logs it,
    // so repeated reads or writes log once.
    if (!impl_->renegotiationRequested)
        return false;
    if (report_.failure != TlsReport::Failure::RenegotiationRequested) {
        report_.failure = TlsReport::Failure::RenegotiationRequested;
        PG_LOG_TEXT(LM_ERROR, "TlsSession, [the server asked to renegotiate: session given up, nothing more sent]");
    }
    return true;
}

TlsSession::ReadStatus TlsSession::readSome(char* buffer, std::size_t size, std::size_t& got)
{
    std::lock_guard guard(lock_);
    got = 0;
    // A request already seen fails the read before OpenSSL is called again.
    if (!impl_->ssl || refusedRenegotiation())
        return ReadStatus::Error;
    ERR_clear_error();
    const int result = SSL_read_ex(impl_->ssl, buffer, size, &got);
    acknowledgeAtOnce(impl_->fd);
    // A request that arrived during this read discards whatever the read returned, so none of it
    // reaches the caller.
    if (refusedRenegotiation()) {
        got = 0;
        return ReadStatus::Error;
    }
    if (result == 1)
        return ReadStatus::Data;
    switch (SSL_get_error(impl_->ssl, result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return ReadStatus::WouldBlock;
    case SSL_ERROR_ZERO_RETURN:
        return ReadStatus::Closed;
    case SSL_ERROR_SYSCALL:
        // A peer that drops the connection without close_notify (errno 0) or resets it counts as
        // closed, not as an error.
        return errno == 0 || errno == ECONNRESET ? ReadStatus::Closed : ReadStatus::Error;
    default:
        return ReadStatus::Error;
    }
}

TlsSession::ReadStatus TlsSession::readWithin(char* buffer, std::size_t size, std::size_t& got,
                                              Clock::time_point deadline, int& error)
{
    for (;;) {
        const ReadStatus status = readSome(buffer, size, got);
        if (status != ReadStatus::WouldBlock)
            return status;
        // error is written only when the wait fails; other Error results leave it as it was.
        if (const int waited = pollUntil(impl_->fd, POLLIN, deadline); waited != 0) {
            error = waited;
            return ReadStatus::Error;
        }
    }
}

int TlsSession::writeAll(std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        short events = 0;
        {
            // lock_ covers one SSL_write_ex at a time and is released before the wait, so a
            // reading thread is not held up meanwhile. A partial write leaves the rest for the
            // next pass.
            std::lock_guard guard(lock_);
            if (!impl_->ssl)
                return EBADF;
            if (refusedRenegotiation())
                return EPROTO;
            ERR_clear_error();
            std::size_t written = 0;
            const int result = SSL_write_ex(impl_->ssl, bytes.data(), bytes.size(), &written);
            if (result == 1) {
                bytes.remove_prefix(written);
                continue;
            }
            // A socket error from the gated writer returns its errno, e.g. EPIPE; any other
            // failure is EPROTO.
            const int error = SSL_get_error(impl_->ssl, result);
            if (error == SSL_ERROR_WANT_WRITE)
                events = POLLOUT;
            else if (error == SSL_ERROR_WANT_READ)
                events = POLLIN;
            else
                return error == SSL_ERROR_SYSCALL && errno != 0 ? errno : EPROTO;
        }
        if (const int waited = pollUntil(impl_->fd, events, deadline); waited != 0)
            return waited;
    }
    return 0;
}

void TlsSession::shutdown()
{
    std::lock_guard guard(lock_);
    // close_notify goes out only after a completed handshake and never after a renegotiation
    // request, when the gate would refuse it anyway.
    if (impl_->ssl && SSL_is_init_finished(impl_->ssl) && !impl_->renegotiationRequested)
        SSL_shutdown(impl_->ssl);
}

void ignoreBrokenPipeSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

void warmUpTls(const TlsClientOptions& options)
{
    ClientContexts::instance().warmUp(options);
}

std::string trustFileProblem(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    // A directory passes stat, so it is reported with EISDIR's text.
    if (S_ISDIR(status.st_mode))
        return std::strerror(EISDIR);
    if (::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    // A throw-away store tests that the file loads; ERR_clear_error keeps older errors out of the
    // reason.
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    ERR_clear_error();
    if (!store || X509_STORE_load_file(store.get(), path.c_str()) != 1)
        return openSslReason("no certificate found");
    return std::string();
}
