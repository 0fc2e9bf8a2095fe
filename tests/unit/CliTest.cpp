/*
 * Tests the command-line front end. StageRun drives stages backed by ScriptedChecker, whose tasks
 * run on the shared CheckerTaskThread worker, and the tests check which events reach the callback,
 * the run's verdict and the per-stage timings. EventPrinter tests compare exact JSON-line and text
 * output. parseCommandLine is checked against a table of argument lists, the help text is compared
 * with the manual page, and jsonQuoted is checked for escaping and byte repair. Tests that post
 * checker tasks start the worker first and shut it down before those checkers are destroyed,
 * because each task holds a reference to its checker.
 */
#include "app/cli/CommandLine.h"
#include "app/cli/EventPrinter.h"
#include "app/cli/StageRun.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerTaskBase.h"
#include "framework/CheckerTaskThread.h"
#include "platform/util/JsonText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <regex>
#include <set>
#include <sstream>

namespace {

using Script = std::vector<std::pair<int, std::string>>;

// A checker whose task sends a fixed list of events, optionally waiting for a release
// before the last one. Without a task, start() itself sends the events, as the DNS
// checker does for an address without a domain.
class ScriptedChecker : public CheckerBase {
public:
    // With postsTask false, start() sends the whole script on the calling thread instead of
    // posting a task to the worker.
    explicit ScriptedChecker(Script script, bool postsTask = true)
        : CheckerBase("scripted"), script_(std::move(script)), postsTask_(postsTask)
    {
    }

    // Calls the base start() before anything else, then counts the call in starts so a test can
    // tell which stages StageRun actually reached.
    void start() override
    {
        CheckerBase::start();
        ++starts;
        // Without a task, every event, the verdict included, is sent before start() returns, so
        // StageRun must handle a stage that ends during its own start().
        if (!postsTask_) {
            for (const auto& [code, text] : script_)
                notifyListener(code, text);
            return;
        }
        // The task keeps a reference to this checker, so the worker must finish with it before the
        // checker goes away; the tests shut the worker down for that reason.
        postNewTask(new Task(*this));
    }

    // Atomic because start() may run on another thread than the test that reads starts, and the
    // worker thread reads holdLastEvent.
    std::atomic<int> starts{0};
    std::atomic<bool> holdLastEvent{false};
    // Fulfilled by the test. The held task waits on it for at most 10 seconds, so a test that
    // never releases does not block the worker for good.
    std::promise<void> release;

private:
    // Runs on the worker thread and sends the owner's script through the owner's notifyListener,
    // in order.
    class Task : public CheckerTaskBase {
    public:
        explicit Task(ScriptedChecker& owner) : owner_(owner) {}
        void execute() override
        {
            for (size_t i = 0; i < owner_.script_.size(); ++i) {
                // Only the final event is held. For a two-event script the first event goes out at
                // once, then the worker waits on release before sending the second.
                if (i + 1 == owner_.script_.size() && owner_.holdLastEvent)
                    owner_.release.get_future().wait_for(std::chrono::seconds(10));
                owner_.notifyListener(owner_.script_[i].first, owner_.script_[i].second);
            }
        }

    private:
        // Borrowed, not owned: the checker must outlive this task.
        ScriptedChecker& owner_;
    };

    // Pairs of event code and text, sent in this order.
    Script script_;
    bool postsTask_;
};

// Every test gets a running worker, and start() must return 0; TearDown shuts it down again.
class StageRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CheckerTaskThread::instance()->start(), 0); }
    void TearDown() override { CheckerTaskThread::instance()->shutdown(); }
};

