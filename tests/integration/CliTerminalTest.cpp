// postgauge-cli's password prompt on a real (pseudo-)terminal, run as a shell runs a job: in
// a process group of its own in the terminal's foreground, with its parent in the same
// session, so that Ctrl-Z really stops it. Whatever ends or stops the prompt, the terminal
// is left with echo on; after a resume the prompt is silent again.
#include "tests/support/ProcessOutput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;
constexpr char kPrompt[] = "Password: ";
constexpr char kStopped = 'S';
constexpr char kResume = 'R';

// A session on a fresh pseudo-terminal: a job-control parent (the "shell") and, in the
// foreground, postgauge-cli at its password prompt. The shell reports a stop of the job on
// a pipe and continues it in the foreground when told; its exit status is the job's (128 +
// the signal when a signal ended it).
class PromptOnATerminal {
public:
    explicit PromptOnATerminal(const std::string& config)
    {
        int report[2];
        int control[2];
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0 || ::pipe(report) != 0 || ::pipe(control) != 0)
            return;
        const char* argv[] = {PG_CLI_PATH, "--config", config.c_str(), "a@b.test", nullptr};
        shell_ = ::fork();
        if (shell_ == 0) {
            ::close(report[0]);
            ::close(control[1]);
            runShell(argv, report[1], control[0]);
        }
        ::close(report[1]);
        ::close(control[0]);
        report_ = report[0];
        control_ = control[1];
    }
    ~PromptOnATerminal()
    {
        if (shell_ > 0 && !ended_) {
            ::kill(shell_, SIGKILL);
            ::waitpid(shell_, nullptr, 0);
        }
        for (int fd : {master_, slave_, report_, control_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    PromptOnATerminal(const PromptOnATerminal&) = delete;
    PromptOnATerminal& operator=(const PromptOnATerminal&) = delete;

    // Reads the terminal until `text` appears after what an earlier wait found.
    bool waitForOutput(const std::string& text)
    {
        const auto deadline = Clock::now() + kDeadline;
        for (;;) {
            const auto at = output_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            if (!readAvailable(master_, output_, deadline))
                return false;
        }
    }
    bool echoOn() const
    {
        termios attributes{};
        return ::tcgetattr(slave_, &attributes) == 0 && (attributes.c_lflag & ECHO) != 0;
    }
    void type(const std::string& keys) const
    {
        [[maybe_unused]] const ssize_t written = ::write(master_, keys.data(), keys.size());
    }
    // The shell's report: true once it saw the job stop.
    bool waitForStop()
    {
        std::string reported;
        return readAvailable(report_, reported, Clock::now() + kDeadline) && reported == std::string(1, kStopped);
    }
    // Sends `signal` to the job in the terminal's foreground.
    void signalJob(int signal) const { ::kill(-::tcgetpgrp(master_), signal); }
    void resume() const
    {
        [[maybe_unused]] const ssize_t written = ::write(control_, &kResume, 1);
    }
    // The job's exit status, -1 when it did not end in time.
    int waitForExit()
    {
        const auto deadline = Clock::now() + kDeadline;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(shell_, &status, WNOHANG) == shell_) {
                ended_ = true;
                while (readAvailable(master_, output_, Clock::now() + 100ms)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            readAvailable(master_, output_, Clock::now() + 50ms);
        }
        return -1;
    }
    const std::string& output() const { return output_; }

private:
    // The shell, after fork: only async-signal-safe calls until it ends.
    [[noreturn]] void runShell(const char* const* argv, int report, int control) const
    {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from the background
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(slave_, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(slave_, fd);
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::setpgid(job, job);
        ::tcsetpgrp(slave_, job);
        for (;;) {
            int status = 0;
            if (::waitpid(job, &status, WUNTRACED) != job)
                ::_exit(126);
            if (WIFEXITED(status))
                ::_exit(WEXITSTATUS(status));
            if (WIFSIGNALED(status))
                ::_exit(128 + WTERMSIG(status));
            // Stopped: the terminal goes back to the shell, as in a shell, until told to resume.
            ::tcsetpgrp(slave_, ::getpgrp());
            [[maybe_unused]] ssize_t io = ::write(report, &kStopped, 1);
            char order = 0;
            io = ::read(control, &order, 1);
            ::tcsetpgrp(slave_, job);
            ::kill(-job, SIGCONT);
        }
    }

    int master_ = -1;
    int slave_ = -1;  // kept open, so the terminal's modes can be read after the job ended
    int report_ = -1;
    int control_ = -1;
    pid_t shell_ = -1;
    bool ended_ = false;
    std::string output_;
    size_t seen_ = 0;
};

class CliTerminalTest : public ::testing::Test {
protected:
    // A run that ends at once after the password: the network stage has no server to try.
    std::string config() const { return dir_.write("pg.conf", "[NETWORKCHECK]\nserverCount=0\n"); }

    TempDir dir_;
};

TEST_F(CliTerminalTest, EndingThePromptLeavesEchoOn)
{
    const struct {
        const char* what;
        std::string keys;  // typed at the prompt; empty: `signal` is sent instead
        int signal;
    } cases[] = {
        {"Ctrl-C", "\x03", SIGINT},
        {"TERM", "", SIGTERM},
        {"HUP", "", SIGHUP},
    };
    for (const auto& c : cases) {
        PromptOnATerminal terminal(config());
        ASSERT_TRUE(terminal.waitForOutput(kPrompt)) << c.what << ": " << terminal.output();
        EXPECT_FALSE(terminal.echoOn()) << c.what;
        terminal.type("qz7");
        if (c.keys.empty())
            terminal.signalJob(c.signal);
        else
            terminal.type(c.keys);
        EXPECT_EQ(terminal.waitForExit(), 128 + c.signal) << c.what << ": " << terminal.output();
        EXPECT_TRUE(terminal.echoOn()) << c.what;
        EXPECT_EQ(terminal.output().find("qz7"), std::string::npos) << c.what << ": " << terminal.output();
    }
}

TEST_F(CliTerminalTest, CtrlZRestoresEchoWhileStoppedAndSilencesThePromptAgainOnResume)
{
    PromptOnATerminal terminal(config());
    ASSERT_TRUE(terminal.waitForOutput(kPrompt)) << terminal.output();
    terminal.type("qz7");
    terminal.type("\x1a");
    ASSERT_TRUE(terminal.waitForStop()) << terminal.output();
    EXPECT_TRUE(terminal.echoOn());

    terminal.resume();
    ASSERT_TRUE(terminal.waitForOutput(kPrompt)) << terminal.output();  // asked again
    EXPECT_FALSE(terminal.echoOn());
    terminal.type("x9k\n");
    EXPECT_EQ(terminal.waitForExit(), 1) << terminal.output();  // the run went on: no server to try
    EXPECT_TRUE(terminal.echoOn());
    EXPECT_EQ(terminal.output().find("qz7"), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.output().find("x9k"), std::string::npos) << terminal.output();
    EXPECT_NE(terminal.output().find("没有配置目标服务器"), std::string::npos) << terminal.output();
}

}  // namespace
