#include "platform/net/ConnectBatch.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/OpenDescriptors.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each target keeps its own outcome, whatever the order they are asked in; names and ports
// that name nothing fail as TcpProbe fails them.
TEST(ConnectBatch, EachTargetHasItsOwnOutcome)
{
    CountingListener listener("127.0.0.1", 0);
    const std::vector<ConnectTarget> targets = {
        {"127.0.0.1", listener.port()},
        {uniqueLoopbackAddress(0), 1},
        {"unresolvable.invalid", 80},
        {"127.0.0.1", 70000},
        {"::1", 1},
    };
    ConnectBatch batch(targets, 5s);
    EXPECT_EQ(batch.connectError(4), ECONNREFUSED);
    EXPECT_EQ(batch.connectError(3), EAI_SERVICE);
    EXPECT_LT(batch.connectError(2), 0);  // the resolver's code
    EXPECT_EQ(batch.connectError(1), ECONNREFUSED);
    EXPECT_EQ(batch.connectError(0), 0);
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(batch.openError(i), 0) << i;
    EXPECT_EQ(listener.awaitAccepted(1, 5s), 1);
}

// An accepted target does not wait for a silent one before it; closeAll ends the silent one
// at once, and nothing of the batch stays open.
TEST(ConnectBatch, CloseAllEndsTheConnectsStillRunning)
{
    const std::string dropped = uniqueLoopbackAddress(1);
    SynDropRule drop(dropped, 80);
    CountingListener listener("127.0.0.1", 0);
    const int descriptors = openNonFileDescriptors();
    {
        ConnectBatch batch({{dropped, 80}, {"127.0.0.1", listener.port()}}, 600s);
        EXPECT_EQ(batch.connectError(1), 0);
        const auto begin = std::chrono::steady_clock::now();
        batch.closeAll();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);  // not the 600 s of the time-out
        EXPECT_EQ(batch.openError(0), 0);
        EXPECT_EQ(batch.connectError(0), ECANCELED);
    }
    EXPECT_EQ(openNonFileDescriptors(), descriptors);
}

}  // namespace
