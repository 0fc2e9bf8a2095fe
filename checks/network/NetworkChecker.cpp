/*
 * Runs the network stage. The checker posts one task per start, with settings read fresh each
 * time. The task opens a TCP connect to port 80 of every configured server at once through a
 * ConnectBatch, then walks the servers in list order and reports each outcome to the listener. The
 * first server that accepted passes the stage and closes the remaining connects; when none
 * accepts, the failure event carries the advice text. Cancellation is checked before each server,
 * so a stopped run reports nothing further.
 */
#include "checks/network/NetworkChecker.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/log/Trace.h"
#include "platform/net/ConnectBatch.h"

namespace {

constexpr int kHttpPort = 80;

const char* const kConnectFailedText = "连接HTTP服务器失败。";
const char* const kAdviceText =
    "您的网络异常，请尝试以下方法来解决：\r\n"
    "1、请检测网络连接处是否有松动；\r\n"
    "2、请检测网络配置是否正确；\r\n"
    "3、请联系您的网络管理员或者网络运营商来解决网络问题。\r\n";

// Events go through the singleton checker, so they are dropped while it is stopped or has no
// listener.
void notify(int code, const std::string& text)
{
    NetworkChecker::instance()->notifyListener(code, text);
}

}  // namespace

void NetworkChecker::start()
{
    CheckerBase::start();
    postNewTask(new NetworkCheckTask(readNetworkSettings()));
}

bool NetworkCheckTask::getAllServers(std::vector<std::string>& servers) const
{
    PG_TRACE("NetworkCheckTask::getAllServers");
    // Copies the configured list; an empty one yields false, and the task fails before any connect
    // is made.
    servers = settings_.servers;
    return !servers.empty();
}

void NetworkCheckTask::execute()
{
    PG_TRACE("NetworkCheckTask::execute");
    PG_LOG_TEXT(LM_INFO, "NetworkCheckTask, [开始检测网络状况]");
    notify(CHECK_EVENT_PROGRESS, "开始检测网络状况，请稍候...");

    std::vector<std::string> servers;
    if (!getAllServers(servers)) {
        PG_LOG_TEXT(LM_INFO, "NetworkCheckTask, [网络检测失败，没有配置目标服务器！");
        notify(CHECK_EVENT_FAILED, "网络检测失败，没有配置目标服务器！");
        PG_TRACE_RETURN_LINE();
        return;
    }

    // Every server is connected at once; the verdict is taken in list order, so a server's
    // outcome counts only once every server before it has failed.
    std::vector<ConnectTarget> targets;
    for (const std::string& host : servers)
        targets.push_back({host, kHttpPort});
    // Batch index i matches servers[i] because targets was filled in the same order, which
    // tryServer relies on.
    ConnectBatch connects(targets, settings_.connectTimeout);
    for (std::size_t index = 0; index < servers.size(); ++index) {
        if (isCancelled())
            return;  // stopped: no further host is reported
        if (tryServer(connects, index, servers[index])) {
            connects.closeAll();  // the other servers' connects end now
            notify(CHECK_EVENT_PROGRESS, "连接HTTP服务器成功。");
            PG_LOG_TEXT(LM_INFO, "NetworkCheckTask, [网络状况检测成功！]");
            notify(CHECK_EVENT_PASSED, "网络状况检测成功！");
            PG_TRACE_RETURN_LINE();
            return;
        }
        notify(CHECK_EVENT_PROGRESS, kConnectFailedText);
    }

    PG_LOG_TEXT(LM_INFO, "NetworkCheckTask, [网络状况检测失败！]");
    // Reached only when every server failed and the run was not cancelled.
    notify(CHECK_EVENT_FAILED, kAdviceText);
}

bool NetworkCheckTask::tryServer(ConnectBatch& connects, std::size_t index, const std::string& host)
{
    PG_LOG(LM_INFO, "NetworkCheckTask,[目标服务器：%s]", host.c_str());
    notify(CHECK_EVENT_PROGRESS, "开始进行HTTP连接(HTTP 服务器：" + host + ")，请稍候...");

    // An open error is checked before the connect result; either one fails this host and the
    // caller moves on to the next.
    if (const int error = connects.openError(index); error != 0) {
        PG_LOG(LM_INFO, "NetworkCheckTask, [open stream failed, errno = %d]", error);
        return false;
    }
    PG_LOG(LM_INFO, "NetworkCheckTask, [connect http server host=%s]", host.c_str());
    if (const int error = connects.connectError(index); error != 0) {
        PG_LOG(LM_INFO, "NetworkCheckTask, [connect http server failed, host = %s, errno = %d]",
               host.c_str(), error);
        return false;
    }
    return true;
}
