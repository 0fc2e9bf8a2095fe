#pragma once

#include <ctime>
#include <string>
#include <vector>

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
        PlainTextAfterGoAhead,  // bytes came after the STARTTLS go-ahead: no handshake was begun
        HandshakeTimedOut,
        HandshakeClosed,        // the server closed the connection during the handshake
        Handshake,    // the handshake failed otherwise; `reason` holds OpenSSL's short reason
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
    std::string reason;                      // Handshake: OpenSSL's short reason
    int waitError = 0;                       // errno of a wait that ended the handshake (ETIMEDOUT, ECANCELED)
    std::string version;                     // "TLSv1.3"
    std::string cipher;                      // "TLS_AES_256_GCM_SHA384"
    std::vector<CertificateSummary> chain;   // as the peer sent it, its own certificate first
    CertificateSummary failedCertificate;    // the chain entry a certificate failure is about
    int failedDepth = 0;                     // its place in the verified chain, 0 the server's own
    bool verified = false;                   // the chain and the host name were checked and accepted

    bool established() const { return attempted && failure == Failure::None; }
};

// "YYYY-MM-DD" in UTC.
std::string utcDate(std::time_t time);
