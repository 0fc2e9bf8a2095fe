// The mail that SmtpClient holds: setters, address parsing, base64 and the DATA text.
#include "protocols/smtp/SmtpClient.h"

#include "platform/net/LineChannel.h"

#include <arpa/inet.h>

#include <cstdio>
#include <string_view>

namespace {

// The outer boundary separates the text or alternative part from the attachments; the inner one
// separates plain text from HTML inside multipart/alternative.
constexpr char kOuterBoundary[] = "bounds=_NextP_0056wi_0_8_ty789432_tp";
constexpr char kInnerBoundary[] = "inner_jfd_0078hj_0_8_part_tp";
constexpr std::size_t kMaxLineBytes = 998;  // RFC 5322, 2.1.1 (without CR LF)
// Base64 output gets a CR LF after this many characters, the MIME line limit.
constexpr std::size_t kBase64LineLength = 76;

// Keeps every line at most 998 bytes: a long line is broken at its last blank, or hard
// after its 998th byte. CR LF restarts the count; a bare LF does not.
void breakLongLines(std::string& text)
{
    std::size_t i = 0;
    std::size_t counter = 1;
    while (i < text.size()) {
        if (text[i] == '\r') {
            // A CR is taken to start CR LF, so both bytes are skipped and the count for the next
            // line begins.
            i += 2;
            counter = 1;
            continue;
        }
        if (counter < kMaxLineBytes) {
            ++counter;
            ++i;
            continue;
        }
        // Reached with 998 bytes counted, `i` being the last of them. A blank right after it lets
        // the break fall before that blank; otherwise the search goes back for the last blank and
        // breaks just after it, so the blank stays on the earlier line.
        const std::size_t next = i + 1;
        std::size_t breakAt = next;
        if (next >= text.size() || text[next] != ' ') {
            for (std::size_t back = 0; back < kMaxLineBytes - 1 && back < next; ++back) {
                if (text[next - 1 - back] == ' ') {
                    breakAt = next - back;
                    break;
                }
            }
        }
        // A 1200-byte line with no blank gets CR LF after byte 998, and counting resumes on the
        // remaining 202 bytes. No insert is made when the break would fall at the very end.
        if (breakAt < text.size())
            text.insert(breakAt, "\r\n");
        i = breakAt + 2;
        counter = 1;
    }
}

// RFC 5321, 4.5.2: a line that begins with "." gets one more "." so that it cannot end
// the mail early.
std::string dotStuffed(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    // lineStart is true at the start and after every LF, so "..a\r\n.b" becomes "...a\r\n..b".
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.')
            out.push_back('.');
        out.push_back(c);
        lineStart = c == '\n';
    }
    return out;
}

// Chooses by the last four characters of the name, compared case-sensitively. "jpeg" and "html"
// match without a dot, and names under four characters get the default line.
const char* attachmentTypeLine(const std::string& name)
{
    const std::string_view end =
        name.size() >= 4 ? std::string_view(name).substr(name.size() - 4) : std::string_view();
    if (end == ".gif")
        return "Content-Type: image/gif;\r\n";
    if (end == ".jpg" || end == "jpeg")
        return "Content-Type: image/jpg;\r\n";
    if (end == ".txt")
        return "Content-Type: plain/txt;\r\n";
    if (end == ".bmp")
        return "Content-Type: image/bmp;\r\n";
    if (end == ".htm" || end == "html")
        return "Content-Type: plain/htm;\r\n";
    if (end == ".png")
        return "Content-Type: image/png;\r\n";
    if (end == ".exe")
        return "Content-Type: application/X-exectype-1;\r\n";
    return "Content-Type: application/X-other-1;\r\n";
}

// Uses localtime_r on the current time; it is false when time() reports failure or the conversion
// fails.
bool systemLocalTime(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &out) != nullptr;
}

// `value` in decimal, with a leading zero when it is a single digit.
std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Uses `source` when one is set, else the system clock. An empty string, which leaves the header
// out, comes back when no time is had or the month lies outside 0 to 11, which guards the kMonths
// index. For example, tm_mday 5, tm_mon 2, tm_year 124, 9:05:07 yields "Date: 05 Mar 24 9:5:7".
std::string dateLine(const SmtpClient::LocalTimeSource& source)
{
    static constexpr const char* kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                              "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
    std::tm t{};
    if (!(source ? source(t) : systemLocalTime(t)) || t.tm_mon < 0 || t.tm_mon > 11)
        return {};
    return "Date: " + twoDigits(t.tm_mday) + " " + kMonths[t.tm_mon] + twoDigits((t.tm_year + 1900) % 100) +
           " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) +
           "\r\n";
}

}  // namespace

