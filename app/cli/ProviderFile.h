#pragma once

#include "checks/dns/clientconfig/DomainDiscovery.h"

#include <string>

class Config;

// A pg.conf made from what a domain publishes, for a provider's administrator to edit and
// ship: [MAILCHECK] the servers mail clients are told to use, [DnsCheck] the domain's live
// records as the expected answers (with "Default_Domain" where a name holds the domain),
// and the settings of the environment (resolvers, web servers, TLS trust, time-outs) from
// `current`, the configuration in use. Comments say where each value came from.
std::string providerFileText(const DomainDiscovery& discovery, const Config& current);

// The discovered servers as one JSON object:
// {"domain":..,"autoconfig":url|null,"servers":[{"service","host","port","security","username","source"}]}
std::string discoveryJson(const DomainDiscovery& discovery);
