/*
 * Builds the text of a configuration file and a JSON summary from one domain discovery.
 * providerFileText writes header comments, then [COMMON], [NETWORKCHECK], [DnsCheck] and
 * [MAILCHECK] in that order, each section by its own writer into one stream. The domain's values
 * come from the discovery. The machine's settings are copied from the current Config by carry,
 * which writes only the keys that are present. discoveryJson lists every found server, not only
 * the ones the file chooses.
 */
#include "app/cli/ProviderFile.h"

#include "platform/util/AsciiCase.h"
#include "platform/util/Config.h"
#include "platform/util/DisplayText.h"
#include "platform/util/JsonText.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

// The order [MAILCHECK] is written in: POP3, then SMTP, then IMAP.
const MailService kServices[] = {MailService::Pop3, MailService::Smtp, MailService::Imap};

// The configuration's key prefix of a service: "pop3", "smtp", "imap".
std::string keyPrefix(MailService service) { return asciiLower(serviceName(service)); }

// Published text made one safe line: a value or comment can never start another line.
std::string line(const std::string& text) { return printableText(text); }

// The part of a published text before its first ";" (the TXT answers are split there);
// enough for the left comparison.
std::string beforeSemicolon(const std::string& text)
{
    // With no ';' find gives npos and the whole text is kept; spaces before the ';' are then
    // trimmed, so "v=spf1 mx ; x" gives "v=spf1 mx".
    std::string head = text.substr(0, text.find(';'));
    while (!head.empty() && head.back() == ' ')
        head.pop_back();
    return head;
}

// "Default_Domain" for the domain in a name under it, so the file serves every customer.
std::string withDefaultDomain(const std::string& name, const std::string& domain)
{
    // The suffix carries its dot, so for domain example.com the name autoconfig.example.com
    // becomes autoconfig.Default_Domain, while myexample.com and example.com itself stay as they
    // are (the latter is not longer than the suffix).
    const std::string suffix = "." + domain;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size()) + ".Default_Domain";
    return name;
}

// The server a mail client is set up with for `service`: the file's first, else the SRV
// records' first (implicit TLS before STARTTLS, as the records are listed).
const FoundServer* chosenServer(const DomainDiscovery& discovery, MailService service)
{
    // The first server of the kind is kept unless a later one comes from the file while the kept
    // one does not, so only the first file server can replace it. With SRV 993, file 143, file 995
    // the choice is 143. Null when the discovery has no server of the kind.
    const FoundServer* chosen = nullptr;
    for (const FoundServer& found : discovery.servers) {
        if (found.server.kind != service)
            continue;
        if (!chosen || (found.fromFile && !chosen->fromFile))
            chosen = &found;
    }
    return chosen;
}

// The keys of a section that describe the environment rather than the domain, carried over.
void carry(std::ostream& out, const Config& current, const std::string& section,
           std::initializer_list<const char*> keys)
{
    // The "; from" comment with the configuration's path is written once, before the first key
    // that has a value; when no key has one, nothing is written here.
    bool first = true;
    for (const char* key : keys) {
        const std::optional<std::string> value = current.findStrValue(section, key);
        if (!value)
            continue;
        if (first)
            out << "; from " << line(current.path()) << '\n';
        first = false;
        out << key << " = " << line(*value) << '\n';
    }
}

void writeNetwork(std::ostream& out, const DomainDiscovery& discovery, const Config& current)
{
    out << "\n[NETWORKCHECK]\n";
    // Copied only when the configuration sets a positive serverCount and a server1; the keys read
    // stop at server100, and numbered keys that are absent are skipped.
    const int count = current.getIntValue("NETWORKCHECK", "serverCount", 0);
    if (count > 0 && current.findStrValue("NETWORKCHECK", "server1")) {
        std::vector<std::string> keys{"serverCount"};
        for (int n = 1; n <= std::min(count, 100); ++n)
            keys.push_back("server" + std::to_string(n));
        out << "; from " << line(current.path()) << '\n';
        for (const std::string& key : keys)
            if (const auto value = current.findStrValue("NETWORKCHECK", key))
                out << key << " = " << line(*value) << '\n';
        return;
    }
    if (!discovery.fileUrl.empty()) {
        const auto hostStart = discovery.fileUrl.find("://") + 3;
        const auto hostEnd = discovery.fileUrl.find_first_of(":/?", hostStart);
        out << "; the web server the autoconfig file came from\nserverCount = 1\nserver1 = "
            << line(discovery.fileUrl.substr(hostStart, hostEnd - hostStart)) << '\n';
        return;
    }
    out << "; web servers tried on port 80 in order, for example: server1 = www.example.com\n";
}

