#pragma once

#include "platform/net/TlsReport.h"

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct VerifyIssue;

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

