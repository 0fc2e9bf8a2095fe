#pragma once

#include "platform/net/DnsClient.h"

#include <string>
#include <vector>

// Appends the text form of one record: one line for most types, one line per string of
// a TXT record, none for AAAA. Answers are compared and shown in this form.
void appendRecordText(const dns::DnsRecord& record, std::vector<std::string>& lines);

// The texts of the TXT records among `records`, each record's strings joined (a record
// may be split into several strings; RFC 7208 3.3, RFC 6376 3.6.2.2), in order.
std::vector<std::string> txtRecordTexts(const std::vector<dns::DnsRecord>& records);

// An answer line as configured without its optional leading "TEXT " (any case), the form
// of a TXT answer line above.
std::string withoutTextPrefix(const std::string& line);
