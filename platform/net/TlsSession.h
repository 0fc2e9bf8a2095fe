#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct VerifyIssue;

// How a mail connection is protected: plain, plain upgraded by the protocol's STARTTLS
// command, or TLS from the first byte.
enum class TransportSecurity { None, StartTls, Tls };

struct TlsClientOptions {
    std::string host;        // the host connected: server name indication and the name check
    bool verify = true;      // check the chain and the host name
    std::string caFile;      // extra trusted certificates (PEM), beside the system's store
};

// One certificate of the peer's chain, in the forms the user texts and the log need.
struct CertificateSummary {
    std::string subject;      // the whole subject name, one line
    std::string issuer;       // the whole issuer name, one line
    std::string subjectName;  // the common name, else the first DNS name
    std::string issuerName;   // the issuer's common name, else its organisation
    std::time_t notBefore = 0;
    std::time_t notAfter = 0;
    std::string keyAlgorithm;     // "RSA", "DSA", "EC", ...
    int keyBits = 0;
    std::string signatureDigest;  // the digest of the issuer's signature: "SHA-1", "MD5", "SHA256", ...
    bool selfSigned = false;      // its own issuer: its signature vouches for nothing
};

// What a handshake established, or why it did not.
struct TlsReport {
    enum class Failure {
        None,
        NotOffered,   // the server did not offer STARTTLS or refused it (set by the protocol)
        Handshake,    // the handshake failed or timed out; `reason` says why
        Expired,
        NotYetValid,
        HostMismatch,
        Untrusted,    // self-signed, unknown issuer or a broken chain
        WeakKey,      // an RSA or DSA key below 2048 bits in the chain
        WeakSignature,  // a SHA-1 or MD5 signature in the chain
        RenegotiationRequested,  // the server asked for a new handshake; the session was given up
    };
    bool attempted = false;
    Failure failure = Failure::None;
    std::string reason;                      // Handshake: a short reason
    int waitError = 0;                       // Handshake: errno of a wait that ended it (ETIMEDOUT, ECANCELED)
    std::string version;                     // "TLSv1.3"
    std::string cipher;                      // "TLS_AES_256_GCM_SHA384"
    std::vector<CertificateSummary> chain;   // as the peer sent it, its own certificate first
    CertificateSummary failedCertificate;    // the chain entry a certificate failure is about
    int failedDepth = 0;                     // its place in the verified chain, 0 the server's own
    bool verified = false;                   // the chain and the host name were checked and accepted

    bool established() const { return attempted && failure == Failure::None; }
};

// A client TLS session over a connected, non-blocking TCP socket; the socket stays the
// caller's. Every wait goes through pollUntil (deadline and the thread's cancel signal).
// Reads and writes may come from two threads: each OpenSSL call is made under one mutex.
class TlsSession {
public:
    enum class ReadStatus { Data, WouldBlock, Closed, Error };

    TlsSession();
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // TLS 1.2 or newer. False when the handshake failed or, with `verify`, the certificate
    // was not accepted; report() tells which. Nothing is sent after a refused certificate.
    // Renegotiation is refused: a server that asks for it ends the session (a read fails,
    // the report says RenegotiationRequested) and not one byte is written after its request,
    // so the certificate judged is the one every later byte goes to.
    bool handshake(int fd, const TlsClientOptions& options, std::chrono::steady_clock::time_point deadline);
    // A copy: the reading thread may change it (a renegotiation request) at any time.
    TlsReport report() const;

    // One non-blocking read: Data with `got` bytes, WouldBlock when nothing is there yet.
    ReadStatus readSome(char* buffer, std::size_t size, std::size_t& got);
    // Waits (pollUntil) and reads until at least one byte or the end.
    ReadStatus readWithin(char* buffer, std::size_t size, std::size_t& got,
                          std::chrono::steady_clock::time_point deadline, int& error);
    // Sends every byte. 0, or an errno value (ETIMEDOUT, ECANCELED, EPIPE, EPROTO: also
    // every write after a renegotiation request).
    int writeAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
    // Sends close_notify without waiting for the peer's.
    void shutdown();

private:
    struct Impl;
    // The session given up after a renegotiation request; false otherwise. Under lock_.
    bool refusedRenegotiation();
    // With verification: the failure the certificate issues amount to, in report_ (true),
    // or false when there is none.
    bool judgeCertificate(const std::string& host);
    void logRefusal(const std::string& host, const VerifyIssue& chosen) const;

    std::unique_ptr<Impl> impl_;
    TlsReport report_;
    mutable std::mutex lock_;
};

// Prepares, on a thread of its own, what the first session with `options`' trust settings
// needs (OpenSSL's start-up, the trust store), so that the first handshake does not wait
// for it. Called once at program start; later calls do nothing.
void warmUpTls(const TlsClientOptions& options);

// OpenSSL writes to its socket without MSG_NOSIGNAL, so a write to a peer that has gone
// would end the process with SIGPIPE. Once called, such a write fails with EPIPE instead
// (SIGPIPE ignored process-wide unless the program has a handler of its own).
void ignoreBrokenPipeSignal();

// Why `path` cannot serve as extra trusted certificates (a PEM file): the system's text
// ("No such file or directory") or OpenSSL's ("no certificate or crl found"); "" when it can.
std::string trustFileProblem(const std::string& path);

// True when `fd` holds bytes not read yet: after a STARTTLS reply this is plain text the
// handshake must not start over (it would be read as a reply after the handshake).
bool hasUnreadBytes(int fd);

// "YYYY-MM-DD" in UTC.
std::string utcDate(std::time_t time);
