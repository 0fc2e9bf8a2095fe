/*
 * Builds the DNS stage's client configuration settings from the configuration; when [DnsCheck]
 * clientConfig is false or unset, it returns at once and every other field keeps its default.
 */
#include "checks/dns/clientconfig/ClientConfigSettings.h"

#include "checks/common/ConnectTimeout.h"
#include "platform/util/Config.h"

ClientConfigSettings readClientConfigSettings()
{
    ClientConfigSettings settings;
    settings.enabled = Config::instance()->getBoolValue("DnsCheck", "clientConfig", false);
    if (!settings.enabled)
        return settings;
    settings.timeout = configuredConnectTimeout();
    settings.endpoints = configuredEndpoints();
    settings.smtpAlternatePorts = configuredSmtpAlternatePorts();
    settings.trust = configuredTlsTrust();
    return settings;
}
