/*
 * Runs the mail check. The MailChecker singleton holds the mailbox credentials and DNS findings,
 * records which services were tested, and posts a MailCheckerTask that works on its own copy of
 * the credentials. The task first checks the trust file. It then logs in to POP3 and lists the
 * mailbox, sends a test mail to the mailbox's own address over SMTP, and, when the settings ask
 * for it, logs in to IMAP; each step runs only after the one before succeeded. Every outcome
 * reaches the listener through notify, and TLS results are reported right after each connection,
 * before the step's own result. When the task ends it wipes its password copy, and the checker
 * wipes its own copy unless the task was cancelled or the checker stopped.
 */
#include "checks/mail/MailChecker.h"

#include "checks/common/ProviderDefaults.h"
#include "checks/common/TlsVerdict.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/util/DisplayText.h"
#include "platform/util/Secret.h"
#include "platform/util/TextEncoding.h"
#include "protocols/imap/ImapLogin.h"
#include "protocols/smtp/SmtpClient.h"

#include <list>

namespace {

// The IMAP send and receive timeouts; the connect timeout comes from the settings.
constexpr std::chrono::milliseconds kImapSendTimeout{10000};
constexpr std::chrono::milliseconds kImapReceiveTimeout{15000};

void notify(int code, const std::string& text)
{
    // Every progress, failure and pass line goes to the checker singleton's listener.
    MailChecker::instance()->notifyListener(code, text);
}

// The failure verdict of an encrypted connection, if it failed (true).
bool tlsFailed(MailService service, const TlsReport& report, const std::string& host)
{
    const std::string name = serviceName(service);
    const std::string failure = tlsFailureText(name, report, host);
    // An empty text from tlsFailureText means the connection did not fail on TLS. Otherwise the
    // text is logged at error level and sent as the failure verdict.
    if (failure.empty())
        return false;
    PG_LOG(LM_ERROR, "MailCheckerTask, [%s encryption failed, host = %s: %s]", name.c_str(), host.c_str(),
           failure.c_str());
    notify(CHECK_EVENT_FAILED, failure);
    return true;
}

// The progress lines of an encrypted connection, or its failure verdict (false).
bool reportTls(MailService service, const TlsReport& report, const std::string& host)
{
    if (tlsFailed(service, report, host))
        return false;
    // The current time is passed along with the report to build the progress lines.
    for (const std::string& text : tlsProgressTexts(serviceName(service), report, std::time(nullptr)))
        notify(CHECK_EVENT_PROGRESS, text);
    if (report.verified)
        MailChecker::instance()->recordVerified(service);
    return true;
}

// Said once per service, just before its credentials go out over a plain connection.
void announceCredentialsInClear(MailService service)
{
    notify(CHECK_EVENT_PROGRESS, std::string(serviceName(service)) + "连接未加密，密码将以明文发送");
}

// The user text of a failed POP3 step: the client's last message between fixed words.
std::string pop3Problem(CPop3& pop3, const std::string& advice)
{
    std::string message;
    pop3.GetLastMessage(message);
    return "POP服务存在" + message + advice;
}

std::string hotline(const std::string& text)
{
    // Appended to failure texts that end by advising a call.
    return text + SERVICE_HOTLINE;
}

// The log line and the user text of an IMAP step that failed on the way.
void reportImapFailure(ImapLogin::Outcome outcome, const std::string& host, int error)
{
    struct Failure {
        ImapLogin::Outcome outcome;
        pglog::Format<const char*, int> logFormat;
        const char* text;
    };
    // Keyed by outcome. LoggedIn, Refused, BadArguments and TlsFailed are not in the table, so
    // this function does nothing for them and loginImap handles them itself.
    static const Failure failures[] = {
        {ImapLogin::Outcome::ConnectFailed,
         "MailCheckerTask, [Connect to the imap server failure, host = %s, error = %d]",
         "IMAP服务存在连接不成功错误，请致电客服电话"},
        {ImapLogin::Outcome::NoGreeting,
         "MailCheckerTask, [Receiving the ready command from the server failure, host = %s, error = %d]",
         "IMAP服务存在数据接收不成功错误，请致电客服电话"},
        {ImapLogin::Outcome::SendFailed,
         "MailCheckerTask, [Send login request to imap server failed, host = %s, error = %d]",
         "IMAP服务存在数据发送不成功错误，请致电客服电话"},
        {ImapLogin::Outcome::NoReply,
         "MailCheckerTask, [Receiving the login command from the server failure, host = %s, error = %d]",
         "IMAP服务存在数据接收不成功错误，请致电客服电话"},
    };
    for (const Failure& failure : failures) {
        if (failure.outcome == outcome) {
            PG_LOG(LM_INFO, failure.logFormat, host.c_str(), error);
            notify(CHECK_EVENT_FAILED, hotline(failure.text));
            return;
        }
    }
}

}  // namespace

