/*
 * Builds the user texts of the client configuration check. Each is a fixed phrase around values
 * passed through printableText, so domains, hosts, addresses and reasons are made safe to show.
 * Servers are written by endpointText, and tooLargeReason turns a byte limit into whole KiB.
 */
#include "checks/dns/clientconfig/ClientConfigTexts.h"

#include "platform/util/DisplayText.h"

namespace clientconfig {

namespace {

// "host:port（security）" with the host made safe to show.
std::string endpointText(const std::string& host, int port, TransportSecurity security)
{
    // The full-width parentheses match the surrounding texts; the port is printed as a plain
    // decimal number.
    return printableText(host) + ":" + std::to_string(port) + "（" + securityName(security) + "）";
}

}  // namespace

const char* const kStartText = "开始检测DNS的客户端自动配置";
const char* const kPassedText = "DNS的客户端自动配置检查成功！";
const char* const kTlsServiceName = "自动配置服务器";

std::string srvSource() { return "SRV"; }

// The address is made printable here, so serverFoundText puts `source` in unchanged.
std::string fileSource(const std::string& url) { return "自动配置文件" + printableText(url); }

std::string serverFoundText(const std::string& source, const PublishedServer& server)
{
    return "客户端自动配置（" + source + "）：" + serviceName(server.kind) + " " +
           endpointText(server.host, server.port, server.security);
}

std::string mismatchText(const std::string& domain, const PublishedServer& published, const ProviderServer& provider)
{
    return "您的域名" + printableText(domain) + "发布的" + serviceName(published.kind) + "服务器为" +
           endpointText(published.host, published.port, published.security) + "，与邮箱服务器" +
           endpointText(provider.host, provider.port, provider.security) +
           "不符，邮件客户端会被配置错误，请联系您的域名运营商修改";
}

std::string nothingPublishedText(const std::string& domain)
{
    return "您的域名" + printableText(domain) + "没有发布客户端自动配置，邮件客户端需要手动填写服务器地址";
}

std::string onlyOverHttpText(const std::string& domain)
{
    return "注意：您的域名" + printableText(domain) + "的自动配置文件只能通过不加密的HTTP获取，可能被篡改";
}

std::string unusableFileText(const std::string& domain, const std::string& reason)
{
    return "您的域名" + printableText(domain) + "的自动配置文件格式错误（" + printableText(reason) + "），邮件客户端会忽略它";
}

std::string redirectToHttpText(const std::string& domain, const std::string& url)
{
    return "注意：您的域名" + printableText(domain) + "的自动配置地址" + printableText(url) +
           "转向了不加密的HTTP地址，邮件客户端不会跟随";
}

// Integer division rounds down, so a limit of 100000 bytes shows as 97 KiB and any limit under
// 1024 shows as 0.
std::string tooLargeReason(std::size_t limit) { return "文件大于" + std::to_string(limit / 1024) + " KiB"; }

}  // namespace clientconfig
