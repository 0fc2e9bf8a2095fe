// SmtpClient::send(): the targets, one dialogue per target, authentication.
#include "protocols/smtp/SmtpClient.h"

#include "platform/net/LineChannel.h"
#include "platform/util/AsciiCase.h"
#include "platform/util/Secret.h"
#include "protocols/smtp/SmtpReply.h"

#include <netinet/in.h>
#include <unistd.h>

namespace {

// These 451 texts mark failures before any dialogue (no targets, no socket); the 554 texts come
// from the dialogue itself.
constexpr char kNoMx[] = "451 Requested action aborted: No MX records ascertained";
constexpr char kSocketError[] = "451 Requested action aborted: socket function error";
constexpr char kOnlyLoginOrPlain[] = "554 Sendlet only handles LOGIN or PLAIN authentication at present!";
constexpr char kNoAuthOverTls[] = "554 Transaction failed: no AUTH offered over the encrypted connection.";
constexpr char kTimedOut[] = " (timed out)";

// gethostname gets one byte less than the zeroed buffer, so the last byte still ends the string
// when the name is truncated; on failure or an empty name a fixed name is used.
std::string localHostName()
{
    char name[1024] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "revevoderuz";
    return name;
}

// The text of a reply as far as its first NUL byte.
std::string replyText(const std::string& received)
{
    return std::string(received.c_str());
}

}  // namespace

// One delivery attempt on one target: connect, greeting, EHLO/HELO, AUTH, MAIL, RCPT,
// DATA, message, QUIT. Every failure leaves its text in the client's lastResponse.
class SmtpAttempt {
public:
    // Holds references only: the client and the channel must outlive the attempt, which send()
    // builds and runs in one expression.
    SmtpAttempt(SmtpClient& client, LineChannel& channel) : c_(client), channel_(channel) {}

    bool run(const SmtpEndpoint& target, const std::string& message)
    {
        const LineChannel::Status connected = channel_.connect(target.addresses, c_.connectTimeout);
        if (connected != LineChannel::Status::Ok) {
            c_.lastResponse = connected == LineChannel::Status::Timeout
                                  ? "554 Transaction failed: server connect timed out."
                                  : "554 Transaction failed: server connect error.";
            return false;
        }
        // With implicit TLS the handshake comes before the greeting, which then arrives encrypted;
        // a failed handshake leaves its own text through secured().
        if (c_.security == TransportSecurity::Tls && !secured(channel_.startTls(c_.tlsOptions, c_.connectTimeout)))
            return false;
        std::string reply;
        // The greeting is only read, its code is not judged; the EHLO reply decides what follows.
        if (!receive(reply, "554 Transaction failed: server connect response error."))
            return false;

        std::string hello = "EHLO " + localHostName();
        if (!exchange(hello, "554 Transaction failed: EHLO send", "554 Transaction failed: EHLO receipt", reply))
            return false;
        c_.lastResponse = reply;
        // After STARTTLS succeeds, reply holds the encrypted session's EHLO reply, so the HELO
        // fallback and the AUTH check below see only that.
        if (c_.security == TransportSecurity::StartTls && !startTls(hello, reply))
            return false;
        // Copied before a HELO fallback overwrites reply, because authentication needs the EHLO
        // extension lines.
        const std::string ehloReply = reply;
        if (!smtp::isOk(reply)) {
            // AUTH needs ESMTP, so a refused EHLO ends an authenticated send instead of falling
            // back to HELO.
            if (c_.authenticate) {
                c_.lastResponse = "554 possibly trying to use AUTH without ESMTP server, ERROR!";
                return false;
            }
            hello.replace(0, 2, "HE");
            if (!exchange(hello, "554 Transaction failed: HELO send", "554 Transaction failed: HELO receipt", reply))
                return false;
            if (!judged(reply, smtp::isOk))
                return false;
        }
        if (c_.authenticate && !authenticateDialogue(ehloReply))
            return false;

        if (!exchange("MAIL FROM:<" + c_.sender.address + ">", "554 MAIL FROM sending error",
                      "554 MAIL FROM receipt error", reply) ||
            !judged(reply, smtp::isOk))
            return false;
        // Every recipient is tried; their replies are not judged, DATA decides.
        for (const SmtpRecipient& recipient : c_.recipients) {
            const std::string command = "RCPT TO: <" + recipient.mailbox.address + ">";
            // A failed send leaves its failure text and moves on to the next recipient.
            if (!sendLine(command, "554 Transaction failed"))
                continue;
            std::string rcptReply;
            // On a failed or timed-out read, reply keeps the last reply that was read (MAIL's or
            // an earlier RCPT's), and that text goes to lastResponse.
            if (readReply(rcptReply) == ReadResult::Ok)
                reply = rcptReply;
            c_.lastResponse = replyText(reply);
        }
        // DATA must be answered by the start-input reply before the message may go.
        if (!exchange("DATA", "554 DATA send error", "554 DATA, server response error", reply) ||
            !judged(reply, smtp::isStartMailInput))
            return false;
        const char* sendFailure = "554 DATA, server response error (actual send)";
        // message already ends with "\r\n.\r\n" from buildMessage, so the next reply is the
        // server's verdict on the mail.
        if (!sendBytes(message, sendFailure) || !receive(reply, sendFailure))
            return false;
        c_.lastResponse = replyText(reply);
        const bool accepted = smtp::isOk(reply);
        // A QUIT is owed whether or not the mail was accepted; farewell() says it.
        quitSequence();
        return accepted;
    }

private:
    enum class ReadResult { Ok, Failed, TimedOut };