// The port is kept in network byte order through htons, ready for a socket address.
SmtpClient::SmtpClient(bool lookupMx, std::uint16_t smtpPort) : port(htons(smtpPort)), useMxLookup(lookupMx) {}

void SmtpClient::setUserName(const std::string& name)
{
    userName = name;
    // An empty name turns authentication off.
    authenticate = !name.empty();
}

void SmtpClient::setPassword(const std::string& secret)
{
    password = secret;
}

bool SmtpClient::setSender(const std::string& from)
{
    // A refused sender leaves the previous one in place; an accepted one is split by parseMailbox.
    if (from.empty() || !fitsOnOneLine(from))
        return false;
    sender = parseMailbox(from);
    return true;
}

bool SmtpClient::setServer(const std::string& host)
{
    if (host.empty())
        return false;
    server = host;
    return true;
}

bool SmtpClient::setCharset(const std::string& name)
{
    if (name.empty() || !fitsOnOneLine(name))
        return false;
    charset = name;
    return true;
}

bool SmtpClient::setSubject(const std::string& text)
{
    if (text.empty())
        return false;
    subject = text;
    return true;
}

bool SmtpClient::setMessage(const std::string& text)
{
    if (text.empty())
        return false;
    messageText = text;
    // Only text over 1000 bytes is rewrapped, and the stored HTML, already base64 in 76-character
    // lines, goes through breakLongLines at the same time.
    if (messageText.size() > 1000) {
        breakLongLines(messageText);
        if (!htmlText.empty())
            breakLongLines(htmlText);
    }
    return true;
}

bool SmtpClient::addRecipient(const std::string& address, int kind)
{
    if (address.empty() || recipients.size() >= kMaxRecipients || !fitsOnOneLine(address))
        return false;
    // The domain comes from the first recipient only, as the raw text after its first '@'. It is
    // empty when there is no '@'.
    if (recipients.empty()) {
        const std::size_t at = address.find('@');
        recipientDomain = at == std::string::npos ? std::string() : address.substr(at + 1);
    }
    const auto kind16 = static_cast<short>(kind);
    SmtpRecipient recipient;
    recipient.mailbox = parseMailbox(address);
    // Kinds outside TO..BCC become BCC; kind is narrowed to short before the check.
    recipient.kind = kind16 < TO || kind16 > BCC ? static_cast<short>(BCC) : kind16;
    recipients.push_back(std::move(recipient));
    return true;
}

bool SmtpClient::setHtmlText(const std::string& html)
{
    if (html.empty())
        return false;
    // Stored already encoded in 76-character lines, so buildMessage appends it unchanged.
    htmlText = encodeBase64(html, true);
    return true;
}

bool SmtpClient::addAttachment(const std::string& name, const std::string& content)
{
    // A double quote is refused because the name is written inside quoted name= and filename=
    // parameters. The content is encoded now and may be empty.
    if (name.empty() || !fitsOnOneLine(name) || name.find('"') != std::string::npos)
        return false;
    attachments.push_back({encodeBase64(content, true), name});
    return true;
}

void SmtpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds reply,
                             std::chrono::milliseconds dnsAnswer)
{
    connectTimeout = connect;
    replyTimeout = reply;
    dnsTimeout = dnsAnswer;
}

SmtpMailbox SmtpClient::parseMailbox(const std::string& text)
{
    SmtpMailbox mailbox;
    const std::size_t open = text.find('<');
    const std::size_t close = text.find('>');
    if ((open == std::string::npos) != (close == std::string::npos))
        return mailbox;
    if (open == std::string::npos) {
        mailbox.address = text;
        return mailbox;
    }
    if (close > open)
        mailbox.address = text.substr(open + 1, close - open - 1);
    if (open > 0) {
        mailbox.displayName = text.substr(0, open - 1);
    } else if (text.size() >= close + 3) {
        mailbox.displayName = text.substr(close + 2);
        if (!mailbox.displayName.empty() && mailbox.displayName.back() == ' ')
            mailbox.displayName.pop_back();
    }
    return mailbox;
}

