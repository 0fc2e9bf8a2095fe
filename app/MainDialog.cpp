#include "app/MainDialog.h"

#include "app/CheckStages.h"
#include "app/LogExport.h"
#include "app/MailAddress.h"
#include "app/StageTable.h"
#include "app/WindowMessages.h"
#include "app/controls/MenuWnd.h"
#include "app/controls/StaticUI.h"
#include "app/summary/SetupHints.h"
#include "framework/Application.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerBase.h"
#include "platform/log/Trace.h"
#include "platform/util/Secret.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

namespace {

// The login fields a prompt complains about; editing one of them clears it.
constexpr int kAddressField = 1;
constexpr int kPasswordField = 2;

}  // namespace

CMainDialog::CMainDialog(ICheckStages& checkStages) : stages(checkStages), pageFocus(m_PaintManager)
{
    CPaintManagerUI::SetLanguage("zh_CN");  // Qt's own dialogs speak the window's language
    application::startWorker();
}

HWND CMainDialog::open(const char* title)
{
    constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                             WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (Create(nullptr, title, kStyle, 0x00060010) == nullptr)
        return nullptr;
    SetIcon(108);
    if (!placement.restore(*this))
        CenterWindow();
    return GetHWND();
}

void CMainDialog::onCheckEvent(int code, const std::string& text)
{
    auto* copy = new std::string(text);
    if (!::PostMessageA(GetHWND(), WM_CHECK_EVENT, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(copy)))
        delete copy;  // the window is gone: nobody else will free it
}

CControlUI* CMainDialog::CreateControl(LPCTSTR className)
{
    if (equalsNoCase(className, "StaticUI"))
        return new CStaticUI;
    return nullptr;
}

void CMainDialog::Notify(TNotifyUI& msg)
{
    const PageFocus::Mark focus = pageFocus.mark();
    if (msg.sType.CompareNoCase("windowinit") == 0) {
        initDisplays();
        if (auto* address = find("editMailBoxUserID"))
            address->SetFocus();
    } else if (msg.sType.CompareNoCase("click") == 0 && msg.pSender != nullptr) {
        onClick(msg.pSender->GetName());
    } else if (msg.sType.CompareNoCase("menu") == 0) {
        onContextMenu(msg.pSender);
    } else if (msg.sType.CompareNoCase("return") == 0 && msg.pSender != nullptr) {
        onReturnKey(msg.pSender->GetName());
    } else if (msg.sType.CompareNoCase("textchanged") == 0 && msg.pSender != nullptr) {
        onTextChanged(msg.pSender->GetName());
    }
    pageFocus.restore(focus);
}

// Editing a field the login prompt complains about clears the prompt.
void CMainDialog::onTextChanged(const CDuiString& name)
{
    const int field = name.CompareNoCase("editMailBoxUserID") == 0     ? kAddressField
                      : name.CompareNoCase("editMailBoxPassword") == 0 ? kPasswordField
                                                                       : 0;
    if ((promptFields & field) != 0)
        showPrompt("", 0);
}

// The login prompt, also announced to screen readers. The fields it complains about are
// marked, and the first of them takes the keyboard.
void CMainDialog::showPrompt(const char* text, int fields)
{
    promptFields = fields;
    if (CControlUI* prompt = find("PromptLabel"))
        prompt->SetText(text);
    auto* address = static_cast<CEditUI*>(find("editMailBoxUserID"));
    auto* secret = static_cast<CEditUI*>(find("editMailBoxPassword"));
    if (address != nullptr)
        address->SetInvalid((fields & kAddressField) != 0);
    if (secret != nullptr)
        secret->SetInvalid((fields & kPasswordField) != 0);
    if ((fields & kAddressField) != 0 && address != nullptr)
        address->SetFocus();
    else if ((fields & kPasswordField) != 0 && secret != nullptr)
        secret->SetFocus();
    if (*text != '\0')
        m_PaintManager.Announce(text);
}

// Enter in the password field starts the check; in the address field it moves on.
void CMainDialog::onReturnKey(const CDuiString& name)
{
    if (name.CompareNoCase("editMailBoxPassword") == 0) {
        onStartCheck();
    } else if (name.CompareNoCase("editMailBoxUserID") == 0) {
        if (auto* secret = static_cast<CEditUI*>(find("editMailBoxPassword")))
            secret->SetFocus();
    }
}