    // The outcome of a handshake on the connection.
    bool secured(LineChannel::Status status)
    {
        // The report is copied on success and failure alike, so tlsReport() reflects the handshake
        // either way.
        c_.tlsReport_ = channel_.tlsReport();
        if (status == LineChannel::Status::Ok)
            return true;
        c_.lastResponse = c_.tlsReport_.failure == TlsReport::Failure::PlainTextAfterGoAhead
                              ? "554 Transaction failed: plain text after the STARTTLS reply."
                              : "554 Transaction failed: TLS handshake failed.";
        return false;
    }

    // STARTTLS after a successful EHLO, then EHLO again: `reply` becomes the encrypted
    // session's EHLO reply, the only one whose extensions count.
    bool startTls(const std::string& hello, std::string& reply)
    {
        const auto notOffered = [this]() {
            // Starts from a fresh report so earlier details do not mix in; STARTTLS then counts as
            // attempted but not offered.
            c_.tlsReport_ = TlsReport();
            c_.tlsReport_.attempted = true;
            c_.tlsReport_.failure = TlsReport::Failure::NotOffered;
            c_.lastResponse = "554 Transaction failed: STARTTLS not available.";
            quitSequence();
            return false;
        };
        // STARTTLS is asked only after an accepted EHLO that lists it.
        if (!smtp::isOk(reply) || !smtp::hasExtension(reply, "STARTTLS"))
            return notOffered();
        // The go-ahead ends the read: whatever came with it, complete or not, is injected.
        const auto goAheadComplete = [](std::string_view received) {
            // Completes at the first whole reply, so reading stops there and any later bytes stay
            // in reply.
            return smtp::firstReplyLength(received) != std::string_view::npos;
        };
        if (!sendLine("STARTTLS", "554 Transaction failed: STARTTLS send") ||
            !receive(reply, "554 Transaction failed: STARTTLS receipt", goAheadComplete))
            return false;
        c_.lastResponse = replyText(reply);
        if (!smtp::isReady(reply))
            return notOffered();
        // Another reply that came with the go-ahead is injected plain text: nothing more is said.
        const bool readPast = smtp::firstReplyLength(reply) != reply.size();
        if (!secured(channel_.startTlsAfterGoAhead(c_.tlsOptions, c_.connectTimeout, readPast)))
            return false;
        // EHLO is repeated over the encrypted session; the extensions heard in clear no longer
        // count.
        if (!exchange(hello, "554 Transaction failed: EHLO send", "554 Transaction failed: EHLO receipt", reply))
            return false;
        // lastResponse already holds the refusal from exchange(); the attempt ends owing its QUIT.
        if (!smtp::isOk(reply)) {
            quitSequence();
            return false;
        }
        return true;
    }

    ReadResult readReply(std::string& reply, const LineChannel::ReplyComplete& complete = smtp::isCompleteReply)
    {
        // Closed is treated as a read result so the caller judges what arrived; every status other
        // than Ok, Closed and Timeout counts as Failed.
        switch (channel_.readReply(reply, complete, c_.replyTimeout)) {
        case LineChannel::Status::Ok:
        case LineChannel::Status::Closed:  // what arrived before the close, maybe nothing
            return ReadResult::Ok;
        case LineChannel::Status::Timeout:
            return ReadResult::TimedOut;
        default:
            return ReadResult::Failed;
        }
    }