MailChecker::TestedServices MailChecker::testedServices() const
{
    std::lock_guard guard(testedLock_);
    // Returns a copy taken under the lock, so the caller can read it while the task keeps adding
    // entries.
    return tested_;
}

void MailChecker::recordTested(MailService service, const ServiceEndpoint& endpoint)
{
    std::lock_guard guard(testedLock_);
    tested_.push_back({service, endpoint});
}

void MailChecker::recordVerified(MailService service)
{
    std::lock_guard guard(testedLock_);
    // Searches from the newest entry, so the mark lands on the endpoint just tested.
    for (auto entry = tested_.rbegin(); entry != tested_.rend(); ++entry) {
        if (entry->service == service) {
            entry->verified = true;
            return;
        }
    }
}

void MailChecker::forgetPasswordAfter(CheckerTaskBase& task)
{
    // Stopped before the task's end: its verdict was dropped and a restart will need the
    // password. Otherwise the verdict was delivered and the stage is over.
    std::lock_guard guard(mailboxLock_);
    if (!task.isCancelled() && !isStopped())
        wipeSecret(mailbox_.password);
}

bool MailChecker::forgotPassword()
{
    std::lock_guard guard(mailboxLock_);
    return mailbox_.password.empty();
}

void MailChecker::start(const MailboxCredentials& mailbox, const DnsFindings& fromDns)
{
    {
        std::lock_guard guard(mailboxLock_);
        // Stored under mailboxLock_, the same lock that forgetPasswordAfter and forgotPassword
        // take to wipe and check the password.
        mailbox_ = mailbox;
    }
    fromDns_ = fromDns;
    start();
}

// Also the restart path: it reuses the stored credentials, which is why forgetPasswordAfter keeps
// the password when a task is stopped.
void MailChecker::start()
{
    CheckerBase::start();
    {
        std::lock_guard guard(testedLock_);
        // Cleared for each run, so recordVerified marks only entries of this run.
        tested_.clear();
    }
    MailboxCredentials mailbox;
    {
        std::lock_guard guard(mailboxLock_);
        mailbox = mailbox_;
    }
    // The task gets its own copy of the mailbox, the DNS findings, and settings read afresh for
    // this run.
    postNewTask(new MailCheckerTask(std::move(mailbox), fromDns_, readMailSettings()));
}

MailCheckerTask::MailCheckerTask(MailboxCredentials mailbox, DnsFindings fromDns, MailSettings settings)
    : mailbox_(std::move(mailbox)), fromDns_(std::move(fromDns)), settings_(std::move(settings))
{
}

MailCheckerTask::~MailCheckerTask()
{
    // Wipes the task's copy even when execute never ran.
    wipeSecret(mailbox_.password);
}

bool MailCheckerTask::endpointFor(MailService service, ServiceEndpoint& endpoint)
{
    const EndpointOrError& configured = settings_.endpoints.of(service);
    // An endpoint configured with an error text fails that service with the text and nothing is
    // contacted.
    if (!configured.error.empty()) {
        notify(CHECK_EVENT_FAILED, configured.error);
        return false;
    }
    endpoint = configured.endpoint;
    // A host found in DNS replaces the configured host; the port and security stay as configured.
    if (const std::string& host = fromDns_.hostOf(service); !host.empty())
        endpoint.host = host;
    // Recorded before any connection, so a service counts as tested even when it then fails.
    MailChecker::instance()->recordTested(service, endpoint);
    return true;
}