void CMainDialog::onClick(const CDuiString& name)
{
    if (name.CompareNoCase("CloseWndBtn") == 0 || name.CompareNoCase("BtnQuit") == 0)
        Close(1);
    else if (name.CompareNoCase("MinimizeWndBtn") == 0)
        SendMessageA(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name.CompareNoCase("MaximizeWndBtn") == 0)
        SendMessageA(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name.CompareNoCase("RestoreWndBtn") == 0)
        SendMessageA(WM_SYSCOMMAND, SC_RESTORE, 0);
    else if (name.CompareNoCase("btnStartCheck") == 0)
        onStartCheck();
    else if (name.CompareNoCase("BtnCheckAgain") == 0)
        onCheckAgain();
    else if (name.CompareNoCase("BtnImportLog") == 0)
        onExportLog();
    else if (name.CompareNoCase("BtnCheckCancel") == 0)
        pauseOrResume(true);
    else if (name.CompareNoCase("BtnCheckResume") == 0)
        pauseOrResume(false);
}

void CMainDialog::onContextMenu(CControlUI* sender)
{
    if (sender == nullptr || !equalsNoCase(sender->GetClass(), "RichEditUI"))
        return;
    copyTarget = static_cast<CRichEditUI*>(sender);
    POINT point;
    GetCursorPos(&point);
    openContextMenu(point);
}

// The copy menu of "RichEditMenu.xml" opens here, owned by this window; its item clicks come
// back as WM_MENU_CLICK.
void CMainDialog::openContextMenu(const POINT& point)
{
    auto* menu = new CMenuWnd(GetHWND());
    menu->open(nullptr, "RichEditMenu.xml", "xml", int(point.x), int(point.y));
}

void CMainDialog::onStartCheck()
{
    PG_TRACE("CMainDialog::onStartCheck");
    CControlUI* address = find("editMailBoxUserID");
    CControlUI* secret = find("editMailBoxPassword");
    if (address == nullptr)
        return;
    mailAddress = trimmedBlanks(address->GetText().str());
    if (mailAddress != address->GetText().str())
        address->SetText(mailAddress.c_str());  // the field shows what is checked
    if (secret != nullptr)
        password = secret->GetText().str();
    if (mailAddress.empty()) {
        if (password.empty())
            showPrompt("请输入邮箱帐号和密码！", kAddressField | kPasswordField);
        else
            showPrompt("请输入邮箱帐号！", kAddressField);
        return;
    }
    if (!isValidMailAddress(mailAddress)) {
        showPrompt("您输入的邮箱帐号有误，请重新输入！", kAddressField);
        return;
    }
    if (password.empty()) {
        showPrompt("请输入邮箱密码！", kPasswordField);
        return;
    }
    showPrompt("", 0);
    setVisible("LoginContentLayout", false);
    setVisible("MainContentLayout", true);
    lastEventCode = CHECK_EVENT_PROGRESS;
    stages.beginRun(mailAddress);
    startStage(1);
}

// Sets the stage, shows its start text and starts its checker with this window listening.
void CMainDialog::startStage(int stage)
{
    currentStage = stage;
    appendMessage(stageInfo(stage)->startText);
    if (stage == 2)
        stages.setDnsAddress(mailAddress);
    CheckerBase* checker = stages.checker(stage);
    if (checker == nullptr)
        return;
    checker->listener = this;
    if (stage == 4) {
        stages.startMail({mailAddress, password}, stages.dnsFindings());
        wipeSecret(password);  // the mail checker holds the run's copy from here on
    } else {
        checker->start();
    }
}

LRESULT CMainDialog::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    switch (msg) {
    case WM_CHECK_EVENT:
        handled = TRUE;
        return onCheckEventMessage(wParam, lParam);
    case WM_MENU_CLICK:
        handled = TRUE;
        return onMenuClick(wParam);
    case WM_NOTIFY:
        handled = onLinkNotify(lParam) ? TRUE : FALSE;
        return 0;
    case WM_SIZE:
        showMaximizeButtons();
        handled = FALSE;
        return 0;
    case WM_DESTROY:
        placement.save(*this);  // where the user left the window, for the next start
        handled = FALSE;
        return 0;
    default:
        handled = FALSE;
        return 0;
    }
}

LRESULT CMainDialog::onCheckEventMessage(WPARAM code, LPARAM text)
{
    const std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(text));
    const std::string line = owned ? *owned : std::string();
    const int eventCode = static_cast<int>(code);
    const PageFocus::Mark focus = pageFocus.mark();
    updateStageRow(eventCode);
    appendMessage(line);
    if (eventCode == CHECK_EVENT_PASSED)
        advanceStage();
    else if (eventCode == CHECK_EVENT_FAILED || eventCode == CHECK_EVENT_LOGIN_FAILED)
        wipeSecret(password);  // the run has ended
    pageFocus.restore(focus);
    return 0;
}

