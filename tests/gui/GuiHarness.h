#pragma once

#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ICheckStages;

namespace gui {

// Ends the window library (and with it the Qt application) before the process ends, as Qt
// requires. A test program registers it once:
//   const auto* const kQt = ::testing::AddGlobalTestEnvironment(new gui::QtTeardown);
class QtTeardown : public ::testing::Environment {
public:
    void TearDown() override { CPaintManagerUI::Term(); }
};

// The Qt application on the offscreen platform, with the skin of the source tree.
void ensureApplication();
// Points XDG_CONFIG_HOME at a folder of this process, removed at its end (for programs that
// do not run under the tests' main, which does it itself).
void usePrivateConfigHome();
// Runs the event loop until `condition` holds or `limit` passes; the condition's result.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// Runs what is queued now (layout, painting, posted messages).
void settle();

// The main window, observed: whether its window-init ran and whether it has been deleted.
class ObservedDialog : public CMainDialog {
public:
    ObservedDialog(ICheckStages& checks, bool& destroyed) : CMainDialog(checks), destroyed_(destroyed) {}
    ~ObservedDialog() override { destroyed_ = true; }
    void Notify(TNotifyUI& msg) override;
    bool initialised() const { return initialised_; }

private:
    bool& destroyed_;
    bool initialised_ = false;
};

// Creates and shows the window as the program does, and waits for its window-init.
ObservedDialog* openMainDialog(ICheckStages& stages, bool& destroyed);
// Closes it through its close button path (WM_CLOSE) and waits until it is deleted.
bool closeMainDialog(ObservedDialog* dialog, const bool& destroyed);

// Fills in the mail address and password of the login page and presses the start button.
void startCheck(CPaintManagerUI* manager, const std::string& address, const std::string& password);
// The texts of the message rows in section `prefix` (e.g. "DNSCheck") of the message list.
std::vector<std::string> sectionTexts(CPaintManagerUI* manager, const std::string& prefix);

}  // namespace gui