TlsClientOptions MailCheckerTask::tlsOptionsFor(const ServiceEndpoint& endpoint) const
{
    // Each service's TLS uses its own endpoint host, which may be the one found in DNS, with the
    // shared trust settings.
    return {endpoint.host, settings_.trust.verify, settings_.trust.caFile};
}

void MailCheckerTask::execute()
{
    PG_TRACE("MailChecker::execute");
    run();
    // The stage has ended: no copy of the password outlives it.
    pop3.Close();
    wipeSecret(mailbox_.password);
    // Called after the local wipe; the checker decides whether its own copy is kept for a restart.
    MailChecker::instance()->forgetPasswordAfter(*this);
}

void MailCheckerTask::run()
{
    notify(CHECK_EVENT_PROGRESS, "开始邮件检测，请稍候...");
    // A trust file problem ends the check before any connection is made.
    if (const std::string error = trustFileError(settings_.trust, settings_.endpoints); !error.empty()) {
        notify(CHECK_EVENT_FAILED, error);
        return;
    }
    if (!openPop3())
        return;  // the client's destructor ends its receive thread and closes the socket

    // connect and list run in this order on the open POP3 session. A false from either has already
    // sent its own notification.
    if (connect() && list()) {
        notify(CHECK_EVENT_PROGRESS, "邮件接收检测正常!");
        notify(CHECK_EVENT_PROGRESS, "开始检测邮件发送，请稍候...");
        if (sendTestMail(settings_.content, settings_.subject)) {
            // With IMAP off, a sent test mail is the pass verdict; with IMAP on, loginImap gives
            // the verdict.
            useImap = settings_.imapUse;
            if (useImap)
                loginImap();
            else
                notify(CHECK_EVENT_PASSED, "收发邮件检测正常!");
        }
    }
}

bool MailCheckerTask::openPop3()
{
    // useApop is false for the login in connect, so a POP3 endpoint with no transport security
    // gets the clear-text notice there.
    useApop = false;
    // The endpoint is written into the member pop3Endpoint, which connect and pop3SessionEnded
    // read later.
    ServiceEndpoint& endpoint = pop3Endpoint;
    if (!endpointFor(MailService::Pop3, endpoint))
        return false;
    const std::string& host = endpoint.host;
    const int port = endpoint.port;
    PG_LOG(LM_INFO, "MailCheckerTask, [POP3 server checking , host = %s,port=%d]", host.c_str(), port);
    notify(CHECK_EVENT_PROGRESS, "开始连接POP3服务器，请稍候...");
    pop3.setSecurity(endpoint.security, tlsOptionsFor(endpoint));
    const bool connected = pop3.Connect(host.c_str(), port);
    // TLS is reported before the connect result, so a TLS failure is the verdict even when Connect
    // returned true.
    if (!reportTls(MailService::Pop3, pop3.tlsReport(), host))
        return false;
    if (connected) {
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [Connect the pop3 server successfully!]");
        notify(CHECK_EVENT_PROGRESS, "连接POP3服务器成功，开始发送认证请求...");
        return true;
    }
    const std::string text = hotline(pop3Problem(pop3, "请致电客服电话"));
    PG_LOG(LM_INFO,
           "MailCheckerTask, [status = Connection pop3 server failed,please check the connection address "
           "and port, \r\nserver = %s,port=%d \r\nerror = %s,]",
           host.c_str(), port, text.c_str());
    notify(CHECK_EVENT_FAILED, text);
    return false;
}

bool MailCheckerTask::connect()
{
    PG_TRACE("MailCheckerTask::connect");
    // The password never reaches the log: a mask stands in its place.
    const std::string mask = maskedSecret(mailbox_.password);
    if (pop3Endpoint.security == TransportSecurity::None && !useApop)
        announceCredentialsInClear(MailService::Pop3);
    const bool loggedIn = pop3.Login(mailbox_.address.c_str(), mailbox_.password.c_str(), useApop);
    // Checked before the login result: a TLS failure seen by the client becomes the verdict, and
    // the step stops.
    if (pop3SessionEnded())
        return false;
    if (loggedIn) {
        PG_LOG(LM_INFO, "MailCheckerTask, [Pop3 user authentication success!,username=%s,password=%s]",
               mailbox_.address.c_str(), mask.c_str());
        notify(CHECK_EVENT_PROGRESS, "POP3用户认证成功，开始发送LIST请求...");
        return true;
    }
    const std::string text = pop3Problem(pop3, "请联系企业邮箱管理员！");
    PG_LOG(LM_INFO,
           "MailCheckerTask, [Pop3 user authentication failure, please check the username and password are "
           "correct, \r\nusername=%s,password=%s \r\nerror = %s]",
           mailbox_.address.c_str(), mask.c_str(), text.c_str());
    // Uses the login-failure event code rather than the general failure code.
    notify(CHECK_EVENT_LOGIN_FAILED, text);
    return false;
}

