#pragma once

#include "app/PageFocus.h"
#include "app/WindowPlacement.h"
#include "framework/CheckEventCode.h"
#include "framework/ICheckerListener.h"
#include "platform/ui/UIlib.h"

#include <string>
#include <vector>

class ICheckStages;

// The program's window and the controller of a check run: the login page, the four stages
// one after another, pause and resume, the summary, check again, log export, copying and
// links in the message list. Everything runs on the window thread except onCheckEvent.
class CMainDialog : public WindowImplBase, public ICheckerListener {
public:
    // Initialises ACE and starts the worker, before the window exists.
    explicit CMainDialog(ICheckStages& stages);

    // Creates and shows the window titled `title`, resizable, where the user left it on this
    // screen (else centred); null when the skin cannot be built.
    HWND open(const char* title);

    // From the worker: copies the text and posts WM_CHECK_EVENT; nothing else.
    void onCheckEvent(int code, const std::string& text) override;

    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR className) override;

    int stage() const { return currentStage; }

protected:
    LPCTSTR GetWindowClassName() const override { return "CMainPostgaugeDialog"; }
    CDuiString GetSkinFolder() override { return "skin\\xml\\"; }
    CDuiString GetSkinFile() override { return "MainDialog.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    // Stops the worker before the window object goes, so no event reaches a deleted window.
    void OnFinalMessage(HWND hwnd) override;

private:
    // The run (MainDialog.cpp).
    void onStartCheck();
    void startStage(int stage);
    void advanceStage();
    void showSummary();
    void pauseOrResume(bool pause);
    void onCheckAgain();
    void onExportLog();
    void onClick(const CDuiString& name);
    void onReturnKey(const CDuiString& name);
    void onContextMenu(CControlUI* sender);
    void onTextChanged(const CDuiString& name);
    void showPrompt(const char* text, int fields);
    void openContextMenu(const POINT& point);
    LRESULT onCheckEventMessage(WPARAM code, LPARAM text);
    LRESULT onMenuClick(WPARAM name);
    bool onLinkNotify(LPARAM notification);

    // The displays (MainDialogDisplays.cpp).
    void initDisplays();
    void updateStageRow(int code);
    void appendMessage(const std::string& text);
    void clearMessages();
    // Every message row as plain text: each stage's rows under its name, a blank line between.
    std::string allMessagesText();
    void showInProgressButtons(bool paused);
    void showBanner(bool animated);
    void showEndButtons();
    void showMaximizeButtons();
    bool isShown(const char* name);
    CControlUI* stageCard(const std::string& prefix);
    void addMessageRows(const std::vector<std::string>& lines);
    CControlUI* find(const char* name);
    void setVisible(const char* name, bool visible);

    ICheckStages& stages;
    std::string mailAddress;
    std::string password;
    int currentStage = 0;
    CRichEditUI* copyTarget = nullptr;
    int lastEventCode = CHECK_EVENT_PROGRESS;
    PageFocus pageFocus;
    WindowPlacement placement;
    int promptFields = 0;
    bool resettingRows = false;  // check again puts the stage rows back to waiting  // the login fields the prompt complains about (kAddressField, kPasswordField)
};
