// The stage list and the message list of the main window.
#include "app/MainDialog.h"

#include "app/StageTable.h"
#include "framework/CheckEventCode.h"
#include "platform/util/StringParser.h"
#include "platform/util/Version.h"

namespace {

// Background of every second message row, counted across the whole list.
constexpr DWORD kShadedRow = 0xFFF2F7FB;
// Font index used for rows written in a verdict colour.
constexpr int kColouredFont = 3;

RECT padding(long top)
{
    RECT rect;
    rect.top = top;
    return rect;
}

CControlUI* fixedWidthControl(int width)
{
    auto* control = new CControlUI;
    control->SetFixedWidth(width);
    return control;
}

// The colour of message text written after `code`: passed, failed (refused, paused), or 0
// for the default look.
DWORD messageColor(int code)
{
    // Callers choose the colour by setting lastEventCode before appending, because addMessageRows
    // reads that field rather than taking a code.
    if (code == CHECK_EVENT_PASSED)
        return kPassedText;
    if (code == CHECK_EVENT_FAILED || code == CHECK_EVENT_LOGIN_FAILED || code == CHECK_EVENT_PAUSED)
        return kFailedText;
    return 0;
}

// "DNS检测：检测失败"; the final row, whose name is its state, says it once.
std::string stageSummary(const std::string& name, const std::string& state)
{
    return name == state ? name : name + "：" + state;
}

}  // namespace

CControlUI* CMainDialog::find(const char* name)
{
    return m_PaintManager.FindControl(name);
}

void CMainDialog::setVisible(const char* name, bool visible)
{
    if (CControlUI* control = find(name))
        control->SetVisible(visible);
}

void CMainDialog::initDisplays()
{
    if (auto* list = static_cast<CListUI*>(find("MsgContentList"))) {
        // The tag counts rows across all sections and drives the alternate shading.
        list->SetTag(0);
        list->GetList()->SetAutoScrollBottom(true);
    }
    if (CControlUI* caption = find("CaptionTitle")) {
        caption->SetText(GetTitle().GetData());  // one title: the configured name, in the caption and the window list
        caption->SetToolTip((std::string("Postgauge ") + kPostgaugeVersion).c_str());  // the about text
    }
    showBanner(false);
    lastEventCode = CHECK_EVENT_PROGRESS;
    // Stages 1 to 5 include the final row; a card or state label missing from the skin is skipped,
    // not treated as an error.
    for (int stage = 1; stage <= 5; ++stage) {
        const StageInfo* info = stageInfo(stage);
        CControlUI* row = stageCard(info->prefix);
        CControlUI* status = find((std::string(info->prefix) + "Label2").c_str());
        if (row == nullptr || status == nullptr)
            continue;
        row->SetAccessibleRole(QAccessible::ListItem);
        // The accessible name starts from whatever state text the skin shows.
        row->SetAccessibleName(stageSummary(info->displayName, status->GetText().str()).c_str());
        if (CControlUI* list = row->GetParent()) {
            list->SetAccessibleRole(QAccessible::List);
            list->SetAccessibleName("检测项目");
        }
    }
}


// The card that holds a stage's row: its icon (prefix + "Layout"), name, state and marks.
CControlUI* CMainDialog::stageCard(const std::string& prefix)
{
    // The card is the parent of the stage's "Layout" control, or null when the skin has no such
    // control.
    CControlUI* icon = find((prefix + "Layout").c_str());
    return icon != nullptr ? icon->GetParent() : nullptr;
}

bool CMainDialog::isShown(const char* name)
{
    CControlUI* control = find(name);
    return control != nullptr && control->IsVisible();
}

// The caption offers to maximise a normal window and to restore a maximised one.
void CMainDialog::showMaximizeButtons()
{
    const PageFocus::Mark focus = pageFocus.mark();
    setVisible("MaximizeWndBtn", !IsMaximized());
    setVisible("RestoreWndBtn", IsMaximized());
    pageFocus.restore(focus);
}

// The end-of-run group with all three buttons.
void CMainDialog::showEndButtons()
{
    setVisible("HlyBtnAgainCheck", true);
    setVisible("HlyBtnImportLog", true);
    setVisible("HlyBtnGroup", true);
}

void CMainDialog::showBanner(bool animated)
{
    setVisible("LoginPngControl", !animated);
    setVisible("LoginGifStatic", animated);
}

// Shows the resume button while paused, else the pause button, and the group itself.
void CMainDialog::showInProgressButtons(bool paused)
{
    // Without the group nothing changes, not even the two buttons inside it.
    CControlUI* group = find("HlyBtnInprocessGroup");
    if (group == nullptr)
        return;
    setVisible("HlyBtnCheckResume", paused);
    setVisible("HlyBtnCheckCancel", !paused);
    group->SetVisible(true);
}