TEST_F(StageRunTest, EveryEventOfAStageIsPassedOnAndItsFirstVerdictDecides)
{
    // In the seen codes below, PROGRESS shows as 4, PASSED as 0, FAILED as 1 and LOGIN_FAILED as
    // 2.
    const Script pass{{CHECK_EVENT_PROGRESS, "working"}, {CHECK_EVENT_PASSED, "ok"}};
    const Script fail{{CHECK_EVENT_PROGRESS, "working"}, {CHECK_EVENT_FAILED, "broken\r\nadvice"}};
    const Script failThenAdvise{{CHECK_EVENT_FAILED, "wrong record"}, {CHECK_EVENT_FAILED, "the right records"}};
    const Script passThenNote{{CHECK_EVENT_PASSED, "ok"}, {CHECK_EVENT_PROGRESS, "a late note"}};
    const Script refuse{{CHECK_EVENT_LOGIN_FAILED, "wrong password"}};
    const Script silent{{CHECK_EVENT_PROGRESS, "working"}};
    // One table row per run. scripts[i] belongs to stage names[i], and dnsPostsTask false makes
    // the dns checker send its script from start().
    const struct {
        const char* what;
        std::vector<Script> scripts;
        RunResult result;
        std::vector<std::string> seen;  // "stage code" of every event passed on, in order
        bool dnsPostsTask = true;
    } cases[] = {
        {"all pass", {pass, pass, pass, pass}, RunResult::Passed,
         {"network 4", "network 0", "dns 4", "dns 0", "servers 4", "servers 0", "mail 4", "mail 0"}},
        {"a failure ends the run", {pass, fail, pass, pass}, RunResult::Failed,
         {"network 4", "network 0", "dns 4", "dns 1"}},
        {"a failure and its advice", {pass, failThenAdvise, pass, pass}, RunResult::Failed,
         {"network 4", "network 0", "dns 1", "dns 1"}},
        {"events after a pass belong to their stage", {passThenNote, pass, pass, pass}, RunResult::Passed,
         {"network 0", "network 4", "dns 4", "dns 0", "servers 4", "servers 0", "mail 4", "mail 0"}},
        {"a refused login", {pass, pass, pass, refuse}, RunResult::LoginFailed,
         {"network 4", "network 0", "dns 4", "dns 0", "servers 4", "servers 0", "mail 2"}},
        {"a task ending without a verdict fails the run", {pass, silent, pass, pass}, RunResult::Failed,
         {"network 4", "network 0", "dns 4"}},
        {"a start that posts no task ends its stage", {pass, {{CHECK_EVENT_FAILED, "no domain"}}, pass, pass},
         RunResult::Failed, {"network 4", "network 0", "dns 1"}, false},
    };
    // Each case has four scripts, one per name here.
    const char* names[] = {"network", "dns", "servers", "mail"};
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScriptedChecker>> checkers;
        std::vector<CliStage> stages;
        for (size_t i = 0; i < c.scripts.size(); ++i) {
            // Only index 1, the dns stage, can be switched to sending its events from start().
            checkers.push_back(std::make_unique<ScriptedChecker>(c.scripts[i], i != 1 || c.dnsPostsTask));
            stages.push_back({names[i], checkers.back().get(), nullptr});
        }
        std::vector<CliEvent> seen;
        // The callback only collects; the assertions below inspect the events after run() returns.
        StageRun run(stages, [&seen](const CliEvent& e) { seen.push_back(e); });
        const RunSummary summary = run.run();

        EXPECT_EQ(summary.result, c.result) << c.what;
        std::vector<std::string> seenCodes;
        for (const CliEvent& e : seen)
            seenCodes.push_back(e.stage + " " + std::to_string(e.code));
        EXPECT_EQ(seenCodes, c.seen) << c.what;
        // Timestamps must never go backwards across the events passed on, even across stages.
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i - 1].ms, seen[i].ms);
        size_t ran = 0;
        for (size_t i = 0; i < checkers.size(); ++i) {
            // The first stage always starts; any later stage counts as reached only if some seen
            // event begins with its name. In the silent-dns case the seen events name network and
            // dns, so servers and mail must have zero starts and ran ends at 2.
            const bool reached = i == 0 || seenCodes.end() != std::find_if(seenCodes.begin(), seenCodes.end(),
                                                                          [&](const std::string& code) {
                                                                              return code.rfind(names[i], 0) == 0;
                                                                          });
            EXPECT_EQ(checkers[i]->starts, reached ? 1 : 0) << c.what << ": " << names[i];
            ran += reached;
        }
        // stageMs has one entry per stage that was started, so a failure in dns leaves two
        // entries.
        EXPECT_EQ(summary.stageMs.size(), ran) << c.what;
        // The checkers die with this iteration: let the worker finish with their tasks.
        CheckerTaskThread::instance()->shutdown();
        // Restarted so the next iteration's checkers find a running worker; TearDown ends the
        // final one.
        ASSERT_EQ(CheckerTaskThread::instance()->start(), 0);
    }
}

// Interrupting a run whose task is held must stop the checker and end the run as Incomplete.
TEST_F(StageRunTest, InterruptStopsTheRunningStage)
{
    ScriptedChecker blocked({{CHECK_EVENT_PROGRESS, "started"}, {CHECK_EVENT_PASSED, "late"}});
    blocked.holdLastEvent = true;
    std::vector<CliEvent> seen;
    std::promise<void> firstEvent;
    // The test expects exactly one event to reach this callback, so set_value runs only once.
    StageRun run({{"network", &blocked, nullptr}}, [&](const CliEvent& e) {
        seen.push_back(e);
        firstEvent.set_value();
    });
    // run() blocks until the stage ends, so it runs on its own thread while this thread interrupts
    // it.
    auto result = std::async(std::launch::async, [&run] { return run.run(); });
    // Waiting for "started" makes interrupt() land while the task is held before its last event.
    firstEvent.get_future().wait();
    run.interrupt();
    const RunSummary summary = result.get();
    // The held "late" event is only sent after run() has returned; seen must still hold one event.
    blocked.release.set_value();
    CheckerTaskThread::instance()->shutdown();  // the held task ends before `blocked` goes

    EXPECT_EQ(summary.result, RunResult::Incomplete);
    EXPECT_TRUE(blocked.isStopped());
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_EQ(summary.stageMs.size(), 1u);
    // exitCode maps Incomplete to 130.
    EXPECT_EQ(exitCode(summary.result), 130);
}

