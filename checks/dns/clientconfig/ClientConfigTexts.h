#pragma once

#include "checks/dns/clientconfig/ClientConfigComparison.h"
#include "checks/dns/clientconfig/PublishedServer.h"
#include "platform/net/TlsSession.h"

#include <string>

// The user texts of the client configuration check. A server is shown as
// "KIND host:port（security）", the security in the words of pg.conf (tls, starttls, none).
namespace clientconfig {

extern const char* const kStartText;
extern const char* const kPassedText;
// The name of the HTTPS server in the TLS verdict texts.
extern const char* const kTlsServiceName;

// "SRV"
std::string srvSource();
// "自动配置文件" + the address the file came from
std::string fileSource(const std::string& url);

std::string serverFoundText(const std::string& source, const PublishedServer& server);
std::string mismatchText(const std::string& domain, const PublishedServer& published, const ProviderServer& provider);
std::string nothingPublishedText(const std::string& domain);
std::string onlyOverHttpText(const std::string& domain);
std::string unusableFileText(const std::string& domain, const std::string& reason);
std::string redirectToHttpText(const std::string& domain, const std::string& url);
// The reason of unusableFileText for a file over the size limit.
std::string tooLargeReason(std::size_t limit);

}  // namespace clientconfig
