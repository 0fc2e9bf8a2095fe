/*
 * Parses a mail autoconfig XML document with expat into published servers, substituting the
 * address placeholders. readAutoconfig creates the parser and a Reader, whose constructor
 * registers static callbacks that recover the Reader from expat's user data; onStart tracks the
 * element path, onText collects a server child's text, and onEnd files each value and hands a
 * finished server entry to takeEntry. Every problem goes through stop, which keeps the first
 * reason and halts the parser. finish then turns the parse status and collected state into the
 * result, dropping all servers once any error was recorded.
 */
#include "checks/dns/clientconfig/AutoconfigXml.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/DisplayText.h"
#include "platform/util/StringParser.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxText = 1024;     // characters of one value kept
constexpr size_t kMaxServers = 64;

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// The values of one incomingServer or outgoingServer element.
struct ServerEntry {
    std::string element;  // "incomingServer" or "outgoingServer"
    std::string type;
    std::map<std::string, std::string> values;  // hostname, port, socketType, username
};

std::optional<TransportSecurity> securityOf(const std::string& socketType)
{
    if (socketType == "SSL")
        return TransportSecurity::Tls;
    if (socketType == "STARTTLS")
        return TransportSecurity::StartTls;
    if (socketType == "plain")
        return TransportSecurity::None;
    return std::nullopt;
}

