#pragma once

#include "platform/net/LineChannel.h"
#include "platform/net/TlsReport.h"

#include <chrono>
#include <functional>
#include <string>

// One IMAP LOGIN on a fresh connection: connect, read the greeting, send
// `a LOGIN "user" "password"` and read up to the tagged reply of that command.
class ImapLogin {
public:
    enum class Outcome {
        LoggedIn,       // tagged OK
        Refused,        // tagged NO or BAD
        BadArguments,   // CR, LF or NUL in the user name or password: nothing was sent
        ConnectFailed,  // no address, or the connection could not be made
        NoGreeting,     // nothing (or an error) before the time-out
        SendFailed,
        NoReply,        // no tagged reply before the time-out or the connection closed
        TlsFailed,      // STARTTLS refused or the handshake failed: tlsReport() tells why
    };

    struct Timeouts {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds send{10000};
        std::chrono::milliseconds receive{15000};
    };

    ImapLogin(std::string host, int port, Timeouts timeouts);

    // TLS from the first byte, or a tagged STARTTLS after the greeting; LOGIN then goes
    // only over the encrypted connection.
    void setSecurity(TransportSecurity security, TlsClientOptions options);

    // Called just before the LOGIN goes out over a connection that is not encrypted.
    void setCredentialsInClearNotice(std::function<void()> notice) { credentialsInClearNotice_ = std::move(notice); }

    Outcome run(const std::string& user, const std::string& password);

    // How the encryption went: the handshake, or how the session ended afterwards.
    const TlsReport& tlsReport() const { return tlsReport_; }

    // The server's tagged reply line (for NO/BAD), or the last text received.
    const std::string& reply() const { return reply_; }
    // errno value of the failed step, 0 when none.
    int error() const { return error_; }

    // An RFC 3501 quoted string: the text between quotes, with '\' and '"' escaped.
    static std::string quoted(const std::string& text);

private:
    Outcome dialogue(LineChannel& channel, const std::string& user, const std::string& password);
    // The tagged STARTTLS and the handshake; false with `failure` set.
    bool startTls(LineChannel& channel, Outcome& failure);
    // The outcome of a handshake on `channel`.
    bool secured(const LineChannel& channel, LineChannel::Status status);

    std::string host_;
    int port_;
    Timeouts timeouts_;
    std::string reply_;
    int error_ = 0;
    TransportSecurity security_ = TransportSecurity::None;
    TlsClientOptions tlsOptions_;
    TlsReport tlsReport_;
    std::function<void()> credentialsInClearNotice_;
};
