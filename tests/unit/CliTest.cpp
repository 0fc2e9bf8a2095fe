#include "app/cli/EventPrinter.h"
#include "app/cli/StageRun.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerTaskBase.h"
#include "framework/CheckerTaskThread.h"
#include "platform/util/JsonText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>

namespace {

using Script = std::vector<std::pair<int, std::string>>;

// A checker whose task sends a fixed list of events, optionally waiting for a release
// before the last one.
class ScriptedChecker : public CheckerBase {
public:
    explicit ScriptedChecker(Script script) : script_(std::move(script)) {}

    void start() override
    {
        CheckerBase::start();
        ++starts;
        postNewTask(new Task(*this));
    }

    std::atomic<int> starts{0};
    std::atomic<bool> holdLastEvent{false};
    std::promise<void> release;

private:
    class Task : public CheckerTaskBase {
    public:
        explicit Task(ScriptedChecker& owner) : owner_(owner) {}
        void execute() override
        {
            for (size_t i = 0; i < owner_.script_.size(); ++i) {
                if (i + 1 == owner_.script_.size() && owner_.holdLastEvent)
                    owner_.release.get_future().wait_for(std::chrono::seconds(10));
                owner_.notifyListener(owner_.script_[i].first, owner_.script_[i].second);
            }
        }

    private:
        ScriptedChecker& owner_;
    };

    Script script_;
};

class StageRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CheckerTaskThread::instance()->start(), 0); }
    void TearDown() override { CheckerTaskThread::instance()->shutdown(); }
};

TEST_F(StageRunTest, VerdictsDriveTheSequence)
{
    const Script pass{{CHECK_EVENT_PROGRESS, "working"}, {CHECK_EVENT_PASSED, "ok"}};
    const Script fail{{CHECK_EVENT_PROGRESS, "working"}, {CHECK_EVENT_FAILED, "broken\r\nadvice"}};
    const Script refuse{{CHECK_EVENT_LOGIN_FAILED, "wrong password"}};
    const struct {
        std::vector<Script> scripts;
        RunResult result;
        std::vector<int> starts;  // how often each stage was started
        size_t events;
    } cases[] = {
        {{pass, pass, pass, pass}, RunResult::Passed, {1, 1, 1, 1}, 8},
        {{pass, fail, pass, pass}, RunResult::Failed, {1, 1, 0, 0}, 4},
        {{pass, pass, pass, refuse}, RunResult::LoginFailed, {1, 1, 1, 1}, 7},
    };
    const char* names[] = {"network", "dns", "servers", "mail"};
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScriptedChecker>> checkers;
        std::vector<CliStage> stages;
        for (size_t i = 0; i < c.scripts.size(); ++i) {
            checkers.push_back(std::make_unique<ScriptedChecker>(c.scripts[i]));
            stages.push_back({names[i], checkers.back().get(), nullptr});
        }
        std::vector<CliEvent> seen;
        StageRun run(stages, [&seen](const CliEvent& e) { seen.push_back(e); });
        const RunSummary summary = run.run();

        EXPECT_EQ(summary.result, c.result);
        ASSERT_EQ(seen.size(), c.events);
        EXPECT_EQ(seen.front().stage, "network");
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i - 1].ms, seen[i].ms);
        for (size_t i = 0; i < checkers.size(); ++i)
            EXPECT_EQ(checkers[i]->starts, c.starts[i]) << names[i];
        size_t ran = 0;
        for (int s : c.starts)
            ran += s > 0;
        EXPECT_EQ(summary.stageMs.size(), ran);
        // The checkers die with this iteration: let the worker finish with their tasks.
        CheckerTaskThread::instance()->shutdown();
        ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);
    }
}

TEST_F(StageRunTest, InterruptStopsTheRunningStage)
{
    ScriptedChecker blocked({{CHECK_EVENT_PROGRESS, "started"}, {CHECK_EVENT_PASSED, "late"}});
    blocked.holdLastEvent = true;
    std::vector<CliEvent> seen;
    std::promise<void> firstEvent;
    StageRun run({{"network", &blocked, nullptr}}, [&](const CliEvent& e) {
        seen.push_back(e);
        firstEvent.set_value();
    });
    auto result = std::async(std::launch::async, [&run] { return run.run(); });
    firstEvent.get_future().wait();
    run.interrupt();
    const RunSummary summary = result.get();
    blocked.release.set_value();
    CheckerTaskThread::instance()->shutdown();  // the held task ends before `blocked` goes

    EXPECT_EQ(summary.result, RunResult::Incomplete);
    EXPECT_TRUE(blocked.isStopped());
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_EQ(summary.stageMs.size(), 1u);
    EXPECT_EQ(exitCode(summary.result), 130);
}

TEST(EventPrinter, JsonLinesAreTheContract)
{
    std::ostringstream out;
    EventPrinter printer(out, true);
    printer.event({"dns", 1, "第一行\r\n\"quoted\"", 1234});
    printer.summary({RunResult::Failed, {{"network", 12}, {"dns", 1222}}});
    EXPECT_EQ(out.str(),
              "{\"stage\": \"dns\", \"code\": 1, \"text\": \"第一行\\r\\n\\\"quoted\\\"\", \"ms\": 1234}\n"
              "{\"result\": \"failed\", \"stages\": {\"network\": 12, \"dns\": 1222}}\n");
}

TEST(EventPrinter, TextModePrintsOneLinePerTextLine)
{
    std::ostringstream out;
    EventPrinter printer(out, false);
    printer.event({"network", 1, "line one\r\nline two\r\n", 5});
    EXPECT_EQ(out.str(), "network FAILED       line one\nnetwork FAILED       line two\n");
}

TEST(JsonText, QuotingTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x7f", "\"\\u0001\\u007f\""},
        {"中文", "\"中文\""},
        {"bad\xFF\xFE", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"cut\xE4\xB8", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(jsonQuoted(input), expected) << input;
}

}  // namespace