std::optional<MailService> kindOf(const ServerEntry& entry)
{
    const std::string type = asciiLower(entry.type);
    if (entry.element == "incomingServer" && type == "imap")
        return MailService::Imap;
    if (entry.element == "incomingServer" && type == "pop3")
        return MailService::Pop3;
    if (entry.element == "outgoingServer" && type == "smtp")
        return MailService::Smtp;
    return std::nullopt;
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search resumes after the inserted value, so a value holding a placeholder is never
    // expanded again; with value "ex.org" placed at 0, the next search starts at 6.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

class Reader {
public:
    Reader(XML_Parser parser, const std::string& address) : parser_(parser)
    {
        // rfind takes the last "@"; with none, the whole address is the local part and the domain
        // is empty.
        const auto at = address.rfind('@');
        placeholders_ = {{"%EMAILADDRESS%", address},
                         {"%EMAILLOCALPART%", at == std::string::npos ? address : address.substr(0, at)},
                         {"%EMAILDOMAIN%", at == std::string::npos ? std::string() : address.substr(at + 1)}};
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser, &Reader::onText);
        XML_SetStartDoctypeDeclHandler(parser, &Reader::onDoctype);
        XML_SetEntityDeclHandler(parser, &Reader::onEntity);
        // With parameter entities never parsed, no external DTD subset is loaded.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    AutoconfigFile finish(XML_Status status)
    {
        // A reason from stop takes precedence, since a stopped parse also makes XML_Parse report
        // an error.
        if (error_.empty() && status != XML_STATUS_OK)
            error_ = "第" + std::to_string(XML_GetCurrentLineNumber(parser_)) + "行：" +
                     XML_ErrorString(XML_GetErrorCode(parser_));
        if (error_.empty() && !sawProvider_)
            error_ = "缺少emailProvider元素";
        if (error_.empty() && file_.servers.empty())
            error_ = "没有IMAP、POP3或SMTP服务器";
        // Servers read before the error are dropped too.
        if (!error_.empty())
            file_.servers.clear();
        file_.error = error_;
        return std::move(file_);
    }

private:
    static Reader& of(void* data) { return *static_cast<Reader*>(data); }

    void stop(std::string reason)
    {
        if (error_.empty())
            error_ = std::move(reason);
        // XML_FALSE makes the stop final rather than a suspension that could be resumed.
        XML_StopParser(parser_, XML_FALSE);
    }

    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of(data).stop("含有文档类型（DOCTYPE）声明");
    }

    static void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*)
    {
        of(data).stop("含有实体声明");
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Reader& self = of(data);
        // The name is pushed before any early return so that onEnd's pop has an entry to remove.
        self.path_.emplace_back(name);
        self.text_.clear();
        const size_t depth = self.path_.size();
        if (depth > kMaxDepth)
            return self.stop("元素嵌套过深");
        if (depth == 1 && self.path_[0] != "clientConfig")
            return self.stop("根元素不是clientConfig");
        if (depth == 2 && self.path_[1] == "emailProvider") {
            // A later emailProvider sets inProvider_ false, so its servers are skipped.
            self.inProvider_ = !self.sawProvider_;  // only the first provider counts
            self.sawProvider_ = true;
        }
        if (depth == 3 && self.inProvider_ && (self.path_[2] == "incomingServer" || self.path_[2] == "outgoingServer")) {
            self.entry_ = ServerEntry{self.path_[2], {}, {}};
            // expat passes attributes as name, value pairs ending in a null pointer.
            for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2)
                if (std::strcmp(attributes[i], "type") == 0)
                    self.entry_->type = attributes[i + 1];
        }
    }

    static void onText(void* data, const XML_Char* text, int length)
    {
        Reader& self = of(data);
        // Only text directly inside a server's child (depth 4) is kept, capped at kMaxText bytes
        // in total across expat's split callbacks.
        if (self.entry_ && self.path_.size() == 4 && self.text_.size() < kMaxText)
            self.text_.append(text, std::min<size_t>(static_cast<size_t>(length), kMaxText - self.text_.size()));
    }

    static void onEnd(void* data, const XML_Char*)
    {
        Reader& self = of(data);
        const size_t depth = self.path_.size();
        if (depth == 4 && self.entry_)
            self.entry_->values.emplace(self.path_[3], StringParser::trim(self.text_));
        // entry_ is set only for entries begun inside the first provider.
        if (depth == 3 && self.entry_) {
            self.takeEntry(*self.entry_);
            self.entry_.reset();
        }
        if (depth == 2)
            self.inProvider_ = false;
        self.path_.pop_back();
    }

    void takeEntry(const ServerEntry& entry)
    {
        const std::optional<MailService> kind = kindOf(entry);
        if (!kind)
            return;  // another protocol (exchange, jmap, ...): not for a mail client of ours
        const auto missing = [&](const char* field) {
            stop(entry.element + "（" + printableText(entry.type) + "）缺少" + field);
        };
        // Each required child must be present and non-blank after trimming; the first missing one
        // stops the parse.
        for (const char* field : {"hostname", "port", "socketType"}) {
            const auto value = entry.values.find(field);
            if (value == entry.values.end() || value->second.empty())
                return missing(field);
        }
        PublishedServer server;
        server.kind = *kind;
        // Placeholders are replaced only in hostname and username.
        server.host = withPlaceholders(entry.values.at("hostname"));
        const std::string& port = entry.values.at("port");
        // The whole text must be digits in range: "993x" leaves end short, "+993" does not parse,
        // and "0" or "70000" fail.
        const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), server.port);
        if (failed != std::errc() || end != port.data() + port.size() || server.port < 1 || server.port > 65535)
            return stop("port的值“" + displayName(port) + "”无效");
        const std::optional<TransportSecurity> security = securityOf(entry.values.at("socketType"));
        if (!security)
            return stop("socketType的值“" + displayName(entry.values.at("socketType")) + "”无效");
        server.security = *security;
        if (const auto username = entry.values.find("username"); username != entry.values.end())
            server.username = withPlaceholders(username->second);
        // The cap is checked only once an entry is valid, so skipped entries never count toward
        // it.
        if (file_.servers.size() >= kMaxServers)
            return stop("服务器条目过多");
        file_.servers.push_back(std::move(server));
    }

    std::string withPlaceholders(std::string text) const
    {
        for (const auto& [placeholder, value] : placeholders_)
            replaceAll(text, placeholder, value);
        return text;
    }

    XML_Parser parser_;
    std::vector<std::pair<std::string, std::string>> placeholders_;
    std::vector<std::string> path_;
    std::string text_;
    std::optional<ServerEntry> entry_;
    bool inProvider_ = false;
    bool sawProvider_ = false;
    AutoconfigFile file_;
    std::string error_;
};

}  // namespace

AutoconfigFile readAutoconfig(std::string_view xml, const std::string& address)
{
    // ParserFree releases the parser on every return path, including the early one.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return {{}, "内存不足"};
    Reader reader(parser.get(), address);
    // XML_Parse takes an int length, so a larger input fails without being parsed.
    const XML_Status status =
        xml.size() > static_cast<size_t>(INT32_MAX)
            ? XML_STATUS_ERROR
            : XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    return reader.finish(status);
}
