// The programs find their pg.conf, say which one they read, and refuse to run without one or
// with a file that is not one; the desktop program's start without a display.
// /etc/postgauge of the machine is hidden behind an empty folder (private mount namespace).
#include "tests/support/ProcessOutput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using CliRun = CommandRun;  // output: standard output and error

class CliConfigTest : public ::testing::Test {
protected:
    // Runs `cli` in the test's folder with the given environment assignments and arguments,
    // `input` on its standard input and the log in the test's folder.
    CliRun run(const std::string& cli, const std::string& environment, const std::string& arguments,
               const std::string& input = "secret\n") const
    {
        std::filesystem::create_directories(dir_.path() + "/empty");
        dir_.write("input", input);
        const std::string script = dir_.write(
            "run.sh", "[ -d /etc/postgauge ] && mount --bind '" + dir_.path() + "/empty' /etc/postgauge\n"
                      "cd '" + dir_.path() + "' && exec env -u XDG_CONFIG_HOME POSTGAUGE_LOG_DIR='" + dir_.path() + "' " +
                      environment + " '" + cli + "' " + arguments + " < input 2>&1\n");
        const std::string command = std::string(std::filesystem::exists("/etc/postgauge") ? "unshare --mount --propagation private " : "") +
                                    "sh '" + script + "'";
        return runCommand(command);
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

// A file that is not a configuration is refused like a missing one, before the password is
// asked for; the file is named by its absolute path.
TEST_F(CliConfigTest, AFileThatIsNotAConfigurationIsRefused)
{
    std::string randomBytes;
    for (int i = 0; i < 4096; ++i)
        randomBytes += static_cast<char>((i * 7919 + 13) % 251);
    dir_.write("garbage.conf", "These are not the settings you are looking for.\nkey=value\n");
    dir_.write("random.conf", randomBytes);
    dir_.write("empty.conf", "");
    dir_.write("large.conf", std::string("[COMMON]\n").append(1024 * 1024, ';'));
    std::filesystem::create_directories(dir_.path() + "/folder.conf");
    const std::string notAConfiguration =
        " is not a Postgauge configuration: it has none of the sections [COMMON], [NETWORKCHECK], [DnsCheck], "
        "[MAILCHECK]\n";
    const std::string at = dir_.path() + "/";
    const struct {
        std::string argument;  // --config's value, relative to the test folder unless absolute
        std::string message;
    } cases[] = {
        {"garbage.conf", "the configuration file " + at + "garbage.conf" + notAConfiguration},
        {"random.conf", "the configuration file " + at + "random.conf" + notAConfiguration},
        {"./empty.conf", "the configuration file " + at + "empty.conf" + notAConfiguration},
        {"/dev/null", "the configuration file /dev/null" + notAConfiguration},
        {"large.conf", "the configuration file " + at + "large.conf is larger than 1 MiB\n"},
        {"/dev/zero", "the configuration file /dev/zero is larger than 1 MiB\n"},
        {"folder.conf", "the configuration file " + at + "folder.conf is a directory, not a file\n"},
        {"missing.conf", "the configuration file " + at + "missing.conf does not exist\n"},
    };
    for (const auto& c : cases) {
        const CliRun result = run(PG_CLI_PATH, "", "--config " + c.argument + " a@b.test");
        EXPECT_EQ(result.exitCode, 64) << c.argument;
        EXPECT_EQ(result.output, "postgauge-cli: " + c.message);
        std::string logLine = "Application, [" + c.message;
        logLine.back() = ']';  // in place of the message's line end
        EXPECT_NE(log().find(logLine), std::string::npos) << log();
        std::filesystem::remove(dir_.path() + "/postgauge.log");
    }
}

// The text output's first line and the log name the file read by its absolute path; "--" ends
// the options, so an address may begin with "-".
TEST_F(CliConfigTest, TheFileReadIsNamedByItsAbsolutePath)
{
    writeConfig("pg.conf");
    const CliRun result = run(PG_CLI_PATH, "", "--config ./pg.conf -- -odd@example.com");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "Configuration file: " + dir_.path() + "/pg.conf");
    EXPECT_NE(result.output.find("没有配置目标服务器"), std::string::npos) << result.output;
    EXPECT_NE(log().find("configuration read from " + dir_.path() + "/pg.conf"), std::string::npos) << log();
}

// The frame around the events follows the language (a zh_* locale, whether or not it is
// installed here); events, the log and JSON output do not.
TEST_F(CliConfigTest, TheFrameIsChineseUnderAChineseLocale)
{
    const std::string config = writeConfig("pg.conf");
    const struct {
        std::string locale;
        std::string frame;      // expected lines of the text output, events elided
        std::string noPassword;
    } cases[] = {
        {"LC_ALL=C", "Configuration file: " + config + "|Summary|Result: failed", "no password given"},
        {"LC_ALL=en_US.UTF-8", "Configuration file: " + config + "|Summary|Result: failed", "no password given"},
        {"LANG=zh_CN.UTF-8 LC_ALL=", "配置文件：" + config + "|汇总|结果：失败", "没有输入密码"},
        {"LC_ALL=zh_TW.UTF-8", "配置文件：" + config + "|汇总|结果：失败", "没有输入密码"},
    };
    for (const auto& c : cases) {
        const CliRun result = run(PG_CLI_PATH, c.locale, "--config " + config + " a@b.test");
        std::string frame;
        for (const char* label : {"Configuration", "配置文件", "Summary", "汇总", "Result", "结果"}) {
            const auto at = result.output.find(label);
            if (at == std::string::npos)
                continue;
            if (!frame.empty())
                frame += '|';
            frame.append(result.output, at, result.output.find('\n', at) - at);
        }
        EXPECT_EQ(frame, c.frame) << result.output;
        EXPECT_NE(result.output.find("网络检测失败，没有配置目标服务器！"), std::string::npos) << result.output;

        const CliRun json = run(PG_CLI_PATH, c.locale, "--json --config " + config + " a@b.test");
        EXPECT_EQ(json.output.rfind("{\"stage\": \"network\", \"code\": 4, ", 0), 0u) << json.output;
        EXPECT_NE(json.output.find("\n{\"result\": \"failed\", \"stages\": {\"network\": "), std::string::npos)
            << json.output;

        const CliRun silent = run(PG_CLI_PATH, c.locale, "--config " + config + " a@b.test", "");
        EXPECT_EQ(silent.output, "postgauge-cli: " + c.noPassword + "\n") << c.locale;
    }
}

#ifdef PG_DESKTOP_PATH
TEST_F(CliConfigTest, WithoutAConfigurationTheWindowShowsWhyInsteadOfStarting)
{
    std::filesystem::create_directories(dir_.path() + "/bin");
    const std::string alone = dir_.path() + "/bin/postgauge";
    std::filesystem::copy_file(PG_DESKTOP_PATH, alone);
    const std::string userFile = dir_.path() + "/.config/postgauge/pg.conf";
    std::filesystem::create_directories(dir_.path() + "/.config/postgauge");
    const struct {
        std::string userFile;  // the content of ~/.config/postgauge/pg.conf; none when empty
        std::string message;
    } cases[] = {
        {"", "no configuration file found; looked for " + userFile + ", /etc/postgauge/pg.conf, " + dir_.path() +
                 "/bin/pg.conf"},
        {"not a configuration\n", "the configuration file " + userFile +
                                       " is not a Postgauge configuration: it has none of the sections [COMMON], "
                                       "[NETWORKCHECK], [DnsCheck], [MAILCHECK]"},
        {std::string("[COMMON]\n").append(1024 * 1024, '#'), "the configuration file " + userFile + " is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        if (!c.userFile.empty())
            dir_.write(".config/postgauge/pg.conf", c.userFile);
        // The message box waits for the user: still running when the time-out ends it (124).
        const CliRun result = run(alone, "HOME=" + dir_.path() + " QT_QPA_PLATFORM=offscreen timeout 2", "");
        EXPECT_EQ(result.exitCode, 124) << result.output;
        EXPECT_NE(result.output.find("postgauge: " + c.message + "\n"), std::string::npos) << result.output;
    }
}

// Without a display the desktop program still answers --help and --version, and otherwise
// says in one line that it cannot open its window.
TEST_F(CliConfigTest, TheDesktopProgramWithoutADisplaySaysSo)
{
    const std::string noDisplayLine = "postgauge: 没有可用的图形显示，无法打开窗口（终端中请使用postgauge-cli）。"
                                      "No display: the window cannot open (in a terminal, use postgauge-cli).\n";
    const std::string noDisplay = "DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=";
    const struct {
        std::string environment, arguments;
        int exitCode;
        std::string outputStart;
        std::string outputEnd;
    } cases[] = {
        {noDisplay, "--version", 0, std::string("postgauge ") + PG_VERSION + "\n", ""},
        {noDisplay, "--help", 0, "usage: postgauge [--help | --version]\n", "no check starts.\n"},
        {noDisplay, "", 1, noDisplayLine, ""},
        {noDisplay, "--frobnicate", 64, "postgauge: unknown argument: --frobnicate\n", ""},
        {"DISPLAY=:9999 WAYLAND_DISPLAY= QT_QPA_PLATFORM=", "", 1, "", noDisplayLine},  // a display nobody serves
    };
    for (const auto& c : cases) {
        const CliRun result = run(PG_DESKTOP_PATH, c.environment, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << result.output;
        EXPECT_TRUE(result.output.starts_with(c.outputStart)) << result.output;
        if (!c.outputEnd.empty()) {
            EXPECT_TRUE(result.output.ends_with(c.outputEnd)) << result.output;
        }
    }
}
#endif

}  // namespace