void CMainDialog::updateStageRow(int code)
{
    // Stored first so that messages appended next take this code's colour.
    lastEventCode = code;
    // Stage 0 means the login page: it is shown again and the stage rows are left as they are.
    if (currentStage == 0) {
        setVisible("LoginContentLayout", true);
        setVisible("MainContentLayout", false);
        return;
    }
    const StageInfo* info = stageInfo(currentStage);
    if (info == nullptr)
        return;
    const std::string prefix = info->prefix;
    // When no state comes back, look stays null: the icon is shown as it is, and the state text is
    // kept and coloured as checking.
    const std::optional<StageRowState> state = stageRowState(code, resettingRows);
    const StageRowLook* look = state ? &stageRowLook(*state) : nullptr;
    if (CControlUI* row = find((prefix + "Layout").c_str()))
        row->SetBkImage(stageRowPicture(prefix, look).c_str());

    CControlUI* icon = find((prefix + "Label").c_str());
    CControlUI* status = find((prefix + "Label2").c_str());
    if (icon != nullptr && status != nullptr) {
        // Both button groups and the spinner are hidden first; the switch below shows only what
        // this code needs.
        setVisible("HlyBtnInprocessGroup", false);
        setVisible("HlyBtnGroup", false);
        setVisible((prefix + "Static").c_str(), false);
        // A look without a mark shows the spinner in place of the icon.
        icon->SetVisible(look == nullptr || look->mark != nullptr);
        if (look != nullptr) {
            if (look->mark != nullptr) {
                icon->SetBkImage(look->mark);
            } else if (CControlUI* spinner = find((prefix + "Static").c_str())) {
                spinner->SetVisible(true);
                spinner->SetBkImage(kSpinnerPicture);
            }
            status->SetText(look->state);
            if (CControlUI* line = find("ChecklineLayout"))
                line->SetBkImage(look->line);
        }
        // Progress animates the banner and offers pause, and pause offers resume. A failure, or a
        // pass on the summary row, offers check again and log export.
        switch (code) {
        case CHECK_EVENT_PASSED:
            if (currentStage == 5) {  // after a pass too, the user may check again or keep the log
                showEndButtons();
                showBanner(false);
            }
            break;
        case CHECK_EVENT_FAILED:
        case CHECK_EVENT_LOGIN_FAILED:
            showEndButtons();
            showBanner(false);
            break;
        case CHECK_EVENT_PAUSED:
            showInProgressButtons(true);
            showBanner(false);
            break;
        case CHECK_EVENT_PROGRESS:
            showBanner(true);
            showInProgressButtons(false);
            break;
        default:
            break;
        }
        // Only a label takes a text colour; any other control type keeps its own.
        if (auto* word = dynamic_cast<CLabelUI*>(status))
            word->SetTextColor(look != nullptr ? look->stateColour : kCheckingText);
        // Screen readers read the row as "DNS检测：检测失败" and hear each verdict announced.
        const std::string summary = stageSummary(info->displayName, status->GetText().str());
        if (CControlUI* card = stageCard(prefix))
            card->SetAccessibleName(summary.c_str());
        // Only verdicts are announced, so pause and progress do not interrupt a screen reader.
        if (code == CHECK_EVENT_PASSED || code == CHECK_EVENT_FAILED || code == CHECK_EVENT_LOGIN_FAILED)
            m_PaintManager.Announce(summary.c_str());
    }
    // This runs even when the row's icon or state label is missing.
    if (CControlUI* name = find("CheckLineLabel"))
        name->SetText(info->displayName);
}

void CMainDialog::appendMessage(const std::string& text)
{
    std::vector<std::string> lines;
    // Each piece between line breaks becomes its own row, and text that yields no pieces adds
    // nothing.
    StringParser::tokenize(text, "\r\n", lines);
    if (lines.empty())
        return;
    // Hidden as soon as the first message is shown.
    setVisible("CheckLineContentLabel", false);
    addMessageRows(lines);
}