// One JSON object per line. An event has keys in the order stage, code, text, ms, with CR, LF and
// quotes escaped and non-ASCII text kept as is. The summary gives the result name and the stage
// times in the order they were given; its empty third field prints nothing.
TEST(EventPrinter, JsonLinesAreTheContract)
{
    std::ostringstream out;
    EventPrinter printer(out, true);
    printer.event({"dns", 1, "第一行\r\n\"quoted\"", 1234});
    printer.summary({RunResult::Failed, {{"network", 12}, {"dns", 1222}}, {}});
    EXPECT_EQ(out.str(),
              "{\"stage\": \"dns\", \"code\": 1, \"text\": \"第一行\\r\\n\\\"quoted\\\"\", \"ms\": 1234}\n"
              "{\"result\": \"failed\", \"stages\": {\"network\": 12, \"dns\": 1222}}\n");
}

// In text mode the stage name and a padded code name prefix every line of the text, split at CRLF;
// the trailing empty line after the final CRLF is not printed.
TEST(EventPrinter, TextModePrintsOneLinePerTextLine)
{
    std::ostringstream out;
    EventPrinter printer(out, false);
    printer.event({"network", 1, "line one\r\nline two\r\n", 5});
    EXPECT_EQ(out.str(), "network FAILED       line one\nnetwork FAILED       line two\n");
}

// In text mode the hints follow a fixed line after a blank line, with CRLF turned into LF; JSON
// mode writes nothing.
TEST(EventPrinter, SetupHintsFollowAPassInTextOnly)
{
    const std::string hints = "\r\n配置客户参数提示\r\nPOP服务器地址：pop.b.test";
    std::ostringstream text;
    EventPrinter(text, false).setupHints(hints);
    EXPECT_EQ(text.str(), "\n您的邮箱已检测完成，没有发现任何异常！\n配置客户参数提示\nPOP服务器地址：pop.b.test\n");
    std::ostringstream json;
    EventPrinter(json, true).setupHints(hints);
    EXPECT_EQ(json.str(), "");
}

