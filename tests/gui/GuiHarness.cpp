/*
 * Helpers that let GUI tests drive the main window inside this process. ensureApplication sets the
 * Qt platform and skin path once, and openMainDialog calls it before creating the window.
 * waitUntil pumps the event loop until a condition holds, and both opening and closing rely on it:
 * opening waits for the windowinit flag that ObservedDialog sets, closing waits for the destroyed
 * flag that its destructor sets.
 */
#include "tests/gui/GuiHarness.h"

#include "platform/ui/UIlib.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <thread>

namespace gui {

void ensureApplication()
{
    // The static flag means only the first call configures anything, so later calls return at
    // once.
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    const char* source = std::getenv("POSTGAUGE_SOURCE_DIR");
    // The environment variable wins unless it is empty; otherwise the compile-time PG_SOURCE_DIR
    // is used.
    const std::string root = source != nullptr && *source != '\0' ? source : PG_SOURCE_DIR;
    // Offscreen unless a platform is asked for, on a screen large enough for the window at 2x.
    const std::string offscreen = "offscreen:configfile=" + root + "/tests/gui/offscreen-screen.json";
    // An overwrite argument of 0 keeps any QT_QPA_PLATFORM already set, such as xcb on a real X
    // server.
    setenv("QT_QPA_PLATFORM", offscreen.c_str(), 0);
    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath(root.c_str());
}

void usePrivateConfigHome()
{
    // Being static, the folder lives until the process ends; if it could not be created,
    // XDG_CONFIG_HOME is left untouched.
    static QTemporaryDir folder;
    if (folder.isValid())
        setenv("XDG_CONFIG_HOME", folder.path().toUtf8().constData(), 1);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Deferred deletes are flushed so that a deleteLater'd window runs its destructor and sets
        // the destroyed flag.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void settle()
{
    // Three rounds are run because handling one batch of events can post more.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void ObservedDialog::Notify(TNotifyUI& msg)
{
    CMainDialog::Notify(msg);
    if (msg.sType.CompareNoCase("windowinit") == 0)
        initialised_ = true;
}

ObservedDialog* openMainDialog(ICheckStages& stages, bool& destroyed)
{
    ensureApplication();
    destroyed = false;
    auto* dialog = new ObservedDialog(stages, destroyed);
    // A failed open never showed the window, so it is deleted directly.
    if (dialog->open("Postgauge") == nullptr) {
        delete dialog;
        return nullptr;
    }
    if (!waitUntil([dialog] { return dialog->initialised(); })) {
        // On a timeout the window is closed through the normal path, so the caller's flag ends up
        // true before nullptr is returned.
        closeMainDialog(dialog, destroyed);
        return nullptr;
    }
    settle();
    return dialog;
}

bool closeMainDialog(ObservedDialog* dialog, const bool& destroyed)
{
    // Nothing left to close counts as success.
    if (dialog == nullptr || destroyed)
        return true;
    dialog->Close(1);
    const bool closed = waitUntil([&destroyed] { return destroyed; });
    settle();
    return closed;
}

void startCheck(CPaintManagerUI* manager, const std::string& address, const std::string& password)
{
    manager->FindControl("editMailBoxUserID")->SetText(address.c_str());
    manager->FindControl("editMailBoxPassword")->SetText(password.c_str());
    static_cast<CButtonUI*>(manager->FindControl("btnStartCheck"))->Activate();
}

std::vector<std::string> sectionTexts(CPaintManagerUI* manager, const std::string& prefix)
{
    std::vector<std::string> texts;
    auto* list = manager->FindControl("MsgContentList");
    auto* rows = static_cast<CContainerUI*>(manager->FindSubControlByName(list, (prefix + "VerticalLayout").c_str()));
    if (rows != nullptr)
        for (int i = 0; i < rows->GetCount(); ++i)
            texts.push_back(static_cast<CContainerUI*>(rows->GetItemAt(i))->GetItemAt(3)->GetText().str());
    return texts;
}

}  // namespace gui
