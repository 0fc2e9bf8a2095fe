/*
 * Tests the single worker thread that runs checker tasks. A gate holds a task inside execute()
 * while the test posts, cancels, stops, restarts or shuts down. A journal records exec, end and
 * destroy entries in order, so each test can compare the exact sequence. A recording listener
 * keeps events and task-end notices apart, which shows what a stop silences. TestChecker is one
 * function-local static shared by the tests, so each test wires in its journal, gate and listener
 * before starting it, and TearDown clears the listener. The last tests check the worker's log
 * lines and the form of task ids.
 */
#include "framework/CheckEventCode.h"
#include "framework/CheckerBase.h"
#include "framework/CheckerTaskBase.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/Log.h"
#include "platform/net/Cancellation.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
// Bounds every wait on a gate, journal or listener, so a stuck worker fails the test instead of
// hanging it.
constexpr auto kDeadline = 10s;

// A one-shot gate that a test opens to let a blocked task go on.
class Gate {
public:
    // The flag is set under the lock before notifying, so a waiter checking the predicate cannot
    // miss the opening.
    void open()
    {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock guard(lock_);
        // Gives false if kDeadline passes unopened; JournalTask ignores the result and goes on.
        return changed_.wait_for(guard, kDeadline, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What the tasks did, in order: "exec:<name>", "end:<name>", "destroy:<name>".
class Journal {
public:
    void add(const std::string& entry)
    {
        std::lock_guard guard(lock_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    // True once the entry is anywhere in the journal, not only as the latest one; false after
    // kDeadline.
    bool waitFor(const std::string& entry)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kDeadline, [&] {
            return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
        });
    }
    std::vector<std::string> entries()
    {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

class RecordingListener : public ICheckerListener {
public:
    void onCheckEvent(int code, const std::string& text) override
    {
        std::lock_guard guard(lock_);
        events_.push_back(std::to_string(code) + ":" + text);
    }
    std::vector<std::string> events()
    {
        std::lock_guard guard(lock_);
        return events_;
    }
    // Task ends are kept apart from events because the tests expect ends to be reported even after
    // a stop has silenced events.
    void onTaskEnded(const std::string& taskId) override
    {
        std::lock_guard guard(lock_);
        ended_.push_back(taskId);
        changed_.notify_all();
    }
    // Returns whatever ids have arrived by the deadline, so a short list shows up as a mismatch in
    // the caller's comparison.
    std::vector<std::string> waitForEnded(size_t count)
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kDeadline, [&] { return ended_.size() >= count; });
        return ended_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::string> ended_;
};

// Declared ahead so that JournalTask::execute can reach the shared checker defined after it.
class TestChecker;
TestChecker& testChecker();

// A task that journals its life, may wait at a gate, and reports through the checker.
class JournalTask : public CheckerTaskBase {
public:
    JournalTask(std::string name, Journal& journal, Gate* gate = nullptr)
        : name_(std::move(name)), journal_(journal), gate_(gate)
    {
    }
    // The destroy entry shows when the worker deletes the task, whether it ran or was dropped.
    ~JournalTask() override { journal_.add("destroy:" + name_); }
    void execute() override;

private:
    std::string name_;
    Journal& journal_;
    // Null means execute() runs straight through without waiting.
    Gate* gate_;
};

class TestChecker : public CheckerBase {
public:
    TestChecker() : CheckerBase("test") {}
    void start() override
    {
        CheckerBase::start();
        // Each start names its task run1, run2 and so on from runs; nothing shown ever resets runs
        // on the static checker, so tests read it back to know the name.
        postNewTask(new JournalTask("run" + std::to_string(++runs), *journal, gate));
    }
    Journal* journal = nullptr;
    Gate* gate = nullptr;
    int runs = 0;
};

// One checker for the whole process, created on first use.
TestChecker& testChecker()
{
    static TestChecker checker;
    return checker;
}

void JournalTask::execute()
{
    // The tests expect this progress event as code 4 and the passed event below as code 0.
    testChecker().notifyListener(CHECK_EVENT_PROGRESS, name_ + " before gate");
    journal_.add("exec:" + name_);
    // The gate wait sits between the two events, so a stop issued while the task is held decides
    // whether the second event is heard.
    if (gate_ != nullptr)
        gate_->waitOpen();
    testChecker().notifyListener(CHECK_EVENT_PASSED, name_ + " after gate");
    journal_.add("end:" + name_);
}

class WorkerTest : public ::testing::Test {
protected:
    // Each test begins with a running worker; start() must return 0 before any task is posted.
    void SetUp() override { ASSERT_EQ(worker()->start(), 0); }
    void TearDown() override
    {
        // The worker is shut down before the checker is stopped and unhooked, so no task is still
        // running when the listener pointer is cleared.
        worker()->shutdown();
        testChecker().stop();
        testChecker().listener = nullptr;
    }
    static CheckerTaskThread* worker() { return CheckerTaskThread::instance(); }

    // Posts a task and returns its id.
    std::string post(const std::string& name, Gate* gate = nullptr)
    {
        // The worker takes over the raw task and destroys it itself, so the id is read before
        // posting, when the task is certainly still alive.
        auto* task = new JournalTask(name, journal, gate);
        std::string id = task->getId();
        EXPECT_EQ(worker()->postTask(task), 0);
        return id;
    }

    // Starts the test checker with a task that waits at `gate`, reporting to `listener`.
    TestChecker& startHeldChecker(Gate& gate, RecordingListener& listener)
    {
        // The shared checker is rewired so its tasks journal into this fixture's journal and stop
        // at this test's gate.
        TestChecker& checker = testChecker();
        checker.journal = &journal;
        checker.gate = &gate;
        checker.listener = &listener;
        checker.start();
        return checker;
    }

    Journal journal;
};

TEST_F(WorkerTest, CancelledQueuedTaskIsDestroyedUnexecuted)
{
    Gate gate;
    // first holds the worker so second and third stay queued; cancelling second before the gate
    // opens must destroy it without an exec entry.
    const std::string first = post("first", &gate);
    ASSERT_TRUE(journal.waitFor("exec:first"));
    const std::string second = post("second");
    const std::string third = post("third");
    worker()->cancelTask(second);
    gate.open();
    // Once third is destroyed every task is finished, since the queue runs in posting order.
    ASSERT_TRUE(journal.waitFor("destroy:third"));

    const std::vector<std::string> expected{"exec:first", "end:first", "destroy:first",
                                            "destroy:second", "exec:third", "end:third",
                                            "destroy:third"};
    EXPECT_EQ(journal.entries(), expected);
    // After destruction no id stays registered, the cancelled one included.
    for (const auto& id : {first, second, third})
        EXPECT_EQ(worker()->findTask(id), nullptr) << id;
}

TEST_F(WorkerTest, PauseSilencesTheExecutingTaskWhichStillEnds)
{
    Gate gate;
    RecordingListener listener;
    TestChecker& checker = startHeldChecker(gate, listener);
    // runs already counts this start, so the name matches the task just posted.
    const std::string name = "run" + std::to_string(checker.runs);
    ASSERT_TRUE(journal.waitFor("exec:" + name));

    // Stopping while the task waits at the gate lets it run on; only its later passed event must
    // go unheard.
    checker.stop();
    gate.open();
    ASSERT_TRUE(journal.waitFor("destroy:" + name));
    EXPECT_EQ(listener.events(), std::vector<std::string>{"4:" + name + " before gate"});
    EXPECT_EQ(worker()->findTask(checker.getTaskId()), nullptr);
}

TEST_F(WorkerTest, RestartedTaskRunsOnlyAfterThePausedOneReturns)
{
    Gate gate;
    RecordingListener listener;
    TestChecker& checker = startHeldChecker(gate, listener);
    const std::string old = "run" + std::to_string(checker.runs);
    ASSERT_TRUE(journal.waitFor("exec:" + old));

    checker.restart();  // cancels the executing task (it runs on) and queues a new one
    // restart() has bumped runs, so this names the queued replacement.
    const std::string fresh = "run" + std::to_string(checker.runs);
    gate.open();
    ASSERT_TRUE(journal.waitFor("destroy:" + fresh));

    // The fresh task executes only after the old one is destroyed, so the worker runs one task at
    // a time.
    const std::vector<std::string> expected{"exec:" + old,   "end:" + old,   "destroy:" + old,
                                            "exec:" + fresh, "end:" + fresh, "destroy:" + fresh};
    EXPECT_EQ(journal.entries(), expected);
    // Once running again, the old task's late event passes too.
    const std::vector<std::string> events{"4:" + old + " before gate", "0:" + old + " after gate",
                                          "4:" + fresh + " before gate", "0:" + fresh + " after gate"};
    EXPECT_EQ(listener.events(), events);
}

// A task that waits on a pipe that never becomes readable and records how the wait ended.
class PipeWaitTask : public CheckerTaskBase {
public:
    PipeWaitTask(int fd, std::chrono::milliseconds limit, std::promise<int>& result)
        : fd_(fd), limit_(limit), result_(result)
    {
    }
    void execute() override
    {
        // Tells the test that the task is inside execute() before its wait begins.
        started.set_value();
        // The wait's result code goes to the test, which expects ECANCELED when the task is
        // cancelled and ETIMEDOUT at its own limit.
        result_.set_value(pollUntil(fd_, POLLIN, std::chrono::steady_clock::now() + limit_));
    }

    std::promise<void> started;

private:
    int fd_;
    std::chrono::milliseconds limit_;
    // Refers to a promise owned by the test, which must outlive the task.
    std::promise<int>& result_;
};

TEST_F(WorkerTest, CancellingTheExecutingTaskEndsItsWaitAtOnceAndOnlyItsWait)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::promise<int> cancelled;
    std::promise<int> next;
    // Ownership passes to the worker on postTask; the test keeps only the id and the futures.
    auto* waiting = new PipeWaitTask(pipeEnds[0], 30s, cancelled);
    const std::string id = waiting->getId();
    // The started future is taken before posting, since after postTask the worker may destroy the
    // task at any time.
    auto started = waiting->started.get_future();
    ASSERT_EQ(worker()->postTask(waiting), 0);
    // Both tasks poll the read end of a pipe nobody writes to, so only a cancel or the time-out
    // can end their waits.
    ASSERT_EQ(worker()->postTask(new PipeWaitTask(pipeEnds[0], 50ms, next)), 0);

    ASSERT_EQ(started.wait_for(kDeadline), std::future_status::ready);
    std::this_thread::sleep_for(50ms);  // well into its wait
    // The time is taken just before cancelTask, so the measured delay covers only the wait's
    // reaction.
    const auto raisedAt = std::chrono::steady_clock::now();
    worker()->cancelTask(id);
    auto cancelledResult = cancelled.get_future();
    ASSERT_EQ(cancelledResult.wait_for(kDeadline), std::future_status::ready);
    // Two seconds is far below the thirty-second limit, so only the cancel could have ended the
    // wait this soon.
    EXPECT_LT(std::chrono::steady_clock::now() - raisedAt, 2s);
    EXPECT_EQ(cancelledResult.get(), ECANCELED);
    // The next task runs under its own signal: its wait ends at its own time-out.
    auto nextResult = next.get_future();
    ASSERT_EQ(nextResult.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(nextResult.get(), ETIMEDOUT);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(WorkerTest, TheListenerHearsTheEndOfEveryTaskRunOrDropped)
{
    Gate gate;
    RecordingListener listener;
    TestChecker& checker = startHeldChecker(gate, listener);
    // The checker's task id is read before and after restart() to capture the executing task and
    // its queued replacement.
    const std::string executing = checker.getTaskId();
    ASSERT_TRUE(journal.waitFor("exec:run" + std::to_string(checker.runs)));
    checker.restart();
    const std::string dropped = checker.getTaskId();
    checker.stop();  // the queued task is dropped unrun; the executing one runs on, silenced
    gate.open();

    // The test expects the executing task's end first, although the queued one was dropped before
    // the gate opened.
    EXPECT_EQ(listener.waitForEnded(2), (std::vector<std::string>{executing, dropped}));
    EXPECT_EQ(listener.events().size(), 1u);  // the stop silenced events, not the ends
}

TEST_F(WorkerTest, ShutdownWaitsForTheExecutingTaskAndDropsTheQueue)
{
    Gate gate;
    post("executing", &gate);
    ASSERT_TRUE(journal.waitFor("exec:executing"));
    const std::string queued1 = post("queued1");
    const std::string queued2 = post("queued2");

    // Shutdown runs on another thread because it blocks until the gated task returns.
    auto shutdownDone = std::async(std::launch::async, [] { worker()->shutdown(); });
    // Still pending after 100 ms shows that shutdown is waiting on the held task rather than
    // leaving it.
    EXPECT_EQ(shutdownDone.wait_for(100ms), std::future_status::timeout);
    gate.open();
    ASSERT_EQ(shutdownDone.wait_for(kDeadline), std::future_status::ready);

    // The queued tasks are destroyed without exec entries, after the executing one ends.
    const std::vector<std::string> expected{"exec:executing", "end:executing", "destroy:executing",
                                            "destroy:queued1", "destroy:queued2"};
    EXPECT_EQ(journal.entries(), expected);
    EXPECT_EQ(worker()->findTask(queued1), nullptr);
    EXPECT_EQ(worker()->findTask(queued2), nullptr);

    worker()->shutdown();  // a second shutdown returns at once
}

TEST_F(WorkerTest, StartTwiceCreatesOneThreadAndStartsAgainAfterShutdown)
{
    EXPECT_EQ(worker()->start(), 0);
    // thr_count() must stay at one: a second start adds no thread.
    EXPECT_EQ(worker()->thr_count(), 1u);
    worker()->shutdown();
    EXPECT_EQ(worker()->thr_count(), 0u);

    ASSERT_EQ(worker()->start(), 0);
    // The journal is fresh for this test, so its first entry must come from the task posted after
    // the restart.
    post("after restart");
    EXPECT_TRUE(journal.waitFor("destroy:after restart"));
    EXPECT_EQ(journal.entries().front(), "exec:after restart");
}

TEST_F(WorkerTest, RegistryAndRefusals)
{
    EXPECT_EQ(worker()->postTask(nullptr), -1);
    worker()->cancelTask("");                 // only logs
    worker()->cancelTask("no-such-task-id");  // only logs

    {
        Gate gate;
        const std::string id = post("blocker", &gate);
        ASSERT_TRUE(journal.waitFor("exec:blocker"));
        CheckerTaskBase* registered = worker()->findTask(id);
        ASSERT_NE(registered, nullptr);
        // addTask refuses a task whose id is already registered; registered stays owned by the
        // worker.
        EXPECT_EQ(worker()->addTask(registered), -1);  // id already registered
        gate.open();
        ASSERT_TRUE(journal.waitFor("destroy:blocker"));
        EXPECT_EQ(worker()->findTask(id), nullptr);
    }

    // A stop() before any start() cancels an empty id and finds nothing.
    TestChecker idle;
    idle.stop();
    EXPECT_TRUE(idle.isStopped());
}

// Start-up logs on the main thread before the worker exists, and the worker, an ACE thread,
// copies part of that thread's log settings when it is spawned. Its lines, and every event
// passed on (one line per row), reach the file all the same.
TEST(WorkerLog, LinesAndEventsOfTheWorkerThreadReachTheLogFile)
{
    TempDir dir;
    // Logging goes to a fresh directory so the file holds only this test's lines, and the info
    // line is written before the worker thread exists.
    IM_LogManager::instance()->setDirectory(dir.path());
    PG_LOG_TEXT(LM_INFO, "Application, [configuration read]");
    ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);

    Journal journal;
    RecordingListener listener;
    TestChecker& checker = testChecker();
    checker.journal = &journal;
    // A null gate lets the task finish at once, and waiting for its end notice keeps its two
    // events ahead of the lines that follow.
    checker.gate = nullptr;
    checker.listener = &listener;
    checker.start();
    ASSERT_EQ(listener.waitForEnded(1).size(), 1u);
    // The trailing CRLF adds no third row to the log.
    checker.notifyListener(CHECK_EVENT_FAILED, "row one\r\nrow two\r\n");
    checker.stop();
    checker.notifyListener(CHECK_EVENT_PROGRESS, "after the stop: neither heard nor logged");
    checker.listener = nullptr;
    CheckerTaskThread::instance()->shutdown();

    std::vector<std::string> lines;
    std::istringstream in(readFile(dir.path() + "/postgauge.log"));
    // Everything before " LM_" is cut off, so only the level and the text are compared.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(line.find(" LM_") + 1));
    const std::vector<std::string> expected{
        "LM_INFO Application, [configuration read]",
        "LM_INFO Event, [test, progress] run1 before gate",
        "LM_INFO Event, [test, passed] run1 after gate",
        "LM_INFO Event, [test, failed] row one",
        "LM_INFO Event, [test, failed, continued] row two",
    };
    EXPECT_EQ(lines, expected);
}

TEST(TaskIds, UuidVersionOneWithIncreasingCounter)
{
    const std::string a = CheckerTaskThread::instance()->newTaskId();
    const std::string b = CheckerTaskThread::instance()->newTaskId();
    // Matches a version-1 UUID (a 1 leading the third group, a variant digit 8 to b leading the
    // fourth) followed by a dash and a decimal counter.
    const std::regex form(R"(^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-(\d+)$)");
    std::smatch ma, mb;
    ASSERT_TRUE(std::regex_match(a, ma, form)) << a;
    ASSERT_TRUE(std::regex_match(b, mb, form)) << b;
    // Two ids taken back to back differ by exactly one in the counter.
    EXPECT_EQ(std::stol(mb[1]), std::stol(ma[1]) + 1);
    EXPECT_NE(a, b);
}

}  // namespace
