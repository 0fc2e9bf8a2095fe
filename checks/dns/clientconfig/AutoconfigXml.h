#pragma once

#include "checks/dns/clientconfig/PublishedServer.h"

#include <string>
#include <string_view>
#include <vector>

// The mail autoconfig file (config-v1.1.xml): clientConfig / emailProvider with its
// incomingServer (imap, pop3) and outgoingServer (smtp) entries, each with hostname,
// port, socketType (SSL, STARTTLS, plain) and username. The placeholders %EMAILADDRESS%,
// %EMAILLOCALPART% and %EMAILDOMAIN% are replaced from `address`.
struct AutoconfigFile {
    std::vector<PublishedServer> servers;  // in the file's order; other server types left out
    std::string error;                     // not empty: the file is unusable, and why (for the user)
};

// Reads the file with expat. A document type declaration (and with it every entity
// declaration) is refused before anything is expanded.
AutoconfigFile readAutoconfig(std::string_view xml, const std::string& address);
