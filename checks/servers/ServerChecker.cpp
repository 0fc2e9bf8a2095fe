/*
 * Runs the mail-server stage: one task per start checks, in order, that POP3, SMTP and (when used)
 * IMAP accept TCP connections. Each service is described by a ServerCheckStep of texts and log
 * formats, and checkService runs the same flow for any of them. startConnects launches every
 * connect the run may need up front in one ConnectBatch and records each service's and each
 * alternate SMTP port's index in it. The checks then read those outcomes in order, and the first
 * failure ends the run with its own event. When SMTP fails, the already started alternate-port
 * connects supply advice naming a port that accepted.
 */
#include "checks/servers/ServerChecker.h"

#include "checks/common/ProviderDefaults.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"

#include <string>

// What differs between the three connection tests: keys, user texts and log lines.
struct ServerCheckStep {
    MailService service;
    const char* startText;
    const char* passText;
    const char* failureText;  // followed by the hotline
    pglog::Format<const char*, int> firstLine;           // host, port
    pglog::Format<int> openFailureLine;                  // errno
    pglog::Format<const char*, int> connectLine;         // host, port
    pglog::Format<const char*, int> connectFailureLine;  // host, errno
    pglog::Format<const char*, int> successLine;         // host, port
};

namespace {

const ServerCheckStep kPop3{
    MailService::Pop3,
    "开始检测POP3服务，请稍候...",
    "POP3服务正常!",
    "POP3服务存在连接不成功错误，请致电客服电话",
    "ServerCheckTask, [checkPop,host=%s,port=%d]",
    "ServerCheckTask, [status = connect pop3 server failed, errno = %d]",
    "ServerCheckTask, [checkPop,connect host=%s,port=%d]",
    "ServerCheckTask, [status = connect to pop3 server failed, host = %s, errno = %d]",
    "ServerCheckTask, [checkPop,connect host=%s,port=%d  successfully]",
};

const ServerCheckStep kSmtp{
    MailService::Smtp,
    "开始检测SMTP服务，请稍候...",
    "SMTP服务正常!",
    "SMTP服务存在连接不成功错误，请致电客服电话",
    "ServerCheckTask, [checkSmtp,host=%s,port=%d]",
    "ServerCheckTask, [status = connect smtp server failed, errno = %d]",
    "ServerCheckTask, [checkSmtp,connect host=%s,port=%d]",
    "ServerCheckTask, [status = connect to smtp server failed, host = %s, errno = %d]",
    "ServerCheckTask, [checkSmtp,connect host=%s,port=%d successfully]",
};

const ServerCheckStep kImap{
    MailService::Imap,
    "开始检测IMAP服务，请稍候...",
    "IMAP服务正常!",
    "IMAP服务存在连接不成功错误，请致电客服电话",
    "ServerCheckTask, [checkImap,host=%s,port=%d]",
    "ServerCheckTask, [status = connect imap server failed, errno = %d]",
    "ServerCheckTask, [checkImap,connect host=%s,port=%d]",
    "ServerCheckTask, [status = connect to imap server failed, host = %s, errno = %d]",
    "ServerCheckTask, [checkImap,connect host=%s,port=%d successfully]",
};

void notify(int code, const std::string& text)
{
    ServerChecker::instance()->notifyListener(code, text);
}

}  // namespace

void ServerChecker::start()
{
    CheckerBase::start();
    postNewTask(new ServerCheckTask(readServerSettings()));
}

void ServerCheckTask::execute()
{
    PG_TRACE("ServerCheckTask::execute");
    notify(CHECK_EVENT_PROGRESS, "开始检测邮件服务器，请稍候...");
    startConnects();
    // The && chain short-circuits: SMTP is checked only after POP3 returned 0, and IMAP only after
    // SMTP did. Each failure has already sent its event, so only success is reported here.
    const bool passed = checkPop() == 0 && checkSmtp() == 0 && checkImap() == 0;
    connects_.reset();  // the connects not waited for end with the verdict
    if (!passed) {
        PG_TRACE_RETURN_LINE();
        return;
    }
    notify(CHECK_EVENT_PASSED, "邮箱服务器检测完成!");
}

int ServerCheckTask::checkPop()
{
    PG_TRACE("ServerCheckTask::checkPop");
    return checkService(kPop3);
}

int ServerCheckTask::checkSmtp()
{
    PG_TRACE("ServerCheckTask::checkSmtp");
    return checkService(kSmtp);
}

int ServerCheckTask::checkImap()
{
    PG_TRACE("ServerCheckTask::checkImap");
    // An unused IMAP counts as passing; startConnects made no target for it, so its
    // serviceTargets_ slot stays kNoTarget.
    if (!settings_.imapUse) {
        PG_LOG_TEXT(LM_INFO, "ServerCheckTask, [checkImap not check]");
        return 0;
    }
    return checkService(kImap);
}

