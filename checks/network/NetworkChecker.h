#pragma once

#include "checks/network/NetworkSettings.h"
#include "framework/CheckerBase.h"
#include "framework/CheckerTaskBase.h"

#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>

#include <cstddef>
#include <string>
#include <vector>

// Stage 1: can this computer open a TCP connection to one of the configured web servers?
class NetworkChecker : public CheckerBase {
public:
    static NetworkChecker* instance()
    {
        return ACE_Singleton<NetworkChecker, ACE_Thread_Mutex>::instance();
    }

    void start() override;

private:
    friend class ACE_Singleton<NetworkChecker, ACE_Thread_Mutex>;
    NetworkChecker() : CheckerBase("network") {}
};

class ConnectBatch;

// One run of the network stage: connects to the servers of [NETWORKCHECK] on port 80 all at
// once and passes at the first, in list order, that accepts.
class NetworkCheckTask : public CheckerTaskBase {
public:
    explicit NetworkCheckTask(NetworkSettings settings) : settings_(std::move(settings)) {}

    void execute() override;

    // The configured, non-empty server host names in slot order; false when there is none.
    bool getAllServers(std::vector<std::string>& servers) const;

private:
    // Reports the connect to servers[index] (waiting for its end); true when the host accepted.
    bool tryServer(ConnectBatch& connects, std::size_t index, const std::string& host);

    const NetworkSettings settings_;
};