std::string SmtpClient::encodeBase64(const std::string& bytes, bool lineBreaks)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The reserve is an estimate: four characters per three bytes, plus room for line breaks.
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 38);
    std::size_t lineLength = 0;
    auto put = [&](char c) {
        // The break is written before a character that starts a new line, so the output never ends
        // in CR LF.
        if (lineBreaks && lineLength == kBase64LineLength) {
            out.append("\r\n");
            lineLength = 0;
        }
        out.push_back(c);
        ++lineLength;
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        put(kAlphabet[v >> 18 & 63]);
        put(kAlphabet[v >> 12 & 63]);
        put(kAlphabet[v >> 6 & 63]);
        put(kAlphabet[v & 63]);
    }
    // One or two leftover bytes are padded with '=': "M" gives "TQ==" and "Ma" gives "TWE=".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        put(kAlphabet[v >> 18 & 63]);
        put(kAlphabet[v >> 12 & 63]);
        put(rest == 2 ? kAlphabet[v >> 6 & 63] : '=');
        put('=');
    }
    return out;
}

std::string SmtpClient::buildMessage() const
{
    const std::string outer = kOuterBoundary;
    const std::string inner = kInnerBoundary;
    // A plain mail is a single text/plain body; HTML or any attachment makes it multipart/mixed.
    const bool multipart = !attachments.empty() || !htmlText.empty();
    std::string m;

    const std::string shownName = sender.displayName.empty() ? "" : " (" + sender.displayName + ")";
    m += "From: " + sender.address + shownName + " \r\nReply-To: " + sender.address + "\r\n";

    // Recipients are grouped by kind into one header each, with ",CR LF blank" folding between
    // addresses. Only addresses are written, not display names, and Bcc is written as a header
    // too.
    for (const auto& [kind, prefix] : {std::pair{TO, "To: "}, {CC, "Cc: "}, {BCC, "Bcc: "}}) {
        std::string line;
        for (const SmtpRecipient& recipient : recipients) {
            if (recipient.kind != kind)
                continue;
            line += line.empty() ? prefix : ",\r\n ";
            line += recipient.mailbox.address;
        }
        if (!line.empty())
            m += line + "\r\n";
    }

    if (multipart)
        m += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" + outer + "\"\r\n";
    else
        m += "Content-Type: text/plain; charset=" + charset + "\r\n";
    m += dateLine(localTime);
    m += "Subject: ";
    // The subject goes out as an encoded word in the chosen charset, base64 without breaks. An
    // empty subject leaves the header empty.
    if (!subject.empty())
        m += "=?" + charset + "?B?" + encodeBase64(subject, false) + "?=";
    m += "\r\n\r\n";

    // The body is dot-stuffed once here and reused by every layout below.
    const std::string body = dotStuffed(messageText);
    if (!multipart) {
        m += body;
    } else {
        m += "This is a MIME encapsulated message\r\n\r\n--" + outer + "\r\n";
        const std::string textPart = "Content-type: text/plain; charset=" + charset +
                                     "\r\nContent-transfer-encoding: 7BIT\r\n\r\n" + body;
        // Without HTML, the text part is followed by an outer delimiter that opens the first
        // attachment. With HTML, the text part sits in a multipart/alternative part beside the
        // HTML, and the outer boundary is closed with "--" when no attachment follows.
        if (htmlText.empty()) {
            m += textPart + "\r\n\r\n--" + outer + "\r\n";
        } else {
            m += "Content-Type: multipart/alternative;\r\n\tboundary=\"" + inner + "\"\r\n";
            m += "\r\n\r\n--" + inner + "\r\n";
            m += textPart;
            m += "\r\n\r\n--" + inner + "\r\n";
            m += "Content-type: text/html; charset=" + charset +
                 "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + htmlText;
            m += "\r\n\r\n--" + inner + "--\r\n";
            m += "\r\n--" + outer + (attachments.empty() ? "--\r\n" : "\r\n");
        }
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            const SmtpAttachment& file = attachments[i];
            m += attachmentTypeLine(file.name);
            m += "\tname=\"" + file.name + "\"\r\n";
            m += "Content-Transfer-Encoding: base64\r\n";
            m += "Content-Disposition: attachment; filename=\"" + file.name + "\"\r\n\r\n";
            m += file.encodedContent;
            // Each attachment ends with the outer delimiter, and the last one ends with its
            // closing "--" form.
            m += "\r\n\r\n--" + outer + (i + 1 == attachments.size() ? "--\r\n" : "\r\n");
        }
    }
    // CR LF . CR LF ends the DATA text; dot-stuffing keeps every line of the body from matching
    // it.
    m += "\r\n.\r\n";
    return m;
}
