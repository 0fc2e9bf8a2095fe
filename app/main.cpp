// The desktop program: start-up and shut-down around the main window.
#include "app/CheckStages.h"
#include "app/MainDialog.h"
#include "checks/common/MailSecurity.h"
#include "framework/Application.h"

#include <cstdio>
#include <filesystem>

namespace {

// What the user is told when no configuration could be read; no stage starts.
std::string configurationErrorText(const application::Startup& startup)
{
    if (!startup.lookup.file.empty())
        return "无法读取配置文件" + startup.lookup.file + "，检测无法开始。";
    std::string text = "找不到配置文件pg.conf，检测无法开始。请把服务商提供的pg.conf放在以下位置之一：";
    for (const auto& file : startup.lookup.candidates)
        text += "\n" + file;
    return text;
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

int main()
{
    CPaintManagerUI::SetInstance(nullptr);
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
    if (dialog->Create(nullptr, startup.title.c_str(), 0x96C80000, 0x00060010, 0, 0, 556, 843) == nullptr) {
        std::fprintf(stderr, "postgauge: the window cannot be built from the skin in %sskin\n", skinParent.c_str());
        application::stop();
        delete dialog;
        CPaintManagerUI::Term();
        return 1;
    }
    dialog->SetIcon(108);
    dialog->CenterWindow();
    CPaintManagerUI::MessageLoop();
    CPaintManagerUI::Term();
    return 0;
}
