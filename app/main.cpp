// The desktop program: start-up and shut-down around the main window.
#include "app/CheckStages.h"
#include "app/MainDialog.h"
#include "checks/MailSecurity.h"
#include "framework/Application.h"

#include <cstdio>

int main()
{
    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath().GetData());

    // pg.conf beside the executable, which also becomes the current directory.
    const std::string appName = application::configure();
    warmUpConfiguredTls();

    static CheckStages stages;
    auto* dialog = new CMainDialog(stages);  // starts the worker; deletes itself when closed
    if (dialog->Create(nullptr, appName.c_str(), 0x96C80000, 0x00060010, 0, 0, 556, 843) == nullptr) {
        std::fprintf(stderr, "postgauge: the window cannot be built; is the skin folder beside the program?\n");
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