void writeDns(std::ostream& out, const DomainDiscovery& discovery, const Config& current)
{
    const DomainRecords& records = discovery.records;
    const std::string& domain = discovery.domain;
    out << "\n[DnsCheck]\n";
    carry(out, current, "DnsCheck", {"resolvConf", "publicDns", "queryTimeout", "queryRetries"});
    out << "; the answers below are " << line(domain) << "'s own, as published now\ncheckType = 1\n";
    out << "; MX records of " << line(domain) << '\n' << "mxcount = " << records.mxHosts.size() << '\n';
    for (size_t n = 0; n < records.mxHosts.size(); ++n)
        out << "mx" << n + 1 << " = MX " << line(records.mxHosts[n]) << '\n';
    // CNAMEs with an empty target are skipped and the kept ones numbered from 1 without gaps;
    // their lines are buffered because cnamecount must be written before them.
    int cnames = 0;
    std::ostringstream pairs;
    for (const auto& [name, target] : records.cnames) {
        if (target.empty())
            continue;
        ++cnames;
        pairs << "; CNAME record of " << line(name) << '\n'
              << "cnameDomain" << cnames << " = " << line(withDefaultDomain(name, domain)) << '\n'
              << "cnameAnswer" << cnames << " = CNAME " << line(target) << '\n';
    }
    out << "cnamecount = " << cnames << '\n' << pairs.str();
    // txt holds the SPF text up to its first ';' and spfAnswer the whole record; with no SPF
    // record neither key is written, and likewise dmarc without a DMARC record.
    if (!records.spf.empty())
        out << "; SPF record (TXT) of " << line(domain) << '\n'
            << "txt = TEXT " << line(beforeSemicolon(records.spf)) << '\n'
            << "spfAnswer = " << line(records.spf) << '\n';
    if (!records.dmarc.empty())
        out << "; DMARC record (TXT) of _dmarc." << line(domain) << '\n'
            << "dmarc = TEXT " << line(records.dmarc) << '\n';
    out << "; what mail clients find is checked against [MAILCHECK]\nclientConfig = true\n";
}

void writeMail(std::ostream& out, const DomainDiscovery& discovery, const Config& current)
{
    out << "\n[MAILCHECK]\n";
    for (const MailService service : kServices) {
        const FoundServer* chosen = chosenServer(discovery, service);
        const std::string prefix = keyPrefix(service);
        // No server for the service: only a comment, plus imapUse = false for IMAP; POP3 and SMTP
        // get no flag.
        if (!chosen) {
            out << "; no " << serviceName(service) << " server is published\n";
            if (service == MailService::Imap)
                out << "imapUse = false\n";
            continue;
        }
        const PublishedServer& server = chosen->server;
        out << "; " << line(chosen->source);
        if (!server.username.empty())
            out << " (clients log in as " << line(server.username) << ")";
        out << '\n';
        if (service == MailService::Imap)
            out << "imapUse = true\n";
        out << prefix << "Server = " << line(server.host) << '\n'
            << prefix << "Port = " << server.port << '\n'
            << prefix << "Security = " << securityName(server.security) << '\n';
        if (service != MailService::Smtp)
            continue;
        // The distinct ports of every SMTP server found, in discovery order, other than the chosen
        // one's port: chosen 465 with others 587, 25, 587 and 465 gives smtpAlternatePorts =
        // 587;25.
        std::vector<int> others;
        for (const FoundServer& found : discovery.servers)
            if (found.server.kind == MailService::Smtp && found.server.port != server.port &&
                std::find(others.begin(), others.end(), found.server.port) == others.end())
                others.push_back(found.server.port);
        if (others.empty())
            continue;
        out << "; the other SMTP ports published\nsmtpAlternatePorts = ";
        for (size_t n = 0; n < others.size(); ++n)
            out << (n ? ";" : "") << others[n];
        out << '\n';
    }
    // TLS trust settings are carried after all three services, at the end of [MAILCHECK].
    carry(out, current, "MAILCHECK", {"tlsVerify", "caFile"});
}

}  // namespace

std::string providerFileText(const DomainDiscovery& discovery, const Config& current)
{
    std::ostringstream out;
    out << "; Postgauge configuration discovered from the domain " << line(discovery.domain) << '\n';
    // The autoconfig line and each note are written only when present, one comment line apiece.
    if (!discovery.fileUrl.empty())
        out << "; autoconfig file: " << line(discovery.fileUrl) << '\n';
    for (const std::string& note : discovery.notes)
        out << "; passed over: " << line(note) << '\n';
    out << "\n[COMMON]\n";
    carry(out, current, "COMMON", {"appName", "logLevel", "connectTimeout"});
    writeNetwork(out, discovery, current);
    writeDns(out, discovery, current);
    writeMail(out, discovery, current);
    return out.str();
}

std::string discoveryJson(const DomainDiscovery& discovery)
{
    // Written by hand in a fixed key order, every text through jsonQuoted; autoconfig is a bare
    // null when no file was found, and the username key is written for every server, even when
    // empty.
    std::string json = "{\"domain\":" + jsonQuoted(discovery.domain);
    json += ",\"autoconfig\":";
    json += discovery.fileUrl.empty() ? std::string("null") : jsonQuoted(discovery.fileUrl);
    json += ",\"servers\":[";
    for (size_t n = 0; n < discovery.servers.size(); ++n) {
        const FoundServer& found = discovery.servers[n];
        json += n ? ",{" : "{";
        json += "\"service\":";
        json += jsonQuoted(keyPrefix(found.server.kind));
        json += ",\"host\":";
        json += jsonQuoted(found.server.host);
        json += ",\"port\":";
        json += std::to_string(found.server.port);
        json += ",\"security\":";
        json += jsonQuoted(securityName(found.server.security));
        json += ",\"username\":";
        json += jsonQuoted(found.server.username);
        json += ",\"source\":";
        json += jsonQuoted(found.source);
        json += "}";
    }
    json += "]}";
    return json;
}
