// The desktop program: start-up and shut-down around the main window.
#include "app/CheckStages.h"
#include "app/MainDialog.h"
#include "checks/common/MailSecurity.h"
#include "framework/Application.h"
#include "platform/util/Version.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

constexpr char kUsage[] = "usage: postgauge [--help | --version]\n";
constexpr char kHelp[] =
    "\n"
    "Opens the window in which a mailbox address and its password are checked in four stages:\n"
    "network, DNS records, mail servers, mail. It needs a graphical display; in a terminal,\n"
    "postgauge-cli runs the same check.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "The configuration is the first of $XDG_CONFIG_HOME/postgauge/pg.conf\n"
    "(~/.config/postgauge/pg.conf when unset), /etc/postgauge/pg.conf and pg.conf beside the\n"
    "program; without one the window says so and no check starts.\n";
constexpr char kNoDisplayText[] =
    "postgauge: 没有可用的图形显示，无法打开窗口（终端中请使用postgauge-cli）。"
    "No display: the window cannot open (in a terminal, use postgauge-cli).\n";

// Whether Qt has a display to open: a platform chosen in QT_QPA_PLATFORM, or an X or Wayland
// display named in the environment.
bool displayNamed()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Qt ends the process (abort) when its platform cannot start, as with a display that cannot be
// reached; while the application starts, the program ends with its one line and status 1 instead.
QtMessageHandler g_qtHandler = nullptr;

void onStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayText, stderr);
        std::_Exit(1);
    }
    if (g_qtHandler != nullptr)
        g_qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// What the user is told when no configuration could be read; no stage starts.
std::string configurationErrorText(const application::Startup& startup)
{
    using application::ConfigProblem;
    const std::string& file = startup.lookup.file;
    switch (startup.problem) {
    case ConfigProblem::TooLarge:
        return "配置文件" + file + "大于1 MiB，不是服务商提供的配置文件，检测无法开始。";
    case ConfigProblem::NotAConfiguration:
        return "文件" + file +
               "不是Postgauge的配置文件（其中没有[COMMON]、[NETWORKCHECK]、[DnsCheck]、[MAILCHECK]中的任何一节），"
               "检测无法开始。请使用服务商提供的pg.conf。";
    case ConfigProblem::IsDirectory:
    case ConfigProblem::Unreadable:
        return "无法读取配置文件" + file + "，检测无法开始。";
    case ConfigProblem::NotFound:
    case ConfigProblem::None:
        break;
    }
    std::string text = "找不到配置文件pg.conf，检测无法开始。请把服务商提供的pg.conf放在以下位置之一：";
    for (const auto& candidate : startup.lookup.candidates)
        text += "\n" + candidate;
    return text;
}

// --help and --version, answered without a display: the exit status, or nothing to go on.
std::optional<int> answerArguments(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("postgauge %s\n", kPostgaugeVersion);
        return 0;
    }
    std::fprintf(stderr, "postgauge: unknown argument: %s\n%s", argv[1], kUsage);
    return 64;
}

// The folder that holds skin/: the program's own folder (as built) or, installed, the data
// folder at the same place relative to it.
std::string skinParentFolder()
{
    const std::string programFolder = CPaintManagerUI::GetInstancePath().str();
    const std::string dataFolder = programFolder + PG_DATA_FROM_BIN + "/";
    return std::filesystem::is_directory(programFolder + "skin") || !std::filesystem::is_directory(dataFolder + "skin")
               ? programFolder
               : dataFolder;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = answerArguments(argc, argv))
        return *status;
    if (!displayNamed()) {
        std::fputs(kNoDisplayText, stderr);
        return 1;
    }
    g_qtHandler = qInstallMessageHandler(onStartMessage);
    CPaintManagerUI::SetInstance(nullptr);
    qInstallMessageHandler(g_qtHandler);
    const std::string skinParent = skinParentFolder();
    CPaintManagerUI::SetResourcePath(skinParent.c_str());

    const application::Startup startup = application::configure();
    if (!startup.configured()) {
        std::fprintf(stderr, "postgauge: %s\n", startup.error.c_str());
        MessageBoxA(nullptr, configurationErrorText(startup).c_str(), startup.title.c_str(), MB_OK | MB_ICONERROR);
        CPaintManagerUI::Term();
        return 1;
    }
    warmUpConfiguredTls();

    static CheckStages stages;
    auto* dialog = new CMainDialog(stages);  // starts the worker; deletes itself when closed
    if (dialog->open(startup.title.c_str()) == nullptr) {
        std::fprintf(stderr, "postgauge: the window cannot be built from the skin in %sskin\n", skinParent.c_str());
        application::stop();
        delete dialog;
        CPaintManagerUI::Term();
        return 1;
    }
    CPaintManagerUI::MessageLoop();
    CPaintManagerUI::Term();
    return 0;
}