void ServerCheckTask::startConnects()
{
    std::vector<ConnectTarget> targets;
    for (const MailService service : {MailService::Pop3, MailService::Smtp, MailService::Imap}) {
        const EndpointOrError& configured = settings_.endpoints.of(service);
        // A service with a configuration error gets no target; checkService reports that error
        // instead of reading a connect outcome.
        if (!configured.error.empty() || (service == MailService::Imap && !settings_.imapUse))
            continue;  // never connected
        // The stored index is the service's position in targets, which is its target number in
        // connects_. For example, with POP3 and SMTP configured and IMAP unused, POP3 is 0, SMTP
        // is 1 and the first alternate port is 2.
        serviceTargets_[static_cast<std::size_t>(service)] = targets.size();
        targets.push_back({configured.endpoint.host, configured.endpoint.port});
    }
    const EndpointOrError& smtp = settings_.endpoints.of(MailService::Smtp);
    for (const int alternate : settings_.smtpAlternatePorts) {
        // An alternate equal to the configured SMTP port, or every alternate when SMTP is
        // misconfigured, still takes a kNoTarget slot, so alternateTargets_ stays index-aligned
        // with smtpAlternatePorts.
        if (!smtp.error.empty() || alternate == smtp.endpoint.port) {
            alternateTargets_.push_back(kNoTarget);  // never asked for
            continue;
        }
        alternateTargets_.push_back(targets.size());
        targets.push_back({smtp.endpoint.host, alternate});
    }
    connects_ = std::make_unique<ConnectBatch>(targets, settings_.connectTimeout);
}

int ServerCheckTask::checkService(const ServerCheckStep& service)
{
    if (isCancelled())
        return -1;  // stopped: the next service is not tried
    const EndpointOrError& configured = settings_.endpoints.of(service.service);
    if (!configured.error.empty()) {
        notify(CHECK_EVENT_FAILED, configured.error);
        return -1;
    }
    const std::string& host = configured.endpoint.host;
    const int port = configured.endpoint.port;

    // Here the service has no configuration error and, for IMAP, imapUse is set, so startConnects
    // gave it a real target.
    const std::size_t target = serviceTargets_[static_cast<std::size_t>(service.service)];
    notify(CHECK_EVENT_PROGRESS, service.startText);
    PG_LOG(LM_INFO, service.firstLine, host.c_str(), port);

    // The same base text serves both the open failure and the connect failure.
    const std::string failureText = std::string(service.failureText) + SERVICE_HOTLINE;
    if (const int error = connects_->openError(target); error != 0) {
        PG_LOG(LM_INFO, service.openFailureLine, error);
        notify(CHECK_EVENT_FAILED, failureText);
        return -1;
    }
    PG_LOG(LM_INFO, service.connectLine, host.c_str(), port);
    if (const int error = connects_->connectError(target); error != 0) {
        PG_LOG(LM_INFO, service.connectFailureLine, host.c_str(), error);
        // Only a connect failure, not an open failure, adds the alternate-port advice.
        notify(CHECK_EVENT_FAILED, failureText + alternatePortAdvice(service.service, host, port));
        return -1;
    }
    notify(CHECK_EVENT_PROGRESS, service.passText);
    PG_LOG(LM_INFO, service.successLine, host.c_str(), port);
    return 0;
}

std::string ServerCheckTask::alternatePortAdvice(MailService service, const std::string& host, int port)
{
    if (service != MailService::Smtp)
        return std::string();
    for (std::size_t i = 0; i < settings_.smtpAlternatePorts.size(); ++i) {
        const int alternate = settings_.smtpAlternatePorts[i];
        if (isCancelled())
            break;
        // Skipping the configured port matches the kNoTarget slot startConnects left for it, so
        // that slot is not read.
        if (alternate == port)
            continue;
        const std::size_t target = alternateTargets_[i];
        const bool accepted = connects_->openError(target) == 0 && connects_->connectError(target) == 0;
        PG_LOG(LM_INFO, "ServerCheckTask, [checkSmtp,alternate port %d of %s: %s]", alternate, host.c_str(),
               accepted ? "accepted" : "not accepted");
        // The first accepting alternate in configured order wins. For example, port 25 failing
        // with alternates {465, 587} that both accept gives advice naming 465.
        if (accepted) {
            const std::string open = std::to_string(alternate);
            return "\r\n服务器的" + open + "端口可以连接，您的网络可能屏蔽了" + std::to_string(port) +
                   "端口，请在邮件客户端中改用" + open + "端口";
        }
    }
    return std::string();
}
