/*
 * Discovers what the domain publishes for mail clients (SRV choices and autoconfig files) and
 * compares each published server with the provider's configured endpoint. Mismatches are gathered
 * in mismatches_ across all sources and reported only at the end of run. run goes in order:
 * discovery, SRV comparison, autoconfig judgement, then the verdict. When nothing is published the
 * check passes with a notice. DnsRecordChecks::dnsClientConfigCheck builds one object per run,
 * using the passed resolver and the current findings.
 */
#include "checks/dns/DnsClientConfigCheck.h"

#include "checks/common/TlsVerdict.h"
#include "checks/dns/DnsChecker.h"
#include "checks/dns/DnsRecordChecks.h"
#include "checks/dns/clientconfig/ClientConfigTexts.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"


namespace {

// The address of the draft's order that is plain http.
bool overPlainHttp(const std::string& url) { return url.rfind("http://", 0) == 0; }

}  // namespace

DnsClientConfigCheck::DnsClientConfigCheck(std::string domainName, std::string mailAddress,
                                           const ClientConfigSettings& settings, Notify notify)
    : domainName_(std::move(domainName)), mailAddress_(std::move(mailAddress)), settings_(settings),
      notify_(std::move(notify))
{
}

bool DnsClientConfigCheck::providerServer(MailService kind, const DnsFindings& findings, ProviderServer& server) const
{
    const EndpointOrError& configured = settings_.endpoints.of(kind);
    // An endpoint in error yields false; compare then logs the server and skips it.
    if (!configured.error.empty())
        return false;  // the stages that use the service report it
    server.kind = kind;
    // A host found behind a CNAME earlier in the run wins over the configured host, while port and
    // security always come from the configuration.
    server.host = findings.hostOf(kind).empty() ? configured.endpoint.host : findings.hostOf(kind);
    server.port = configured.endpoint.port;
    server.security = configured.endpoint.security;
    // Only SMTP carries alternate ports into the comparison.
    if (kind == MailService::Smtp)
        server.alternatePorts = settings_.smtpAlternatePorts;
    return true;
}

void DnsClientConfigCheck::compare(const std::string& source, const std::vector<PublishedServer>& servers,
                                   const DnsFindings& findings)
{
    for (const PublishedServer& published : servers) {
        // Every published server is announced, including those that are skipped for settings
        // errors.
        notify_(CHECK_EVENT_PROGRESS, clientconfig::serverFoundText(source, published));
        ProviderServer provider;
        if (!providerServer(published.kind, findings, provider)) {
            PG_LOG(LM_ERROR, "DnsCheckTask, [client config: %s not compared: its settings are in error]",
                   serviceName(published.kind));
            continue;
        }
        if (!agreesWithProvider(published, provider))
            mismatches_.push_back(clientconfig::mismatchText(domainName_, published, provider));
    }
}

bool DnsClientConfigCheck::judgeAutoconfig(const ClientConfigDiscovery& found, const DnsFindings& findings,
                                           bool& published)
{
    // A published file a client cannot use: the check's failure.
    const auto fail = [this](const std::string& url, const std::string& text) {
        PG_LOG(LM_ERROR, "DnsCheckTask, [client config: %s: %s]", url.c_str(), text.c_str());
        notify_(CHECK_EVENT_FAILED, text);
        return false;
    };
    // Findings are taken in order. The first one with status Ok, TooLarge or TlsCertificate
    // decides and returns. A redirect to http only adds a notice, and the loop moves on.
    for (const AutoconfigFinding& finding : found.autoconfig) {
        const http::FetchResult& fetch = finding.fetch;
        switch (fetch.status) {
        case http::FetchStatus::Ok:
            published = true;
            if (!finding.file.error.empty())
                return fail(fetch.url, clientconfig::unusableFileText(domainName_, finding.file.error));
            if (overPlainHttp(fetch.url))
                notify_(CHECK_EVENT_PROGRESS, clientconfig::onlyOverHttpText(domainName_));
            // Only this first usable file is compared; later findings are not looked at.
            compare(clientconfig::fileSource(fetch.url), finding.file.servers, findings);
            return true;
        case http::FetchStatus::TooLarge:
            published = true;
            return fail(fetch.url, clientconfig::unusableFileText(
                                       domainName_, clientconfig::tooLargeReason(http::FetchOptions().maxBytes)));
        case http::FetchStatus::TlsCertificate:
            published = true;
            return fail(fetch.url, tlsFailureText(clientconfig::kTlsServiceName, fetch.tls, fetch.host));
        case http::FetchStatus::RedirectToHttp:
            notify_(CHECK_EVENT_PROGRESS, clientconfig::redirectToHttpText(domainName_, fetch.url));
            break;
        default:
            break;  // nothing there: a client tries the next address
        }
    }
    return true;
}

