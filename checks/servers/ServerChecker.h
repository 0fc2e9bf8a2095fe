#pragma once

#include "checks/servers/ServerSettings.h"
#include "framework/CheckerBase.h"
#include "framework/CheckerTaskBase.h"
#include "platform/net/ConnectBatch.h"

#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Stage 3: do the provider's POP3, SMTP and (when used) IMAP ports accept connections?
class ServerChecker : public CheckerBase {
public:
    static ServerChecker* instance()
    {
        return ACE_Singleton<ServerChecker, ACE_Thread_Mutex>::instance();
    }

    void start() override;

private:
    friend class ACE_Singleton<ServerChecker, ACE_Thread_Mutex>;
    ServerChecker() : CheckerBase("servers") {}
};

struct ServerCheckStep;

// One run of the mail-server stage: POP3, then SMTP, then IMAP; the first service that
// does not accept a connection ends the run. The connects of every service and of the
// alternate SMTP ports start together; each step takes its outcome in that order.
class ServerCheckTask : public CheckerTaskBase {
public:
    explicit ServerCheckTask(ServerSettings settings) : settings_(std::move(settings)) {}

    void execute() override;

private:
    // 0 when the service accepted a connection (IMAP: or is not used), -1 after its
    // failure event.
    int checkPop();
    int checkSmtp();
    int checkImap();

    // Starts every connect the run may need.
    void startConnects();
    int checkService(const ServerCheckStep& service);
    // The line naming an alternate SMTP port that accepts where `port` did not, or "".
    std::string alternatePortAdvice(MailService service, const std::string& host, int port);

    const ServerSettings settings_;
    static constexpr std::size_t kNoTarget = static_cast<std::size_t>(-1);
    std::unique_ptr<ConnectBatch> connects_;
    // The target in connects_ of each service and of each alternate SMTP port (kNoTarget: not connected).
    std::array<std::size_t, 3> serviceTargets_{kNoTarget, kNoTarget, kNoTarget};
    std::vector<std::size_t> alternateTargets_;
};
