// Ctrl-C and TERM stop postgauge-cli at once whatever the running stage waits for, and the
// printed stage times are the time the run really took.
#include "tests/fixtures/CountingListener.h"
#include "tests/fixtures/DnsLab.h"
#include "tests/fixtures/LocalProvider.h"
#include "tests/support/ConfigText.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ProcessOutput.h"
#include "tests/support/TcpListen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 60s;

// postgauge-cli --json running on its own, its output read line by line.
class CliProcess {
public:
    CliProcess(const std::string& configPath, const std::string& user, const std::string& password)
    {
        int output[2];
        int input[2];
        if (::pipe(output) != 0 || ::pipe(input) != 0)
            return;
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            for (int fd : {input[0], input[1], output[0], output[1]})
                ::close(fd);
            ::execl(PG_CLI_PATH, PG_CLI_PATH, "--json", "--config", configPath.c_str(), user.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        const std::string line = password + "\n";
        [[maybe_unused]] const ssize_t written = ::write(input[1], line.data(), line.size());
        ::close(input[1]);
        output_ = output[0];
    }
    ~CliProcess()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads until a line holds `text`; false at the deadline or the end of the output.
    bool waitForLine(const std::string& text)
    {
        const auto deadline = Clock::now() + kDeadline;
        for (;;) {
            for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                lines_.push_back(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                if (lines_.back().find(text) != std::string::npos)
                    return true;
            }
            if (!readSome(deadline))
                return false;
        }
    }
    // Waits for the exit; the exit status, -1 when it did not end in time.
    int waitForExit()
    {
        const auto deadline = Clock::now() + kDeadline;
        while (readSome(deadline)) {
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            return -1;
        ended_ = true;
        for (size_t end; (end = buffer_.find('\n')) != std::string::npos; buffer_.erase(0, end + 1))
            lines_.push_back(buffer_.substr(0, end));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    // Appends what arrives; false at the end of the output or the deadline.
    bool readSome(Clock::time_point deadline) { return readAvailable(output_, buffer_, deadline); }

    pid_t pid_ = -1;
    int output_ = -1;
    bool ended_ = false;
    Clock::time_point started_;
    std::string buffer_;
    std::vector<std::string> lines_;
};

long long msField(const std::string& line)
{
    std::smatch found;
    return std::regex_search(line, found, std::regex("\"ms\": ([0-9]+)")) ? std::stoll(found[1]) : -1;
}

// The sum of the stage times of the summary line `{"result": ..., "stages": {...}}`.
long long summedStageMs(const std::string& summary)
{
    long long sum = 0;
    const std::regex stageTime("\": ([0-9]+)");
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), stageTime); it != std::sregex_iterator(); ++it)
        sum += std::stoll((*it)[1]);
    return sum;
}

class CliInterruptTest : public WithLocalProvider<::testing::Test> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(provider_->running());
        silentFd_ = listenTcp(silentHost_, 0, 8, 0, silentPort_);
        ASSERT_GE(silentFd_, 0);
        ASSERT_TRUE(lab_.addSilent(silentResolver_)) << lab_.error();
    }
    void TearDown() override { ::close(silentFd_); }

    // The provider's configuration without the CNAME checks, so that the mail stage uses the
    // configured hosts of this process's provider.
    std::string providerConfig() const
    {
        // Without the client configuration check: the servers moved below would fail the DNS stage.
        return withSetting(withSetting(readFile(provider_->configPath()), "cnamecount", "0"), "clientConfig", "false");
    }

    struct Wait {
        const char* name;
        std::string config;
        std::string marker;  // the event after which the stage waits
    };

    std::vector<Wait> waits()
    {
        const std::string resolvConf = dir_.write("resolv.conf", "nameserver " + silentResolver_ + "\n");
        std::string silentDns = withSetting(providerConfig(), "resolvConf", resolvConf);
        silentDns = withSetting(silentDns, "publicDns", "");
        silentDns = withSetting(silentDns, "queryTimeout", "30000");
        return {
            {"silent connects", "[COMMON]\nconnectTimeout=600\n[NETWORKCHECK]\nserver1=" + dropped_ + "\nserver2=" +
                                    dropped_ + "\nserver3=" + dropped_ + "\n",
             "开始进行HTTP连接"},
            {"silent mail-server ports",
             withSetting(withSetting(withSetting(withSetting(providerConfig(), "pop3Server", dropped_), "pop3Port", "80"),
                                     "smtpServer", dropped_),
                         "smtpPort", "80"),
             "开始检测POP3服务"},
            {"silent DNS resolver", silentDns, "开始检测DNS的MX记录"},
            {"silent IMAP greeting",
             withSetting(withSetting(providerConfig(), "imapServer", silentHost_), "imapPort",
                         std::to_string(silentPort_)),
             "开始检测IMAP服务"},
        };
    }

    TempDir dir_;
    std::string dropped_ = uniqueLoopbackAddress(0);
    SynDropRule drop_{dropped_, 80};
    std::string silentHost_ = uniqueLoopbackAddress();
    int silentPort_ = 0;
    int silentFd_ = -1;
    std::string silentResolver_ = processLoopbackAddress(60);
    DnsLab lab_;
};

TEST_F(CliInterruptTest, InterruptAndTermEndTheRunAtOnceWithTrueStageTimes)
{
    for (const Wait& wait : waits()) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const std::string what = std::string(wait.name) + (signal == SIGINT ? " INT" : " TERM");
            const std::string configPath = dir_.write("pg.conf", wait.config);
            CliProcess cli(configPath, LocalProvider::kUser, LocalProvider::kPassword);
            ASSERT_TRUE(cli.waitForLine(wait.marker)) << what << ": " << ::testing::PrintToString(cli.lines());
            const long long markerMs = msField(cli.lines().back());
            std::this_thread::sleep_for(300ms);  // well into the wait

            const auto signalledAt = Clock::now();
            ::kill(cli.pid(), signal);
            EXPECT_EQ(cli.waitForExit(), 130) << what;
            const auto exitedAt = Clock::now();
            EXPECT_LT(exitedAt - signalledAt, 1s) << what;

            ASSERT_FALSE(cli.lines().empty()) << what;
            const std::string& summary = cli.lines().back();
            EXPECT_EQ(summary.rfind("{\"result\": \"incomplete\"", 0), 0u) << what << ": " << summary;
            // The stages took as long as the run did up to the signal, not less, not more.
            const long long claimed = summedStageMs(summary);
            EXPECT_GE(claimed, markerMs + 250) << what << ": " << summary;
            EXPECT_LE(claimed, std::chrono::duration_cast<std::chrono::milliseconds>(exitedAt - cli.started()).count())
                << what << ": " << summary;
        }
    }
}

}  // namespace
