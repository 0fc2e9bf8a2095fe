#pragma once

#include "framework/CheckerTaskThread.h"
#include "platform/util/Config.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/TaskWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A fixture for one stage's checker on a running worker; `recorder` is its listener.
template <typename Checker>
class StageTest : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kDeadline{60};

    void SetUp() override { ASSERT_EQ(CheckerTaskThread::instance()->start(), 0); }
    void TearDown() override
    {
        checker()->stop();
        checker()->listener = nullptr;
        CheckerTaskThread::instance()->shutdown();
    }
    static Checker* checker() { return Checker::instance(); }

    // Loads the configuration and starts the stage: through `begin` when given (a stage that
    // takes inputs), else with start().
    void start(const std::string& config, const std::function<void()>& begin = nullptr)
    {
        Config::instance()->load(config);
        checker()->listener = &recorder;
        if (begin)
            begin();
        else
            checker()->start();
    }
    // Runs the stage to its end and returns its events.
    std::vector<RecordedEvent> run(const std::string& config, const std::function<void()>& begin = nullptr)
    {
        start(config, begin);
        EXPECT_TRUE(recorder.waitForVerdict(kDeadline));
        EXPECT_TRUE(waitForTaskEnd(checker()->getTaskId(), kDeadline));
        return recorder.events();
    }

    EventRecorder recorder;
};