bool MailCheckerTask::list()
{
    PG_TRACE("MailCheckerTask::list");
    PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [Send the list commands to the server!]");
    std::list<std::string> lines;
    const bool listed = pop3.List(lines);
    if (pop3SessionEnded())
        return false;
    if (listed) {
        // The listed lines are only logged; the user sees a fixed success line.
        std::string joined;
        for (const auto& line : lines)
            joined += line + "\r\n";
        notify(CHECK_EVENT_PROGRESS, "服务器成功执行LIST命令并返回正确的结果！");
        PG_LOG(LM_INFO, "MailCheckerTask, [Send the LIST request to the server success! \r\n%s]", joined.c_str());
        return true;
    }
    const std::string text = pop3Problem(pop3, "请联系企业邮箱管理员");
    PG_LOG(LM_INFO, "MailCheckerTask, [status =Send the LIST request to the server failure, error = %s]",
           text.c_str());
    notify(CHECK_EVENT_FAILED, text);
    return false;
}

bool MailCheckerTask::pop3SessionEnded()
{
    return tlsFailed(MailService::Pop3, pop3.tlsReport(), pop3Endpoint.host);
}

bool MailCheckerTask::sendTestMail(const std::string& content, const std::string& subject)
{
    if (subject.empty() || content.empty()) {
        // A stage must end with a verdict: an empty test mail is a configuration fault.
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [The subject or content of the test mail is empty]");
        notify(CHECK_EVENT_FAILED, hotline("SMTP服务检测无法进行，测试邮件的主题或内容为空，请致电客服电话"));
        return false;
    }
    ServiceEndpoint endpoint;
    if (!endpointFor(MailService::Smtp, endpoint))
        return false;
    const std::string& host = endpoint.host;
    const int port = endpoint.port;
    PG_LOG(LM_INFO, "MailCheckerTask, [SMTP server checking , host = %s,port=%d]", host.c_str(), port);

    // The test mail is labelled gb2312; text GBK cannot hold goes out as UTF-8.
    const auto gbkSubject = textenc::utf8ToGbk(subject);
    const auto gbkContent = textenc::utf8ToGbk(content);
    // Both texts must convert. If either fails, both go out as UTF-8, so the declared charset
    // matches both texts.
    const bool gbk = gbkSubject.has_value() && gbkContent.has_value();

    // A port outside 1 to 65535 is passed as 0.
    SmtpClient client(false, static_cast<std::uint16_t>(port > 0 && port <= 65535 ? port : 0));
    client.setTimeouts(settings_.connectTimeout, std::chrono::seconds(30));
    client.setUserName(mailbox_.address);
    client.setPassword(mailbox_.password);
    client.setSender(mailbox_.address);
    client.setServer(host);
    client.setCharset(gbk ? "gb2312" : "UTF-8");
    client.setSubject(gbk ? *gbkSubject : subject);
    client.setMessage(gbk ? *gbkContent : content);
    // The test mail goes to the mailbox's own address, with that address as sender and user name.
    client.addRecipient(mailbox_.address, TO);
    client.setSecurity(endpoint.security, tlsOptionsFor(endpoint));
    client.setCredentialsInClearNotice([] { announceCredentialsInClear(MailService::Smtp); });

    PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [Began to send E-mail to the smtp server]");
    // The verdict comes first; the client's courtesy QUIT follows when it goes out of scope.
    const bool sent = client.send();
    // The order decides which verdict the user sees: a TLS failure first, then the server offering
    // no AUTH over TLS, then the send result.
    if (!reportTls(MailService::Smtp, client.tlsReport(), host))
        return false;
    if (client.authNotOfferedOverTls()) {
        PG_LOG(LM_INFO, "MailCheckerTask, [The smtp server offers no AUTH over the encrypted connection, host = %s]",
               host.c_str());
        notify(CHECK_EVENT_FAILED, hotline("SMTP服务器在加密连接后不提供AUTH登录，请致电客服电话"));
        return false;
    }
    if (!sent) {
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [Send mail to smtp server failed;]");
        notify(CHECK_EVENT_FAILED, hotline("SMTP服务存在发送错误，请致电客服电话") + "!");
        return false;
    }
    const std::string& reply = client.response();
    if (reply.empty()) {
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [The smtp server gave no reply]");
        notify(CHECK_EVENT_FAILED, hotline("SMTP服务存在无应答错误，请致电客服电话"));
        return false;
    }
    // Success is judged by the first character of the server's reply. "250 OK" passes, while a
    // reply starting with "5" becomes a failure that quotes its printable lines.
    if (reply[0] == '2') {
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [Send mail to the smtp server success]");
        notify(CHECK_EVENT_PROGRESS, "邮件发送成功!");
        return true;
    }
    const std::string text = hotline("SMTP服务存在" + printableLines(reply) + "错误，请致电客服电话");
    PG_LOG(LM_INFO,
           "MailCheckerTask, [Send mail to the server failure,please check the username, password, connect "
           "address and port,\r\nerror = %s]",
           text.c_str());
    notify(CHECK_EVENT_FAILED, text);
    return false;
}

