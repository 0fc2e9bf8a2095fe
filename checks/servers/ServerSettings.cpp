/*
 * Reads the server stage's settings; imapUse defaults to false here, unlike in the mail stage.
 */
#include "checks/servers/ServerSettings.h"

#include "checks/common/ConnectTimeout.h"
#include "platform/util/Config.h"

ServerSettings readServerSettings()
{
    return {configuredEndpoints(), Config::instance()->getBoolValue("MAILCHECK", "imapUse", false),
            configuredSmtpAlternatePorts(), configuredConnectTimeout()};
}
