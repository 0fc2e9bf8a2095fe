#pragma once

#include "checks/dns/DnsResolverChoice.h"
#include "checks/dns/DnsSettings.h"
#include "checks/mail/MailSettings.h"
#include "checks/network/NetworkSettings.h"
#include "checks/servers/ServerSettings.h"

#include <string>
#include <vector>

// What the header of a run's log tells, gathered when the run starts.
struct RunFacts {
    std::string program;      // "postgauge-cli 0.2.0"
    std::string system;       // the distribution, the kernel and the machine
    std::string configFile;   // "" when none was read
    std::string logLevel;     // "LM_INFO"
    std::string mailAddress;
};

// The settings each stage will read at its own start, read now through the same readers.
struct StageSettings {
    NetworkSettings network;
    DnsSettings dns;
    ResolverLists resolvers;  // the resolvers the DNS stage will ask
    ServerSettings servers;
    MailSettings mail;
};

RunFacts runFacts(const std::string& program, const std::string& mailAddress);
// The readers may log what they read (the web servers, values out of range).
StageSettings readStageSettings(const std::string& mailAddress);

// The header's lines ("Run, [...]"). First the run: program and system, configuration file
// and log level, the mailbox.
std::vector<std::string> runLines(const RunFacts& facts);
// Then the settings: the web servers, the resolvers, each mail service's host, port and
// security, the certificate check, the time-outs.
std::vector<std::string> settingsLines(const StageSettings& settings);

// Writes the header of a run that starts now at LM_INFO, before the run's first event.
void logRunHeader(const std::string& program, const std::string& mailAddress);