void CMainDialog::advanceStage()
{
    lastEventCode = CHECK_EVENT_PROGRESS;
    if (currentStage >= 0 && currentStage <= 3)
        startStage(currentStage + 1);
    else if (currentStage == 4)
        showSummary();
}

void CMainDialog::showSummary()
{
    lastEventCode = CHECK_EVENT_PASSED;
    currentStage = 5;
    appendMessage(kAllStagesPassedText);
    updateStageRow(CHECK_EVENT_PASSED);
    appendMessage(composeSetupHints(setupHintsFor(mailAddress)));
    if (auto* list = static_cast<CListUI*>(find("MsgContentList"))) {
        list->EndDown();
        list->LineDown();
    }
}

// Pausing stops the current stage's checker, resuming restarts it; outside stages 1..4 only
// the stage row changes.
void CMainDialog::pauseOrResume(bool pause)
{
    updateStageRow(pause ? CHECK_EVENT_PAUSED : CHECK_EVENT_PROGRESS);
    if (currentStage < 1 || currentStage > 4)
        return;
    const StageInfo* info = stageInfo(currentStage);
    appendMessage(pause ? info->pauseText : info->resumeText);
    CheckerBase* checker = stages.checker(currentStage);
    if (checker == nullptr)
        return;
    if (pause)
        checker->stop();
    else
        checker->restart();
}

void CMainDialog::onCheckAgain()
{
    resettingRows = true;  // the rows wait again rather than show a pause
    for (int stage = 1; stage <= 5; ++stage) {
        currentStage = stage;
        updateStageRow(CHECK_EVENT_PAUSED);
    }
    resettingRows = false;
    clearMessages();
    currentStage = 0;
    updateStageRow(CHECK_EVENT_PAUSED);
}

void CMainDialog::onExportLog()
{
    const std::string extension = "txt";
    const std::string fileName = "postgaugelog." + extension;
    const std::string filter = "导出文件(*.txt)|*.txt|导出文件(*.log)|*.log||";
    CFileDialog dialog(false, extension.c_str(), fileName.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       filter.c_str(), GetWidget());
    dialog.SetTitle("导出为");
    if (dialog.DoModal() != IDOK)
        return;
    // One line in the current section says where the log went, in the failure colour if nowhere.
    const LogExport result = exportLog(dialog.GetPathName().str());
    const int shownCode = lastEventCode;
    lastEventCode = result.saved ? CHECK_EVENT_PROGRESS : CHECK_EVENT_FAILED;
    appendMessage(result.line);
    lastEventCode = shownCode;
}

LRESULT CMainDialog::onMenuClick(WPARAM name)
{
    const std::unique_ptr<CDuiString> item(reinterpret_cast<CDuiString*>(name));
    if (!item)
        return -1;
    auto* list = static_cast<CListUI*>(find("MsgContentList"));
    if (item->CompareNoCase("DoCopy") == 0 && list != nullptr)
        list->CopySelection(copyTarget);  // the selection, else the row the menu was opened on
    else if (item->CompareNoCase("DoCopy") == 0 && copyTarget != nullptr)
        copyTarget->Copy();
    else if (item->CompareNoCase("DoCopyAll") == 0)
        QGuiApplication::clipboard()->setText(QString::fromStdString(allMessagesText()));
    return 0;
}

// A left click on a link in a message row opens the address; true when it was such a click.
bool CMainDialog::onLinkNotify(LPARAM notification)
{
    const auto* link = reinterpret_cast<const ENLINK*>(notification);
    if (link == nullptr || link->nmhdr.code != EN_LINK || link->msg != WM_LBUTTONUP || link->nmhdr.idFrom == 0)
        return false;
    auto* edit = reinterpret_cast<CRichEditUI*>(link->nmhdr.idFrom);
    edit->SetSel(link->chrg.cpMin, link->chrg.cpMax);
    const CDuiString address = edit->GetSelText();
    ShellExecuteA(nullptr, "open", address.GetData(), nullptr, nullptr, SW_SHOW);
    return true;
}

void CMainDialog::OnFinalMessage(HWND hwnd)
{
    // A running stage is stopped as a pause stops it: its task's waits end at once, so the
    // worker's shutdown does not wait for a time-out.
    if (currentStage >= 1 && currentStage <= 4)
        if (CheckerBase* checker = stages.checker(currentStage))
            checker->stop();
    application::stop();
    for (int stage = 1; stage <= 4; ++stage) {
        CheckerBase* checker = stages.checker(stage);
        if (checker != nullptr && checker->listener.load() == this)
            checker->listener = nullptr;  // the checkers outlive this window
    }
    WindowImplBase::OnFinalMessage(hwnd);
    PostQuitMessage(0);
    delete this;
}