bool DnsClientConfigCheck::run(const SocketAddress& resolver, const dns::DnsQueryLimits& limits,
                               const DnsFindings& findings)
{
    PG_TRACE("DnsCheckTask::dnsClientConfigCheck");
    notify_(CHECK_EVENT_PROGRESS, clientconfig::kStartText);
    DiscoveryRequest request;
    request.domain = domainName_;
    request.address = mailAddress_;
    request.urls = autoconfigUrls(domainName_, mailAddress_);
    request.resolver = resolver;
    request.limits = limits;
    request.trust = settings_.trust;
    request.timeout = settings_.timeout;
    const ClientConfigDiscovery found = discoverClientConfig(request);
    // A cancelled discovery ends the check with false and sends no event.
    if (found.cancelled)
        return false;

    bool published = false;
    std::vector<PublishedServer> srvServers;
    for (const SrvFinding& srv : found.srv) {
        if (srv.choice.state == SrvChoice::State::Offered)
            srvServers.push_back(srvServer(srv.service, srv.choice));
        // Any offered SRV choice counts as published; SRV results in other states add nothing.
        published = published || srv.choice.state == SrvChoice::State::Offered;
    }
    compare(clientconfig::srvSource(), srvServers, findings);
    if (!judgeAutoconfig(found, findings, published))
        return false;

    // With nothing published, no server was compared, so mismatches_ is empty and the check passes
    // with a notice.
    if (!published) {
        PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [client config: nothing published]");
        notify_(CHECK_EVENT_PROGRESS, clientconfig::nothingPublishedText(domainName_));
        return true;
    }
    // Each mismatch is sent as its own failure event before the single false.
    for (const std::string& text : mismatches_) {
        PG_LOG(LM_ERROR, "DnsCheckTask, [client config: %s]", text.c_str());
        notify_(CHECK_EVENT_FAILED, text);
    }
    if (!mismatches_.empty())
        return false;
    PG_LOG_TEXT(LM_INFO, "DnsCheckTask, [DNS client config Check completed!]");
    notify_(CHECK_EVENT_PROGRESS, clientconfig::kPassedText);
    return true;
}

bool DnsRecordChecks::dnsClientConfigCheck(const std::string& mailAddress)
{
    // Disabled: the check passes without a query or an event.
    if (!settings_.clientConfig.enabled)
        return true;  // not asked for: no query, no event
    // Without a resolver that passed the earlier checks, the connect-failed advice is sent under
    // the client-configuration label.
    if (!resolvers_.choosePassedResolver()) {
        dnsConnectFailed(advice_.recordLabel("客户端自动配置"));
        return false;
    }
    DnsClientConfigCheck check(domainName_, mailAddress, settings_.clientConfig,
                               [this](int code, const std::string& text) { notify(code, text); });
    // The findings are read at this point, after the record checks have recorded the mail hosts
    // found behind CNAMEs.
    return check.run(resolvers_.passedDnsIp(), settings_.limits, DnsChecker::instance()->findings());
}
