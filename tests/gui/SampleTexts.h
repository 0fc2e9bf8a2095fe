#pragma once

#include <QString>

#include <string>

namespace gui {

// A DNS failure advice of at least 400 characters: sentences, a long address and the hotline.
inline std::string longDnsAdvice()
{
    std::string advice =
        "DNS检测失败：您的域名的MX记录没有指向企业邮箱的服务器，邮件可能无法正常收发。请登录域名注册商的管理后台，"
        "将MX记录修改为 mx1.example.com（优先级 10）和 mx2.example.com（优先级 20），并删除其他MX记录；"
        "CNAME记录 pop、imap、smtp 应分别指向 pop.example.com、imap.example.com 与 smtp.example.com；"
        "TXT记录应包含 v=spf1 include:spf.example.com ~all。修改后通常需要数小时才能生效。"
        "详细的配置步骤请参阅 http://webmail.example.com/page/help/mailConfig/config/index.html?from=dnscheck&section=mx-cname-txt-records "
        "如仍有疑问，请尝试以下方法：清除本机的DNS缓存后重新检测，或更换网络环境后重新检测。如问题依旧，请致电客服电话400-000-0000";
    while (QString::fromStdString(advice).size() < 400)
        advice += "。";
    return advice;
}

}  // namespace gui
