/*
 * Defines the three shared mail host names; each starts empty.
 */
#include "checks/dns/DnsHostNames.h"

std::string popHostFromDns;
std::string imapHostFromDns;
std::string smtpHostFromDns;