void MailCheckerTask::loginImap()
{
    PG_TRACE("MailCheckerTask::loginImap");
    ServiceEndpoint endpoint;
    if (!endpointFor(MailService::Imap, endpoint))
        return;
    const std::string& host = endpoint.host;
    const int port = endpoint.port;
    PG_LOG(LM_INFO, "MailCheckerTask, [IMAP server checking , host = %s,port=%d]", host.c_str(), port);
    notify(CHECK_EVENT_PROGRESS, "开始检测IMAP服务，请稍候...");

    ImapLogin login(host, port, {settings_.connectTimeout, kImapSendTimeout, kImapReceiveTimeout});
    login.setSecurity(endpoint.security, tlsOptionsFor(endpoint));
    login.setCredentialsInClearNotice([] { announceCredentialsInClear(MailService::Imap); });
    // run connects, greets and logs in; the outcome says where it stopped.
    const ImapLogin::Outcome outcome = login.run(mailbox_.address, mailbox_.password);
    // TLS is reported before the outcome is looked at, which is why the TlsFailed case below only
    // returns.
    if (!reportTls(MailService::Imap, login.tlsReport(), host))
        return;
    switch (outcome) {
    case ImapLogin::Outcome::LoggedIn:
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [IMAP login successfully!]");
        notify(CHECK_EVENT_PROGRESS, "IMAP服务正常!");
        notify(CHECK_EVENT_PASSED, "收发邮件检测正常");
        return;
    case ImapLogin::Outcome::Refused:
        PG_LOG(LM_INFO, "MailCheckerTask, [IMAP services login fails error = %s]", login.reply().c_str());
        // A refused IMAP login still ends with CHECK_EVENT_PASSED, because sending and receiving
        // already worked.
        notify(CHECK_EVENT_PASSED,
               "显示IMAP服务无法登陆，可能是服务被禁用，如需要使用IMAP服务，请联系企业邮箱管理员!");
        return;
    case ImapLogin::Outcome::BadArguments:
        PG_LOG_TEXT(LM_INFO, "MailCheckerTask, [IMAP login refused: line break or NUL in the user name or password]");
        notify(CHECK_EVENT_FAILED, "IMAP登录无法进行，用户名或密码中含有不允许的字符，请联系企业邮箱管理员");
        return;
    case ImapLogin::Outcome::TlsFailed:  // reported above
        return;
    case ImapLogin::Outcome::ConnectFailed:
    case ImapLogin::Outcome::NoGreeting:
    case ImapLogin::Outcome::SendFailed:
    case ImapLogin::Outcome::NoReply:
        // Logs and notifies from the table above, with the client's error code in the log line.
        reportImapFailure(outcome, host, login.error());
        return;
    }
}
