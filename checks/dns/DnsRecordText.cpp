/*
 * Turns DNS records into the one-line texts that the record checks compare, chosen by the numeric
 * record type, and joins the strings of TXT records back into whole texts. Missing data fields
 * print as empty text, so a short record still yields a line. The checks' parsers depend on these
 * formats: cnameTarget reads "CNAME host" and mxLines reads "MX host pref: n".
 */
#include "checks/dns/DnsRecordText.h"

#include "platform/util/AsciiCase.h"

namespace {

// The record's data field `index`, or "" when the record has fewer fields.
const std::string& field(const dns::DnsRecord& record, size_t index)
{
    // The static empty string lets callers hold a reference for any index, so a short record is
    // never read out of range.
    static const std::string none;
    return index < record.rdata.size() ? record.rdata[index] : none;
}

// "TYPE owner;string;string..."
std::string withStrings(const char* type, const dns::DnsRecord& record)
{
    std::string line = std::string(type) + " " + record.owner;
    for (const std::string& text : record.rdata)
        line += ";" + text;
    return line;
}

}  // namespace

void appendRecordText(const dns::DnsRecord& r, std::vector<std::string>& lines)
{
    const std::string& owner = r.owner;
    auto f = [&r](size_t index) -> const std::string& { return field(r, index); };
    switch (r.type) {
    case 1: lines.push_back("A " + owner + " [" + f(0) + "]"); break;
    case 2: lines.push_back("NS " + owner + " " + f(0)); break;
    case 3: lines.push_back("MD " + owner + " " + f(0)); break;
    case 4: lines.push_back("MF " + owner + " " + f(0)); break;
    // No owner is written; cnameTarget takes everything after "CNAME " as the host.
    case 5: lines.push_back("CNAME " + f(0)); break;
    case 6:  // data: primary server, mailbox, serial, refresh, retry, expire, minimum (TTL)
        lines.push_back("SOA " + owner + "; nameserv: " + f(0) + "; admin: " + f(1) + "; serial: " + f(2) +
                        "; refresh: " + f(3) + "; ttl: " + f(6) + "; expire: " + f(5) + "; retry: " + f(4) + ";");
        break;
    case 7: lines.push_back("MB " + owner + " " + f(0)); break;
    case 8: lines.push_back("MG " + owner + " " + f(0)); break;
    case 9: lines.push_back("MR " + owner + " " + f(0)); break;
    case 11: lines.push_back("WKS " + owner + " [" + f(0) + "] proto: " + f(1) + " mask: " + f(2)); break;
    case 12: lines.push_back("PTR " + owner + " " + f(0)); break;
    case 13: lines.push_back(withStrings("HINFO", r)); break;
    case 14:  // data: responsible mailbox, error mailbox
        lines.push_back("MINFO " + owner + " err: " + f(1) + " name: " + f(0));
        break;
    // Field 1 is the exchange host and field 0 its preference; mxLines parses exactly this form.
    case 15: lines.push_back("MX " + f(1) + " pref: " + f(0)); break;
    case 16:
        // Each string becomes its own "TEXT " line, so an SPF record split into strings is not one
        // line here; txtRecordTexts joins them.
        for (const std::string& text : r.rdata)
            lines.push_back("TEXT " + text);
        break;
    case 17:  // data: mailbox, text domain
        lines.push_back("RP " + owner + " err: " + f(1) + " name: " + f(0));
        break;
    case 18: lines.push_back("AFSDB " + owner + " " + f(1) + " pref: " + f(0)); break;
    case 19: lines.push_back(withStrings("X25", r)); break;
    case 20: lines.push_back(withStrings("ISDN", r)); break;
    case 21: lines.push_back("RT " + owner + " " + f(1) + " pref: " + f(0)); break;
    case 28: break;  // IPv6 addresses are not shown
    case 33:  // data: priority, weight, port, target
        lines.push_back("SRV " + owner + " " + f(3) + " port:" + f(2) + " prior:" + f(0) + " weight:" + f(1));
        break;
    case 65282: lines.push_back("NBSTAT " + owner + " " + f(3)); break;
    // Any other type still shows in the listing with its number.
    default: lines.push_back("unknown: " + owner + " type " + std::to_string(r.type)); break;
    }
}

// One text per TXT record, with its strings joined without a separator: "v=spf1 include:a" and "
// -all" give "v=spf1 include:a -all". Records of other types are skipped.
std::vector<std::string> txtRecordTexts(const std::vector<dns::DnsRecord>& records)
{
    constexpr uint16_t kTypeTxt = 16;
    std::vector<std::string> texts;
    for (const dns::DnsRecord& record : records) {
        if (record.type != kTypeTxt)
            continue;
        std::string text;
        for (const std::string& piece : record.rdata)
            text += piece;
        texts.push_back(std::move(text));
    }
    return texts;
}

std::string withoutTextPrefix(const std::string& line)
{
    // Removes the five-character "TEXT " prefix, ignoring case; other lines come back unchanged.
    return asciiStartsWithIgnoringCase(line, "TEXT ") ? line.substr(5) : line;
}
