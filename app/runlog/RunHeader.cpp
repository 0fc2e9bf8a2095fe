/*
 * Builds the header lines that open a run's log. `runFacts` gathers the program and version, a
 * description of the system, the configuration path, the log level and the mailbox.
 * `readStageSettings` reads every stage's settings through that stage's own readers. `runLines`
 * and `settingsLines` turn these into "Run, [...]" text, and `logRunHeader` writes both groups in
 * that order. It reads and formats anything only when LM_INFO is enabled.
 */
#include "app/runlog/RunHeader.h"

#include "checks/dns/DnsChecker.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "platform/util/Version.h"

#include <ace/Log_Record.h>

#include <sys/utsname.h>

#include <fstream>

namespace {

// Joins items with ", " and gives "none" for an empty list, e.g. {"a", "b"} gives "a, b". An empty
// first item adds nothing, so the next item gets no separator before it.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

std::string milliseconds(std::chrono::milliseconds value)
{
    return std::to_string(value.count()) + " ms";
}

// PRETTY_NAME of os-release, else "unknown distribution".
std::string distribution()
{
    // The first file that has a PRETTY_NAME line wins. A file that cannot be opened yields no
    // lines, so the loop goes on to the next path.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            // 12 is the length of "PRETTY_NAME=".
            std::string value = line.substr(12);
            // Strips the quotes only when the same quote opens and closes the value, e.g. "Example
            // OS 1" in double quotes becomes Example OS 1. A lone or mismatched quote is kept as
            // it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return "unknown distribution";
}

std::string systemDescription()
{
    std::string text = distribution();
    utsname names{};
    // When uname fails, only the distribution is reported.
    if (::uname(&names) == 0)
        text.append(", ").append(names.sysname).append(" ").append(names.release).append(" ")
            .append(names.version).append(" ").append(names.machine);
    return text;
}

std::string serviceLine(MailService service, const StageSettings& settings)
{
    const EndpointOrError& configured = settings.servers.endpoints.of(service);
    std::string line = std::string("Run, [") + serviceName(service) + " = ";
    // A security value that could not be parsed replaces the port and the security in the line
    // with the host and the parse error.
    if (!configured.error.empty())
        return line + configured.endpoint.host + ", invalid security: " + configured.error + "]";
    const ServiceEndpoint& endpoint = configured.endpoint;
    line += endpoint.host + ":" + std::to_string(endpoint.port) + " " + securityName(endpoint.security);
    // Only SMTP has alternate ports. An empty list shows as "none" through `joined`.
    if (service == MailService::Smtp) {
        std::vector<std::string> ports;
        for (int port : settings.servers.smtpAlternatePorts)
            ports.push_back(std::to_string(port));
        line += ", alternate ports = " + joined(ports);
    }
    if (service == MailService::Imap) {
        // IMAP can be checked by the server stage, by the mail stage, or by both, so each flag is
        // shown separately.
        line += std::string(", checked by the server stage = ") + (settings.servers.imapUse ? "yes" : "no") +
                ", by the mail stage = " + (settings.mail.imapUse ? "yes" : "no");
    }
    return line + "]";
}

}  // namespace

RunFacts runFacts(const std::string& program, const std::string& mailAddress)
{
    // The log level is loaded atomically from the log manager and shown by its ACE priority name,
    // e.g. "LM_INFO".
    return {program + " " + kPostgaugeVersion, systemDescription(), Config::instance()->path(),
            ACE_Log_Record::priority_name(IM_LogManager::logLevel_.load()), mailAddress};
}

StageSettings readStageSettings(const std::string& mailAddress)
{
    StageSettings settings;
    settings.network = readNetworkSettings();
    // The DNS settings depend on the mailbox's domain. The resolver lists are then derived from
    // those settings, so the DNS settings must be read first.
    settings.dns = readDnsSettings(DnsChecker::domainOf(mailAddress));
    settings.resolvers = resolverLists(settings.dns);
    settings.servers = readServerSettings();
    settings.mail = readMailSettings();
    return settings;
}

std::vector<std::string> runLines(const RunFacts& facts)
{
    return {
        "Run, [" + facts.program + " on " + facts.system + "]",
        "Run, [configuration = " + (facts.configFile.empty() ? std::string("none") : facts.configFile) +
            ", log level = " + facts.logLevel + "]",
        "Run, [mailbox = " + facts.mailAddress + "]",
    };
}

std::vector<std::string> settingsLines(const StageSettings& settings)
{
    const dns::DnsQueryLimits& limits = settings.dns.limits;
    std::vector<std::string> lines{
        "Run, [web servers = " + joined(settings.network.servers) + ", port 80]",
        "Run, [local resolvers = " + joined(settings.resolvers.local) + " (from " + settings.dns.resolvConf +
            "), public resolvers = " + joined(settings.resolvers.backup) + "]",
    };
    for (MailService service : {MailService::Pop3, MailService::Smtp, MailService::Imap})
        lines.push_back(serviceLine(service, settings));
    const TlsTrust& trust = settings.mail.trust;
    lines.push_back(std::string("Run, [certificate check = ") + (trust.verify ? "on" : "off") +
                    ", extra trusted certificates = " + (trust.caFile.empty() ? std::string("none") : trust.caFile) +
                    "]");
    // The connect time-out comes from the network settings, while the DNS bounds are per attempt.
    // One retry is written in the singular, e.g. "1 retry", "2 retries".
    lines.push_back("Run, [time-outs: connect = " + milliseconds(settings.network.connectTimeout) +
                    ", DNS query = " + std::to_string(limits.timeoutMs) + " ms per attempt, " +
                    std::to_string(limits.retries) + (limits.retries == 1 ? " retry" : " retries") + "]");
    return lines;
}

void logRunHeader(const std::string& program, const std::string& mailAddress)
{
    // The early return skips the settings readers entirely, so they log nothing while INFO is off.
    if (!pglog::enabled(LM_INFO))
        return;
    for (const std::string& line : runLines(runFacts(program, mailAddress)))
        PG_LOG_TEXT(LM_INFO, line);
    for (const std::string& line : settingsLines(readStageSettings(mailAddress)))
        PG_LOG_TEXT(LM_INFO, line);
}
