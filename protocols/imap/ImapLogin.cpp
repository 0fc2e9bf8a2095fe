/*
 * Runs one IMAP login on a new LineChannel. run resets reply_, error_ and tlsReport_, checks the
 * arguments and the port, and calls dialogue. dialogue connects, sets up TLS at once if asked,
 * reads the greeting, optionally negotiates STARTTLS, sends LOGIN and reads up to its tagged
 * reply. Each failing step records the channel's errno in error_ and what the server sent in
 * reply_, and secured copies the handshake's TlsReport.
 */
#include "protocols/imap/ImapLogin.h"

#include "platform/net/LineChannel.h"
#include "platform/util/Secret.h"
#include "protocols/imap/ImapReply.h"

#include <cerrno>

namespace {

// Separate tags keep a late STARTTLS reply from being taken for the LOGIN reply.
constexpr char kTag[] = "a";
constexpr char kStartTlsTag[] = "s";

// The error number of a read that did not bring a complete reply.
int readError(const LineChannel& channel, LineChannel::Status status)
{
    if (channel.error() != 0)
        return channel.error();
    // The channel's own errno is preferred. Otherwise a closed connection reads as ECONNRESET and
    // anything else as ETIMEDOUT.
    return status == LineChannel::Status::Closed ? ECONNRESET : ETIMEDOUT;
}

}  // namespace

ImapLogin::ImapLogin(std::string host, int port, Timeouts timeouts)
    : host_(std::move(host)), port_(port), timeouts_(timeouts)
{
}

std::string ImapLogin::quoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2 + 2);  // no regrowth leaves a copy of a password behind
    out += '"';
    for (char c : text) {
        // Example: a"b becomes "a\"b".
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void ImapLogin::setSecurity(TransportSecurity security, TlsClientOptions options)
{
    security_ = security;
    tlsOptions_ = std::move(options);
}

bool ImapLogin::secured(const LineChannel& channel, LineChannel::Status status)
{
    // The report and error are copied whether or not the handshake worked.
    tlsReport_ = channel.tlsReport();
    error_ = channel.error();
    return status == LineChannel::Status::Ok;
}

bool ImapLogin::startTls(LineChannel& channel, Outcome& failure)
{
    // The default, used both for a refused STARTTLS and for a failed handshake.
    failure = Outcome::TlsFailed;
    if (channel.sendLine(std::string(kStartTlsTag) + " STARTTLS", timeouts_.send) != LineChannel::Status::Ok) {
        error_ = channel.error();
        failure = Outcome::SendFailed;
        return false;
    }
    std::string received;
    const auto tagged = [](std::string_view bytes) { return !imap::taggedLine(bytes, kStartTlsTag).empty(); };
    const LineChannel::Status status = channel.readReply(received, tagged, timeouts_.receive);
    const std::string line = imap::taggedLine(received, kStartTlsTag);
    // The report is reset and marked attempted only once a reply has been awaited.
    tlsReport_ = TlsReport();
    tlsReport_.attempted = true;
    if (status != LineChannel::Status::Ok || line.empty()) {
        reply_ = received;
        error_ = readError(channel, status);
        failure = Outcome::NoReply;
        return false;
    }
    reply_ = line;
    if (!imap::isTaggedOk(line, kStartTlsTag)) {
        // A tagged NO or BAD leaves failure at TlsFailed and records why.
        tlsReport_.failure = TlsReport::Failure::NotOffered;
        return false;
    }
    // Plain text after the go-ahead must not pass for a reply of the encrypted session.
    const bool readPast = !received.ends_with(line + "\r\n");
    // readPast is false only when the go-ahead line is the last thing received. Example: "s
    // OK\r\n" alone gives false, and "s OK\r\nX" gives true.
    return secured(channel, channel.startTlsAfterGoAhead(tlsOptions_, timeouts_.connect, readPast));
}

ImapLogin::Outcome ImapLogin::run(const std::string& user, const std::string& password)
{
    reply_.clear();
    error_ = 0;
    tlsReport_ = TlsReport();
    if (!fitsOnOneLine(user) || !fitsOnOneLine(password))
        return Outcome::BadArguments;

    // An out-of-range port fails before any socket is made.
    if (port_ <= 0 || port_ > 65535) {
        error_ = EHOSTUNREACH;
        return Outcome::ConnectFailed;
    }
    LineChannel channel;
    const Outcome outcome = dialogue(channel, user, password);
    // Only a failure overrides; a successful handshake's report from secured stays.
    if (channel.tlsReport().failure != TlsReport::Failure::None)
        tlsReport_ = channel.tlsReport();  // also a session that ended after its handshake
    return outcome;
}

ImapLogin::Outcome ImapLogin::dialogue(LineChannel& channel, const std::string& user, const std::string& password)
{
    // port_ was checked to lie in 1..65535 in run, so the cast keeps its value.
    if (channel.connect(host_, static_cast<std::uint16_t>(port_), timeouts_.connect) != LineChannel::Status::Ok) {
        error_ = channel.error();
        return Outcome::ConnectFailed;
    }
    // Implicit TLS comes before the greeting, so the greeting itself is read encrypted.
    if (security_ == TransportSecurity::Tls && !secured(channel, channel.startTls(tlsOptions_, timeouts_.connect)))
        return Outcome::TlsFailed;

    // Any complete line is the greeting; its words are not examined.
    if (const auto status = channel.readReply(reply_, imap::hasCompleteLine, timeouts_.receive);
        status != LineChannel::Status::Ok) {
        error_ = readError(channel, status);
        return Outcome::NoGreeting;
    }
    // startTls sets `failure` whenever it returns false.
    if (Outcome failure{}; security_ == TransportSecurity::StartTls && !startTls(channel, failure))
        return failure;

    if (security_ == TransportSecurity::None && credentialsInClearNotice_)
        credentialsInClearNotice_();
    std::string quotedPassword = quoted(password);
    std::string command = std::string(kTag) + " LOGIN " + quoted(user) + " ";
    // Declared after both strings are built, so both are wiped on every return below; the password
    // joins the command only after this.
    const SecretWipe wipePassword(quotedPassword), wipeCommand(command);
    command += quotedPassword;
    if (channel.sendLine(command, timeouts_.send) != LineChannel::Status::Ok) {
        error_ = channel.error();
        return Outcome::SendFailed;
    }

    // Untagged lines (capabilities, a late second greeting) may come before the tagged one.
    std::string received;
    const auto tagged = [](std::string_view bytes) { return !imap::taggedLine(bytes, kTag).empty(); };
    const LineChannel::Status readStatus = channel.readReply(received, tagged, timeouts_.receive);
    const std::string line = imap::taggedLine(received, kTag);
    // The partial text is kept in reply_ so the caller can see it.
    if (readStatus != LineChannel::Status::Ok || line.empty()) {
        reply_ = received;
        error_ = readError(channel, readStatus);
        return Outcome::NoReply;
    }
    reply_ = line;
    // NO and BAD both map to Refused.
    return imap::isTaggedOk(line, kTag) ? Outcome::LoggedIn : Outcome::Refused;
}
