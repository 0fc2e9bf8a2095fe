/*
 * Builds the mail stage's settings from the shared endpoint, TLS trust and connect-timeout
 * readers, plus three [MAILCHECK] keys with their defaults.
 */
#include "checks/mail/MailSettings.h"

#include "checks/common/ConnectTimeout.h"
#include "platform/util/Config.h"

namespace {

constexpr char kSection[] = "MAILCHECK";
constexpr char kDefaultSubject[] = "Postgauge测试邮件";
constexpr char kDefaultContent[] = "在测试您的SMTP设置时，Postgauge会自动发送该电子邮件";

}  // namespace

MailSettings readMailSettings()
{
    const Config* config = Config::instance();
    // imapUse defaults to true here but to false in the server stage's reader, so an absent key
    // gives the two stages different answers.
    return {configuredEndpoints(),
            configuredTlsTrust(),
            config->getBoolValue(kSection, "imapUse", true),
            config->getStrValue(kSection, "subject", kDefaultSubject),
            config->getStrValue(kSection, "content", kDefaultContent),
            configuredConnectTimeout()};
}
