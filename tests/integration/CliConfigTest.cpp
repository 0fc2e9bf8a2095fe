// The programs find their pg.conf, say which one they read, and refuse to run without one.
// /etc/postgauge of the machine is hidden behind an empty folder (private mount namespace).
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace {

struct CliRun {
    int exitCode = -1;
    std::string output;  // standard output and error
};

class CliConfigTest : public ::testing::Test {
protected:
    // Runs `cli` with the given environment assignments and arguments, the password on its
    // standard input and the log in the test's folder.
    CliRun run(const std::string& cli, const std::string& environment, const std::string& arguments) const
    {
        std::filesystem::create_directories(dir_.path() + "/empty");
        const std::string script = dir_.write(
            "run.sh", "[ -d /etc/postgauge ] && mount --bind '" + dir_.path() + "/empty' /etc/postgauge\n"
                      "echo secret | exec env -u XDG_CONFIG_HOME POSTGAUGE_LOG_DIR='" + dir_.path() + "' " +
                      environment + " '" + cli + "' " + arguments + " 2>&1\n");
        const std::string command = std::string(std::filesystem::exists("/etc/postgauge") ? "unshare --mount --propagation private " : "") +
                                    "sh '" + script + "'";
        CliRun result;
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr)
            return result;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            result.output.append(buffer, n);
        const int status = ::pclose(out);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    std::string log() const { return readFile(dir_.path() + "/postgauge.log"); }

    // A pg.conf whose run ends at once: the network stage has no server to try.
    std::string writeConfig(const std::string& name) const
    {
        std::filesystem::create_directories(std::filesystem::path(dir_.path() + "/" + name).parent_path());
        return dir_.write(name, "[NETWORKCHECK]\nserverCount=0\n");
    }

    TempDir dir_;
};

TEST_F(CliConfigTest, TheUsersOwnFileIsReadBeforeTheOneBesideTheProgram)
{
    const struct {
        std::string environment;
        std::string file;
    } cases[] = {
        {"XDG_CONFIG_HOME=" + dir_.path() + "/xdg HOME=" + dir_.path() + "/home", "xdg/postgauge/pg.conf"},
        {"HOME=" + dir_.path() + "/home", "home/.config/postgauge/pg.conf"},
    };
    writeConfig("home/.config/postgauge/pg.conf");
    writeConfig("xdg/postgauge/pg.conf");
    for (const auto& c : cases) {
        const CliRun result = run(PG_CLI_PATH, c.environment, "a@b.test");
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("没有配置目标服务器"), std::string::npos) << result.output;
        EXPECT_NE(log().find("configuration read from " + dir_.path() + "/" + c.file), std::string::npos) << log();
        std::filesystem::remove(dir_.path() + "/postgauge.log");
    }
}

TEST_F(CliConfigTest, WithoutAConfigurationTheClientRefusesBeforeAskingForThePassword)
{
    std::filesystem::create_directories(dir_.path() + "/bin");
    const std::string alone = dir_.path() + "/bin/postgauge-cli";  // no pg.conf beside it
    std::filesystem::copy_file(PG_CLI_PATH, alone);
    const std::string home = dir_.path() + "/home";
    const struct {
        std::string cli;
        std::string arguments;
        std::string message;
    } cases[] = {
        {PG_CLI_PATH, "--config " + dir_.path() + "/missing.conf a@b.test",
         "postgauge-cli: the configuration file " + dir_.path() + "/missing.conf does not exist\n"},
        {alone, "a@b.test",
         "postgauge-cli: no configuration file found; looked for " + home + "/.config/postgauge/pg.conf, "
         "/etc/postgauge/pg.conf, " + dir_.path() + "/bin/pg.conf\n"},
    };
    for (const auto& c : cases) {
        const CliRun result = run(c.cli, "HOME=" + home, c.arguments);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.output, c.message);
    }
}

#ifdef PG_DESKTOP_PATH
TEST_F(CliConfigTest, WithoutAConfigurationTheWindowShowsWhyInsteadOfStarting)
{
    std::filesystem::create_directories(dir_.path() + "/bin");
    const std::string alone = dir_.path() + "/bin/postgauge";
    std::filesystem::copy_file(PG_DESKTOP_PATH, alone);
    // The message box waits for the user: still running when the time-out ends it (124).
    const CliRun result = run(alone, "HOME=" + dir_.path() + " QT_QPA_PLATFORM=offscreen timeout 2", "");
    EXPECT_EQ(result.exitCode, 124) << result.output;
    EXPECT_NE(result.output.find("postgauge: no configuration file found; looked for " + dir_.path() +
                                 "/.config/postgauge/pg.conf, /etc/postgauge/pg.conf, " + alone.substr(0, alone.rfind('/')) +
                                 "/pg.conf\n"),
              std::string::npos)
        << result.output;
}
#endif

}  // namespace