    // Reads one reply; on failure lastResponse = failureText (marked when it timed out).
    bool receive(std::string& reply, const std::string& failureText,
                 const LineChannel::ReplyComplete& complete = smtp::isCompleteReply)
    {
        const ReadResult result = readReply(reply, complete);
        if (result == ReadResult::Ok)
            return true;
        // Example: a receive failure text "554 DATA, server response error" after a time-out
        // becomes "554 DATA, server response error (timed out)".
        c_.lastResponse = failureText + (result == ReadResult::TimedOut ? kTimedOut : "");
        return false;
    }

    bool sendBytes(const std::string& bytes, const std::string& failureText)
    {
        const LineChannel::Status sent = channel_.send(bytes, c_.replyTimeout);
        if (sent == LineChannel::Status::Ok)
            return true;
        c_.lastResponse = failureText + (sent == LineChannel::Status::Timeout ? kTimedOut : "");
        return false;
    }

    bool sendLine(const std::string& line, const std::string& failureText)
    {
        std::string bytes;
        bytes.reserve(line.size() + 2);
        bytes.append(line).append("\r\n");
        const SecretWipe wipe(bytes);  // the line may carry credentials
        return sendBytes(bytes, failureText);
    }

    bool exchange(const std::string& command, const std::string& sendFailure,
                  const std::string& receiveFailure, std::string& reply)
    {
        // On failure lastResponse already holds the send or receive text; only a reply that was
        // read replaces it.
        if (!sendLine(command, sendFailure) || !receive(reply, receiveFailure))
            return false;
        c_.lastResponse = replyText(reply);
        return true;
    }

    // A reply that is not the expected one ends the attempt politely.
    bool judged(const std::string& reply, bool (*expected)(std::string_view))
    {
        if (expected(reply))
            return true;
        quitSequence();
        return false;
    }

    // The attempt ends; its QUIT is said by farewell(), after the caller has the outcome.
    void quitSequence() { c_.quitOwed = true; }

    // Entered only with a user name set (setUserName turns authentication on).
    bool authenticateDialogue(const std::string& ehloReply)
    {
        // Under TLS or STARTTLS, ehloReply is the encrypted session's reply, so AUTH must appear
        // there.
        if (c_.security != TransportSecurity::None && !smtp::hasExtension(ehloReply, "AUTH")) {
            // Only the encrypted session's capabilities count: AUTH offered in clear alone
            // is no way to log in.
            c_.noAuthOverTls = true;
            c_.lastResponse = kNoAuthOverTls;
            return refused();
        }
        const bool known = c_.authType == 1 || c_.authType == 2;
        // The mechanism name is found as a substring anywhere in the upper-cased EHLO reply, not
        // only on its AUTH line; authType values other than 1 or 2 fail here.
        if (!known || asciiUpper(ehloReply).find(c_.authType == 1 ? "LOGIN" : "PLAIN") == std::string::npos) {
            c_.lastResponse = kOnlyLoginOrPlain;
            return refused();
        }
        return c_.authType == 1 ? authLogin() : authPlain();
    }

    bool authLogin()
    {
        // Order: "auth LOGIN", username challenge, base64 user name, password challenge, base64
        // password, then the success reply; any unexpected reply sends QUIT through refused().
        std::string reply;
        if (!exchange("auth LOGIN", "554 send failure: \"auth LOGIN\"",
                      "554 receive failure: waiting on username question!", reply))
            return false;
        if (!smtp::isUsernameChallenge(reply))
            return refused();
        // The clear-text notice comes right before the first credential leaves.
        announceCredentials();
        if (!exchange(SmtpClient::encodeBase64(c_.userName, false), "554 send failure: sending username",
                      "554 receive failure: waiting on password question!", reply))
            return false;
        if (!smtp::isPasswordChallenge(reply))
            return refused();
        // The encoded password is under its own wipe; the line that sendLine builds from it has a
        // separate one.
        std::string password = SmtpClient::encodeBase64(c_.password, false);
        const SecretWipe wipe(password);
        if (!exchange(password, "554 send failure: sending password",
                      "554 receive failure: waiting on auth login response!", reply))
            return false;
        return smtp::isAuthenticated(reply) || refused();
    }

    bool authPlain()
    {
        // PLAIN credentials are authzid NUL authcid NUL password with the user name in both slots:
        // user "u" and password "p" give "u\0u\0p".
        std::string credentials = c_.userName;
        credentials.push_back('\0');
        credentials += c_.userName;
        credentials.push_back('\0');
        credentials += c_.password;
        std::string command = "auth plain " + SmtpClient::encodeBase64(credentials, false);
        // Both the raw credentials and the finished command hold secrets, so both are wiped.
        const SecretWipe wipeCredentials(credentials), wipeCommand(command);
        announceCredentials();
        std::string reply;
        if (!exchange(command, "554 send failure: sending login:plain authenication info",
                      "554 receive failure: waiting on auth plain autheticated response!", reply))
            return false;
        return smtp::isAuthenticated(reply) || refused();
    }

