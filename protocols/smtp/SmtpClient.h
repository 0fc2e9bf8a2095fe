#pragma once

#include "platform/net/HostAddress.h"
#include "platform/net/TlsReport.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LineChannel;

struct SmtpMailbox {
    std::string displayName;
    std::string address;
};

enum SmtpRecipientKind : short { TO = 0, CC = 1, BCC = 2 };

struct SmtpRecipient {
    SmtpMailbox mailbox;
    short kind = TO;
};

struct SmtpAttachment {
    std::string encodedContent;  // base64 text, inserted as it is
    std::string name;
};

// The addresses of one delivery target (one host), tried in turn.
struct SmtpEndpoint {
    std::vector<SocketAddress> addresses;
};

// Holds one mail and delivers it in one SMTP dialogue (EHLO/HELO, AUTH LOGIN or PLAIN,
// MAIL, RCPT, DATA, QUIT), either to `server` or to the recipients' mail exchangers.
// send() returns false only for local failures (a "451" text in response()); after true,
// response() starts with "2" exactly when the server accepted the mail. The closing QUIT
// of the last attempt waits for farewell() (or the destructor), so that the caller can
// report the outcome first.
//
//   SmtpClient client(false, 25);
//   client.setUserName(user); client.setPassword(password);
//   client.setSender(user); client.addRecipient(user, TO);
//   client.setServer("smtp.example.test"); client.setSubject(...); client.setMessage(...);
//   if (client.send() && client.response().starts_with("2")) ...
//   client.farewell();
class SmtpClient {
public:
    static constexpr std::size_t kMaxRecipients = 100;
    // Where the local time for the Date line comes from; false when it cannot be had.
    using LocalTimeSource = std::function<bool(std::tm&)>;

    SmtpClient(bool useMxLookup, std::uint16_t port);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    void setUserName(const std::string& userName);
    void setPassword(const std::string& password);
    bool setSender(const std::string& from);
    bool setServer(const std::string& host);
    bool setCharset(const std::string& charset);
    bool setSubject(const std::string& subject);
    bool setMessage(const std::string& text);
    bool addRecipient(const std::string& address, int kind);
    // The HTML alternative of the text; stored as base64 in lines of 76 characters.
    bool setHtmlText(const std::string& html);
    // A file to attach; its bytes are stored as base64 in lines of 76 characters.
    bool addAttachment(const std::string& name, const std::string& content);
    // 1 = LOGIN (the default), 2 = PLAIN.
    void setAuthType(int type) { authType = type; }
    // Bounds of the dialogue: the TCP connect, each send and each reply, and the wait for
    // the answer of the MX query.
    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply,
                     std::chrono::milliseconds dnsAnswer = std::chrono::seconds(5));
    void setLocalTimeSource(LocalTimeSource source) { localTime = std::move(source); }
    // TLS from the first byte, or STARTTLS after EHLO (then EHLO again); with either,
    // nothing is authenticated or sent over a plain connection.
    void setSecurity(TransportSecurity security, TlsClientOptions options);
    // How the encryption of the last attempt went (not attempted with TransportSecurity::None).
    const TlsReport& tlsReport() const { return tlsReport_; }
    // Called just before a user name or password goes out over a connection that is not
    // encrypted (TransportSecurity::None).
    void setCredentialsInClearNotice(std::function<void()> notice) { credentialsInClearNotice = std::move(notice); }

    bool send();
    const std::string& response() const { return lastResponse; }
    // The last attempt ended because the encrypted session's EHLO offered no AUTH at all.
    bool authNotOfferedOverTls() const { return noAuthOverTls; }
    // The courtesy QUIT that the last attempt owes, if any: its reply is awaited at most
    // kFarewellTimeout; then the connection is closed.
    void farewell();

    static constexpr std::chrono::seconds kFarewellTimeout{1};

    static SmtpMailbox parseMailbox(const std::string& text);
    static std::string encodeBase64(const std::string& bytes, bool lineBreaks);
    // The complete DATA text, "\r\n.\r\n" included.
    std::string buildMessage() const;
    const std::string& domainOfFirstRecipient() const { return recipientDomain; }
    const std::vector<SmtpRecipient>& recipientList() const { return recipients; }
    const SmtpMailbox& senderMailbox() const { return sender; }

private:
    friend class SmtpAttempt;

    bool resolveMailExchangers(std::vector<SmtpEndpoint>& found);
    // Every address of `host` at the client's port; false when it does not resolve.
    bool endpointOf(const std::string& host, SmtpEndpoint& endpoint) const;
    bool resolveTargets(std::vector<SmtpEndpoint>& found);

    int authType = 1;
    std::vector<SmtpRecipient> recipients;
    SmtpMailbox sender;
    std::string subject;
    std::string charset = "UTF-8";
    std::string messageText;
    std::string htmlText;
    std::vector<SmtpAttachment> attachments;
    std::string recipientDomain;
    std::string server;
    std::uint16_t port;  // network byte order
    bool useMxLookup;
    bool authenticate = false;
    std::string userName;
    std::string password;
    std::string lastResponse;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds replyTimeout{30000};
    std::chrono::milliseconds dnsTimeout{5000};
    LocalTimeSource localTime;
    TransportSecurity security = TransportSecurity::None;
    TlsClientOptions tlsOptions;
    TlsReport tlsReport_;
    std::function<void()> credentialsInClearNotice;
    bool noAuthOverTls = false;
    std::unique_ptr<LineChannel> connection;  // the last attempt's, until farewell()
    bool quitOwed = false;
};
