/*
 * Logs in to an IMAP server over one LineChannel connection. It connects, waits for any complete
 * greeting line, sends one tagged LOGIN with quoted credentials, then reads until the tagged reply
 * arrives. Each run resets reply_ and error_ and returns the Outcome of the first step that fails.
 * Afterwards reply_ holds the tagged line, or everything received when no tagged line came, and
 * error_ holds a system error number.
 */
#include "checks/ImapLogin.h"

#include "platform/net/LineChannel.h"
#include "platform/util/AsciiCase.h"

#include <cerrno>

namespace {

// The only command carries this tag, so taggedLine looks for lines beginning with "a ".
constexpr char kTag[] = "a";

// The error number of a read that did not bring a complete reply.
int readError(const LineChannel& channel, LineChannel::Status status)
{
    // The channel's own error number wins. Otherwise a closed connection counts as ECONNRESET and
    // anything else as ETIMEDOUT.
    if (channel.error() != 0)
        return channel.error();
    return status == LineChannel::Status::Closed ? ECONNRESET : ETIMEDOUT;
}

}  // namespace

ImapLogin::ImapLogin(std::string host, int port, Timeouts timeouts)
    : host_(std::move(host)), port_(port), timeouts_(timeouts)
{
}

// Backslash and double quote get a backslash in front, so pa"ss becomes "pa\"ss" inside the
// quotes.
std::string ImapLogin::quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Walks complete CRLF-ended lines from the start and returns the first one that begins with the
// tag and a space, without its CRLF. For "* OK\r\na OK done\r\n" that is "a OK done". An
// incomplete last line gives an empty result, so readReply keeps reading.
std::string ImapLogin::taggedLine(const std::string& received, const std::string& tag)
{
    const std::string prefix = tag + " ";
    size_t begin = 0;
    while (begin < received.size()) {
        const size_t end = received.find("\r\n", begin);
        if (end == std::string::npos)
            return std::string();  // the line is not complete yet
        if (received.compare(begin, prefix.size(), prefix) == 0)
            return received.substr(begin, end - begin);
        begin = end + 2;
    }
    return std::string();
}

ImapLogin::Outcome ImapLogin::run(const std::string& user, const std::string& password)
{
    reply_.clear();
    error_ = 0;
    if (!fitsOnOneLine(user) || !fitsOnOneLine(password))
        return Outcome::BadArguments;

    // An out-of-range port fails before any socket is opened. The check also keeps the uint16_t
    // cast below lossless.
    if (port_ <= 0 || port_ > 65535) {
        error_ = EHOSTUNREACH;
        return Outcome::ConnectFailed;
    }
    LineChannel channel;
    if (channel.connect(host_, static_cast<std::uint16_t>(port_), timeouts_.connect) != LineChannel::Status::Ok) {
        error_ = channel.error();
        return Outcome::ConnectFailed;
    }

    // Any complete line is the greeting; its words are not examined.
    const auto hasLine = [](std::string_view received) { return received.find("\r\n") != std::string_view::npos; };
    if (const auto status = channel.readReply(reply_, hasLine, timeouts_.receive); status != LineChannel::Status::Ok) {
        error_ = readError(channel, status);
        return Outcome::NoGreeting;
    }

    const std::string command = std::string(kTag) + " LOGIN " + quoted(user) + " " + quoted(password);
    if (channel.sendLine(command, timeouts_.send) != LineChannel::Status::Ok) {
        error_ = channel.error();
        return Outcome::SendFailed;
    }

    // Untagged lines (capabilities, a late second greeting) may come before the tagged one.
    std::string received;
    const auto tagged = [](std::string_view bytes) { return !taggedLine(std::string(bytes), kTag).empty(); };
    const LineChannel::Status readStatus = channel.readReply(received, tagged, timeouts_.receive);
    const std::string line = taggedLine(received, kTag);
    if (readStatus != LineChannel::Status::Ok || line.empty()) {
        reply_ = received;
        error_ = readError(channel, readStatus);
        return Outcome::NoReply;
    }
    reply_ = line;
    // "a OK ...": the status is the first word after the tag.
    const std::string rest = line.substr(std::char_traits<char>::length(kTag) + 1);
    const std::string status = asciiUpper(rest.substr(0, rest.find(' ')));
    return status == "OK" ? Outcome::LoggedIn : Outcome::Refused;
}