    void announceCredentials()
    {
        if (c_.security == TransportSecurity::None && c_.credentialsInClearNotice)
            c_.credentialsInClearNotice();
    }

    // QUIT without waiting for its reply.
    bool refused()
    {
        // quitOwed is not set, so farewell() sends no second QUIT; the send status is ignored.
        channel_.sendLine("QUIT", SmtpClient::kFarewellTimeout);
        return false;
    }

    SmtpClient& c_;
    LineChannel& channel_;
};

bool SmtpClient::resolveTargets(std::vector<SmtpEndpoint>& found)
{
    found.clear();
    // A failed MX lookup and a direct server that does not resolve are both local errors with 451
    // texts.
    if (useMxLookup) {
        if (!resolveMailExchangers(found)) {
            lastResponse = kNoMx;
            return false;
        }
        return true;
    }
    SmtpEndpoint endpoint;
    if (!endpointOf(server, endpoint)) {
        lastResponse = "451 Requested action aborted: local error in processing";
        return false;
    }
    found.push_back(std::move(endpoint));
    return true;
}

void SmtpClient::setSecurity(TransportSecurity newSecurity, TlsClientOptions options)
{
    security = newSecurity;
    tlsOptions = std::move(options);
}

bool SmtpClient::endpointOf(const std::string& host, SmtpEndpoint& endpoint) const
{
    // port is kept in network byte order, so it is converted back for resolveHost.
    return resolveHost(host, ntohs(port), endpoint.addresses) == 0;
}

SmtpClient::~SmtpClient()
{
    // An owed QUIT is said before the password is wiped.
    farewell();
    wipeSecret(password);
}

bool SmtpClient::send()
{
    // A QUIT owed by the previous send is settled first, then the last outcome is cleared.
    farewell();
    lastResponse.clear();
    tlsReport_ = TlsReport();
    noAuthOverTls = false;
    if (recipients.empty()) {
        lastResponse = "451 Requested action aborted: local error who am I mailing";
        return false;
    }
    if (sender.address.empty()) {
        lastResponse = "451 Requested action aborted: local error who am I";
        return false;
    }
    if (server.empty()) {
        lastResponse = "451 Requested action aborted: local error no SMTP/name server/smtp server";
        return false;
    }
    std::vector<SmtpEndpoint> targets;
    if (!resolveTargets(targets))
        return false;
    // Each target gets a new LineChannel; on failure none is kept and lastResponse holds the
    // socket error.
    const auto openConnection = [this] {
        connection = std::make_unique<LineChannel>();
        if (connection->open() == LineChannel::Status::Ok)
            return true;
        connection.reset();
        lastResponse = kSocketError;
        return false;
    };
    if (!openConnection())
        return false;
    // An MX answer without exchangers: true with the 451 text, so response() does not start with
    // 2, and no connection is kept.
    if (targets.empty()) {
        lastResponse = kNoMx;
        connection.reset();
        return true;
    }
    const std::string message = buildMessage();
    // Targets are tried in order until one accepts the mail.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) {
            // The previous target's owed QUIT is said and its connection closed before a new one
            // opens.
            farewell();
            if (!openConnection())
                return false;
        }
        const bool delivered = SmtpAttempt(*this, *connection).run(targets[i], message);
        // Only a channel report carrying a failure replaces what the attempt stored in tlsReport_.
        if (connection->tlsReport().failure != TlsReport::Failure::None)
            tlsReport_ = connection->tlsReport();  // a session that ended after its handshake
        if (delivered)
            break;
    }
    // A connection is kept only while its QUIT is still owed, for farewell().
    if (!quitOwed)
        connection.reset();
    return true;
}

void SmtpClient::farewell()
{
    if (connection && quitOwed) {
        // One deadline covers send and read: if the QUIT send takes 300 ms, the reply is awaited
        // at most 700 ms, and not at all once the time is gone.
        const auto deadline = std::chrono::steady_clock::now() + kFarewellTimeout;
        if (connection->sendLine("QUIT", kFarewellTimeout) == LineChannel::Status::Ok) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            std::string scratch;
            if (left.count() > 0)
                connection->readReply(scratch, smtp::isCompleteReply, left);
        }
    }
    // Flag and connection are cleared on every path, so a second call does nothing.
    quitOwed = false;
    connection.reset();
}