// The log file line goes to the errors stream, never to out. It is written only in text mode, for
// a result other than Passed, with a non-empty path.
TEST(EventPrinter, LogFileNamedAfterARunThatDidNotPassInTextOnly)
{
    const std::string path = "/home/u/.local/state/postgauge/postgauge.log";
    const struct {
        bool json;
        RunResult result;
        std::string path;
        std::string expected;
    } cases[] = {
        {false, RunResult::Failed, path, "日志文件：" + path + "\n"},
        {false, RunResult::LoginFailed, path, "日志文件：" + path + "\n"},
        {false, RunResult::Incomplete, path, "日志文件：" + path + "\n"},
        {false, RunResult::Passed, path, ""},
        {true, RunResult::Failed, path, ""},
        {false, RunResult::Failed, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, errors;
        EventPrinter(out, c.json).logFile(errors, c.result, c.path);
        // resultName labels the failing case in the message.
        EXPECT_EQ(errors.str(), c.expected) << resultName(c.result) << (c.json ? " json" : " text");
        EXPECT_EQ(out.str(), "");
    }
}

// The option-looking "--json" after "--config" is not taken as its value, and "--config=" counts
// as missing. "--help" wins over an unknown option before it.
TEST(CommandLine, ParsingTable)
{
    using Action = CommandLine::Action;
    // configPath, address and json are checked only for rows expecting Run.
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string config, address, error;
        bool json = false;
    } cases[] = {
        {{"a@b.test"}, Action::Run, "", "a@b.test", ""},
        {{"--json", "--config", "x.conf", "a@b.test"}, Action::Run, "x.conf", "a@b.test", "", true},
        {{"--config=x.conf", "a@b.test"}, Action::Run, "x.conf", "a@b.test", ""},
        {{"--config"}, Action::BadUsage, "", "", "--config needs a value: the path of a pg.conf"},
        {{"a@b.test", "--config"}, Action::BadUsage, "", "", "--config needs a value: the path of a pg.conf"},
        {{"--config", "--json", "a@b.test"}, Action::BadUsage, "", "", "--config needs a value: the path of a pg.conf"},
        {{"--config=", "a@b.test"}, Action::BadUsage, "", "", "--config needs a value: the path of a pg.conf"},
        {{"--config=a", "--config=b", "a@b.test"}, Action::BadUsage, "", "", "--config given twice"},
        {{"--verbose", "a@b.test"}, Action::BadUsage, "", "", "unknown option: --verbose"},
        {{"a@b.test", "c@d.test"}, Action::BadUsage, "", "", "unexpected argument: c@d.test (one mailbox address only)"},
        {{}, Action::BadUsage, "", "", "no mailbox address given"},
        {{"--json"}, Action::BadUsage, "", "", "no mailbox address given"},
        {{"--bogus", "--help"}, Action::Help, "", "", ""},
        {{"-h"}, Action::Help, "", "", ""},
        {{"a@b.test", "--version"}, Action::Version, "", "", ""},
        // "--" ends the options: what follows is the address, whatever it looks like.
        {{"--", "-odd@example.com"}, Action::Run, "", "-odd@example.com", ""},
        {{"--json", "--", "--help"}, Action::Run, "", "--help", "", true},
        {{"--config", "x.conf", "--", "a@b.test"}, Action::Run, "x.conf", "a@b.test", ""},
        {{"--", "--json", "a@b.test"}, Action::BadUsage, "", "", "unexpected argument: a@b.test (one mailbox address only)"},
        {{"--"}, Action::BadUsage, "", "", "no mailbox address given"},
        {{"a@b.test", "--", "--version"}, Action::BadUsage, "", "", "unexpected argument: --version (one mailbox address only)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.error, c.error) << what;
        // After a failed parse only the action and the error text are specified.
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(line.configPath, c.config) << what;
        EXPECT_EQ(line.address, c.address) << what;
        EXPECT_EQ(line.json, c.json) << what;
    }
}

// Group 1 of every match of `pattern` in `text`.
std::set<std::string> matches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    // A set collapses duplicates and ignores order, so help and manual compare as sets.
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), expression); m != std::sregex_iterator(); ++m)
        found.insert((*m)[1].str());
    return found;
}

// The options and exit statuses of --help and of the manual page are the same.
TEST(CommandLine, HelpAndManualPageAgree)
{
    // The manual page is read from the source tree named by the POSTGAUGE_SOURCE_DIR environment
    // variable.
    const std::string manual = readFile(std::string(std::getenv("POSTGAUGE_SOURCE_DIR")) + "/packaging/postgauge-cli.1");
    // Returns the text from the ".SH name" heading up to the next ".SH", or empty if there is no
    // such heading. For the last section find gives npos, and substr clamps the length to the end
    // of the page.
    auto section = [&manual](const std::string& name) {
        const auto start = manual.find(".SH " + name + "\n");
        return start == std::string::npos ? std::string() : manual.substr(start, manual.find("\n.SH ", start + 1) - start);
    };
    // Help lines "  -h, --help   ...", "  64   ..."; manual lines ".BR \-h ", " \-\-help", ".B 64".
    std::set<std::string> helpOptions;
    // The first pattern takes a help line's option column, e.g. "-h, --help"; the second splits it
    // into "-h" and "--help". "--" alone also matches.
    for (const std::string& names : matches(helpText(), R"(\n  (-[-a-z]*(?:, -[-a-z]+)?))")) {
        for (const std::string& option : matches(names, R"((-[-a-z]*))"))
            helpOptions.insert(option);
    }
    std::set<std::string> manualOptions;
    // Lines starting with .B, .BI or .BR. The leading space lets the first option match a space or
    // quote before it, and each "\-" becomes "-", so "\-\-config" becomes "--config".
    for (const std::string& line : matches(section("OPTIONS"), R"(\n\.B[IR]? (.*))")) {
        for (const std::string& option : matches(" " + line, R"([ "]((?:\\-)+[a-z]*))"))
            manualOptions.insert(std::regex_replace(option, std::regex(R"(\\-)"), "-"));
    }
    EXPECT_EQ(helpOptions, (std::set<std::string>{"--config", "--json", "--discover", "-h", "--help", "--version", "--"}));
    EXPECT_EQ(manualOptions, helpOptions) << section("OPTIONS");
    // Exit statuses indented by two spaces in help must equal the ".B n" lines in EXIT STATUS.
    EXPECT_EQ(matches(helpText(), R"(\n  (\d+) )"), matches(section("EXIT STATUS"), R"(\n\.B (\d+))"));
    for (const char* record : {"DKIM", "DMARC"}) {
        EXPECT_NE(helpText().find(record), std::string::npos) << record;
        EXPECT_NE(manual.find(record), std::string::npos) << record;
    }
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
