// The desktop program closed while a stage waits: the running task is stopped as a pause
// stops it, and the process ends at once instead of when the stage's time-outs run out.
// Runs the installed-like program (postgauge) on run-in-xvfb's desktop and uses it with real
// input (xdotool), as a person does.
#include "tests/fixtures/DnsLab.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/TcpListen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The output of a shell command (its first line), "" when it failed.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
            text += buffer.data();
        if (::pclose(pipe) != 0)
            return std::string();
    }
    return text.substr(0, text.find('\n'));
}

bool logHolds(const std::string& path, const std::string& text)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str().find(text) != std::string::npos;
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The program with its own configuration folder and log folder.
class DesktopProgram {
public:
    DesktopProgram(const std::string& configHome, const std::string& logDir)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            ::setenv("POSTGAUGE_LOG_DIR", logDir.c_str(), 1);
            ::execl(PG_DESKTOP_PATH, PG_DESKTOP_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~DesktopProgram()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits up to `limit` for the process to end; true when it did.
    bool waitEnd(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return ended_ = true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST(CloseMidStageTest, ClosingTheWindowWhileTheDnsStageWaitsEndsTheProcessWithinASecond)
{
    // Stage 1 reaches a listener; stage 2 asks a resolver that never answers, for 30 s.
    TempDir dir;
    int port = 0;
    const std::string web = processLoopbackAddress(61);
    const int listener = listenTcp(web, 80, 16, 0, port);
    ASSERT_GE(listener, 0);
    DnsLab lab;
    const std::string silent = processLoopbackAddress(60);
    ASSERT_TRUE(lab.addSilent(silent)) << lab.error();
    ::mkdir((dir.path() + "/config").c_str(), 0700);
    ::mkdir((dir.path() + "/config/postgauge").c_str(), 0700);
    ::mkdir((dir.path() + "/log").c_str(), 0700);
    dir.write("config/postgauge/pg.conf",
              "[COMMON]\nappName=Postgauge\n[NETWORKCHECK]\nserverCount=1\nserver1=" + web +
                  "\n[DnsCheck]\nmxcount=1\nmx1=mx.example.com\nresolvConf=" +
                  dir.write("resolv.conf", "nameserver " + silent + "\n") +
                  "\npublicDns=\nqueryTimeout=30000\nqueryRetries=0\n");

    DesktopProgram program(dir.path() + "/config", dir.path() + "/log");
    const std::string window = output("xdotool search --sync --limit 1 --onlyvisible --class postgauge");
    ASSERT_FALSE(window.empty());
    // The address field has the focus: type the address, the password, and start.
    ASSERT_TRUE(run("xdotool windowactivate --sync " + window + " type --delay 20 user@example.com"));
    ASSERT_TRUE(run("xdotool key Tab type --delay 20 secret"));
    ASSERT_TRUE(run("xdotool key Return"));

    // The DNS stage has begun its 30-s wait for the silent resolver once its first line is in
    // the log (on a loaded machine that can take a while).
    const std::string log = dir.path() + "/log/postgauge.log";
    const auto started = Clock::now();
    while (!logHolds(log, "开始检测DNS的MX记录") && Clock::now() - started < 30s)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(logHolds(log, "开始检测DNS的MX记录")) << "the DNS stage did not start";
    std::this_thread::sleep_for(300ms);

    // A click on the caption's close button (at the window's top right corner).
    std::istringstream geometry(output("xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '"));
    std::string field;
    int x = 0, y = 0, width = 0;
    while (geometry >> field) {
        if (field.rfind("X=", 0) == 0)
            x = std::stoi(field.substr(2));
        else if (field.rfind("Y=", 0) == 0)
            y = std::stoi(field.substr(2));
        else if (field.rfind("WIDTH=", 0) == 0)
            width = std::stoi(field.substr(6));
    }
    ASSERT_GT(width, 0);
    const auto closed = Clock::now();
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(x + width - 18) + " " + std::to_string(y + 18) + " click 1"));
    EXPECT_TRUE(program.waitEnd(1000ms)) << "still running 1 s after the close click";
    std::printf("process ended %lld ms after the close click\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count()));
    ::close(listener);
}

}  // namespace
