#include "app/MainDialog.h"

#include "app/CheckStages.h"
#include "app/MailAddress.h"
#include "app/StageTable.h"
#include "app/WindowMessages.h"
#include "app/controls/MenuWnd.h"
#include "app/controls/StaticUI.h"
#include "app/summary/SetupHints.h"
#include "framework/Application.h"
#include "framework/CheckEventCode.h"
#include "framework/CheckerBase.h"
#include "platform/log/Log.h"
#include "platform/log/LogManager.h"
#include "platform/log/Trace.h"

#include <array>
#include <filesystem>
#include <memory>

namespace {

// The login fields a prompt complains about; editing one of them clears it.
constexpr int kAddressField = 1;
constexpr int kPasswordField = 2;

// The buttons of the check page in Tab order: where the focus goes when its button hides.
constexpr std::array<const char*, 5> kPageButtons = {"BtnCheckCancel", "BtnCheckResume", "BtnCheckAgain",
                                                     "BtnImportLog", "BtnQuit"};

bool shown(const CControlUI* control)
{
    return control != nullptr && control->GetWidget() != nullptr && control->GetWidget()->isVisible();
}

bool inside(const CControlUI* control, const CControlUI* container)
{
    for (; control != nullptr; control = control->GetParent())
        if (control == container)
            return true;
    return false;
}

// Why a copy failed, in the user's words.
std::string copyFailure(const std::error_code& error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "没有写入权限";
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return "文件夹不存在";
    if (error == std::errc::no_space_on_device)
        return "磁盘空间不足";
    if (error == std::errc::read_only_file_system)
        return "磁盘为只读";
    if (error == std::errc::is_a_directory)
        return "该名称是一个文件夹";
    return "错误码 " + std::to_string(error.value()) + "：" + error.message();
}

// A chosen path as one message line: line breaks in it would split the row.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

}  // namespace

CMainDialog::CMainDialog(ICheckStages& checkStages) : stages(checkStages)
{
    CPaintManagerUI::SetLanguage("zh_CN");  // Qt's own dialogs speak the window's language
    application::startWorker();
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
    CControlUI* before = pageFocus();
    const bool keepFocus = before != nullptr || pageFocusPending;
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
    if (keepFocus)
        keepFocusOnPage(before);
}

// The focused control when it is on the login or the check page, else null.
CControlUI* CMainDialog::pageFocus()
{
    CControlUI* focused = m_PaintManager.GetFocus();
    return inside(focused, find("LoginContentLayout")) || inside(focused, find("MainContentLayout")) ? focused : nullptr;
}

// Buttons come and go with the run, and Qt moves the focus of a hidden button on to whatever
// comes next (the message list, the caption). The focus that was on the page stays there: on
// a button or field of the shown page; else back on the control it was on, if still shown; else
// on the first button the check page shows, or the address field of the login page. While the
// page shows no button yet (a stage starting), the move waits for the next change.
void CMainDialog::keepFocusOnPage(CControlUI* before)
{
    pageFocusPending = false;
    CControlUI* now = pageFocus();
    if (now != nullptr && (now == before || (shown(now) && (now->GetInterface("Button") != nullptr ||
                                                            now->GetInterface("Edit") != nullptr))))
        return;
    const bool alive = before != nullptr &&
                       m_PaintManager.GetRoot()->FindControl([before](CControlUI* c) { return c == before; }) != nullptr;
    if (alive && shown(before)) {
        before->SetFocus();
        return;
    }
    if (shown(find("LoginContentLayout"))) {
        if (auto* address = find("editMailBoxUserID"))
            address->SetFocus();
        return;
    }
    for (const char* name : kPageButtons) {
        if (CControlUI* button = find(name); shown(button)) {
            button->SetFocus();
            return;
        }
    }
    pageFocusPending = true;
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

void CMainDialog::showPrompt(const char* text, int fields)
{
    promptFields = fields;
    if (CControlUI* prompt = find("PromptLabel"))
        prompt->SetText(text);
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
    mailAddress = address->GetText().str();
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
    startStage(1);
}

// Sets the stage, shows its start text and starts its checker with this window listening.
void CMainDialog::startStage(int stage)
{
    currentStage = stage;
    appendMessage(stageInfo(stage)->startText);
    if (stage == 2)
        stages.setDnsAddress(mailAddress);
    else if (stage == 4)
        stages.setMailCredentials(mailAddress, password);
    CheckerBase* checker = stages.checker(stage);
    if (checker == nullptr)
        return;
    checker->listener = this;
    checker->start();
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
    CControlUI* before = pageFocus();
    const bool keepFocus = before != nullptr || pageFocusPending;
    updateStageRow(eventCode);
    appendMessage(line);
    if (eventCode == CHECK_EVENT_PASSED)
        advanceStage();
    if (keepFocus)
        keepFocusOnPage(before);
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
    for (int stage = 1; stage <= 5; ++stage) {
        currentStage = stage;
        updateStageRow(CHECK_EVENT_PAUSED);
    }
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
    const std::string path = dialog.GetPathName().str();
    std::error_code error;
    const std::string log = IM_LogManager::instance()->logFile();
    if (log.empty() || !std::filesystem::exists(log, error)) {
        reportExport(path, "找不到日志文件");
    } else if (copyLogFile(path, &error) != 0) {
        PG_LOG(LM_ERROR, "CMainDialog, [log export to %s failed: %s]", path.c_str(), error.message().c_str());
        reportExport(path, copyFailure(error));
    } else {
        reportExport(path, "");
    }
}

// One line in the message list: where the log was saved, or why it was not.
void CMainDialog::reportExport(const std::string& path, const std::string& failure)
{
    const int shownCode = lastEventCode;
    lastEventCode = failure.empty() ? CHECK_EVENT_PROGRESS : CHECK_EVENT_FAILED;
    if (failure.empty())
        appendMessage("日志已保存到：" + oneLine(path));
    else
        appendMessage("日志未能保存到：" + oneLine(path) + "（" + failure + "）");
    lastEventCode = shownCode;
}

LRESULT CMainDialog::onMenuClick(WPARAM name)
{
    const std::unique_ptr<CDuiString> item(reinterpret_cast<CDuiString*>(name));
    if (!item)
        return -1;
    if (item->CompareNoCase("DoCopy") == 0 && copyTarget != nullptr)
        copyTarget->Copy();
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
