#pragma once

#include "platform/net/DnsClient.h"

#include <string>
#include <vector>

// Appends the text form of one record: one line for most types, one line per string of
// a TXT record, none for AAAA. Answers are compared and shown in this form.
void appendRecordText(const dns::DnsRecord& record, std::vector<std::string>& lines);