// Adds the lines to the section of the current stage, creating the section (before the
// spacer) on its first lines; rows are shaded alternately across the whole list.
void CMainDialog::addMessageRows(const std::vector<std::string>& lines)
{
    auto* list = static_cast<CListUI*>(find("MsgContentList"));
    if (list == nullptr)
        return;
    const StageInfo* info = stageInfo(currentStage);
    const std::string prefix = info != nullptr ? info->prefix : "";
    const UINT_PTR count = lines.size();
    list->SetVisible(true);
    const UINT_PTR before = list->GetTag();

    // A section is found by its name, the stage prefix plus "VerticalLayout", so each stage keeps
    // one section however often it appends.
    auto* section = static_cast<CVerticalLayoutUI*>(
        m_PaintManager.FindSubControlByName(list, (prefix + "VerticalLayout").c_str()));
    UINT_PTR first = 0;
    const bool newSection = section == nullptr;
    if (!newSection) {
        // The section tag is its row count so far. For example, a section of 3 rows given 2 more
        // numbers them 3 and 4, and its holder becomes 5 rows of kListRowHeight high.
        first = section->GetTag();
        section->SetTag(first + count);
        section->SetVisible(true);
        if (CControlUI* holder = section->GetParent()) {
            holder->SetVisible(true);
            holder->SetFixedHeight(static_cast<int>((first + count) * kListRowHeight));
        }
    } else {
        section = new CVerticalLayoutUI;
        auto* holder = new CListContainerElementUI;
        // New sections go before the last item, the spacer clearMessages adds, or first when there
        // are fewer than two items. After a clear the list holds only the spacer, so the first
        // section goes at 0 and the next at 1.
        list->AddAt(holder, list->GetCount() < 2 ? 0 : list->GetCount() - 1);
        holder->SetFixedHeight(static_cast<int>(count * kListRowHeight));
        holder->Add(section);
        section->SetTag(count);
        section->SetName((prefix + "VerticalLayout").c_str());
    }
    // The list tag advances by the same count, which keeps the shading continuous across sections.
    list->SetTag(before + count);

    const DWORD textColor = messageColor(lastEventCode);

    for (UINT_PTR i = 0; i < count; ++i) {
        auto* row = new CHorizontalLayoutUI;
        section->Add(row);
        // With 3 rows already listed and 2 new, the first new row (index 3) is shaded and the
        // second is not.
        if ((before + i) % 2 == 1)
            row->SetBkColor(kShadedRow);
        row->SetFixedHeight(kListRowHeight);
        row->Add(fixedWidthControl(50));
        CControlUI* icon = fixedWidthControl(5);
        // Only the rows added while creating the section carry the marker image.
        if (newSection)
            icon->SetBkImage("file='..\\images\\msg.png'");
        row->Add(icon);
        row->Add(fixedWidthControl(10));

        auto* text = new CRichEditUI;
        row->Add(text);
        // Row names continue the section's numbering after the stage prefix, so after three
        // earlier rows come "Label3" and "Label4".
        text->SetName((prefix + "Label" + std::to_string(first + i)).c_str());
        text->SetHideCaret(true);
        text->SetPadding(padding(4));
        text->SetReadOnly(true);
        text->SetContextMenuUsed(true);
        text->SetAutoURLDetect(true);
        text->SetEventMask(ENM_LINK);
        // Verdict-coloured rows get the coloured font and a top padding of 2 instead of 4.
        if (textColor != 0) {
            text->SetFont(kColouredFont);
            text->SetTextColor(textColor);
            text->SetPadding(padding(2));
        }
        text->SetText(lines[i].c_str());
    }
    // Moves the view to the end of the list so the newest rows show.
    list->EndDown();
    list->LineDown();
}

std::string CMainDialog::allMessagesText()
{
    auto* list = static_cast<CListUI*>(find("MsgContentList"));
    if (list == nullptr)
        return std::string();
    std::string text;
    for (int i = 0; i < list->GetCount(); ++i) {
        // Each list item is a holder whose first child is a section; items without one, or with an
        // empty section, are skipped.
        auto* holder = static_cast<CContainerUI*>(list->GetItemAt(i)->GetInterface("Container"));
        auto* section = holder != nullptr ? static_cast<CContainerUI*>(holder->GetItemAt(0)) : nullptr;
        if (section == nullptr || section->GetCount() == 0)
            continue;
        if (!text.empty())
            text += "\n";
        // The stage name heads its section's rows, and a section tied to no stage gets no heading.
        if (const StageInfo* info = stageOfSection(section->GetName().str()))
            text += std::string(info->displayName) + "\n";
        for (int row = 0; row < section->GetCount(); ++row) {
            auto* cells = static_cast<CContainerUI*>(section->GetItemAt(row));
            // Item 3 of a row is the text cell, after the two spacers and the icon that
            // addMessageRows adds.
            CControlUI* message = cells != nullptr ? cells->GetItemAt(3) : nullptr;
            if (message != nullptr)
                text += message->GetText().str() + "\n";
        }
    }
    return text;
}

void CMainDialog::clearMessages()
{
    auto* list = static_cast<CListUI*>(find("MsgContentList"));
    if (list == nullptr)
        return;
    copyTarget = nullptr;  // its row is about to go
    // The list stays hidden until addMessageRows shows it again with the next message.
    list->SetVisible(false);
    list->RemoveAll();
    // Resetting the tag restarts the shading and the row count from zero.
    list->SetTag(0);
    // A fresh 20-pixel spacer becomes the last item again, so new sections are inserted before it.
    auto* spacer = new CListContainerElementUI;
    spacer->SetFixedHeight(20);
    list->Add(spacer);
}
