#include "app/summary/SetupHints.h"

#include "platform/util/Config.h"

SetupHintsInput setupHintsFor(const std::string& mailAddress)
{
    SetupHintsInput input;
    input.domain = mailAddress.substr(mailAddress.find('@') + 1);
    input.imapUse = Config::instance()->getBoolValue("MAILCHECK", "imapUse", true);
    input.configHelpUrl = Config::instance()->getStrValue("MAILCHECK", "configHelpUrl", "");
    return input;
}

std::string composeSetupHints(const SetupHintsInput& input)
{
    const std::string& domain = input.domain;
    std::string hint;
    if (input.imapUse) {
        if (!input.configHelpUrl.empty())
            hint = "\r\n" + input.configHelpUrl;
        else
            hint = "\r\n如需配置客户端请点击：\r\nhttp://webmail." + domain + "/page/help/mailConfig/config/index.html";
    }
    hint += "\r\n配置客户参数提示\r\n";
    hint += "POP服务器地址：pop." + domain + "\r\nPOP服务器端口：110\r\n" + "SMTP服务器地址：smtp." + domain +
            "\r\nSMTP服务器端口：25";
    if (input.imapUse)
        hint += "\r\nIMAP服务器地址：imap." + domain + "\r\nIMAP服务器端口：143";
    return hint;
}
