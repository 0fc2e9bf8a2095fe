/*
 * CRichEditUI keeps its text as a UTF-8 CDuiString and mirrors it into a RichTextView it creates;
 * the view lays the text out, draws it and reports mouse input back through the On... callbacks.
 * Setting the text or switching URL detection reruns MarkLinks, which scans the shown text and
 * hands the trimmed ranges to the view for underlining and hit testing. A control inside a list,
 * found by walking its parents, passes every selection request to that list. Outside a list the
 * view selects directly, and a file-level pointer tracks the one control holding a selection,
 * clearing the previous one when another takes over.
 */
#include "platform/ui/RichEditUI.h"

#include "platform/ui/ListUI.h"
#include "platform/ui/PaintManagerUI.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Built once, on the first call, and shared by every MarkLinks run. The character class admits URL
// characters, so a trailing period or bracket is matched and must be trimmed afterwards.
const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:https?://|ftp://|mailto:|www\\.)[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Punctuation that ends a sentence rather than an address.
bool trailingPunctuation(QChar c)
{
    return QStringLiteral(".,;:!?)]'").contains(c);
}

// Shown text with its line breaks as `breakText`.
QString withBreaks(QString text, const QString& breakText)
{
    // The view stores breaks as QChar::LineSeparator; this turns them back into "\r\n" for
    // GetSelText or "\n" for the clipboard.
    text.replace(QChar::LineSeparator, breakText);
    return text;
}

// The control outside any list that currently shows a selection; null when there is none.
CRichEditUI* g_selectionHolder = nullptr;

}  // namespace

CRichEditUI::CRichEditUI() : CControlUI(new RichTextView(this)) {}

CRichEditUI::~CRichEditUI()
{
    // Cleared here so that SelectionHolder never returns a destroyed control.
    if (g_selectionHolder == this)
        g_selectionHolder = nullptr;
    // Detaching nulls the view's owner, so the view's later events no longer call back into this
    // object.
    if (RichTextView* view = View())
        view->detach();
}

RichTextView* CRichEditUI::View() const
{
    return static_cast<RichTextView*>(m_widget.data());
}

LPCTSTR CRichEditUI::GetClass() const
{
    return "RichEditUI";
}

void* CRichEditUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "RichEdit") ? this : CControlUI::GetInterface(name);
}

CDuiString CRichEditUI::GetText() const
{
    return m_sText;
}

void CRichEditUI::SetText(LPCTSTR text)
{
    // A null text is stored as an empty string; without a widget only the stored copy changes.
    m_sText = text != nullptr ? text : "";
    if (!m_widget)
        return;
    const QString shown = QString::fromUtf8(m_sText.GetData());
    // select(0, 0) notifies this control, so a held selection is released; setText alone resets
    // the positions silently.
    View()->select(0, 0);
    View()->setText(shown);
    View()->setAccessibleName(shown);
    // Ranges come from the view's converted text, so "\r\n" counts as one unit there.
    MarkLinks();
    NeedParentUpdate();  // the wrapped height may change
}

void CRichEditUI::SetAutoURLDetect(bool detect)
{
    m_bAutoUrl = detect;
    // MarkLinks clears m_links first, so turning detection off removes the underlines.
    MarkLinks();
}

void CRichEditUI::SetFont(int index)
{
    m_iFont = index;
    OnManagerChanged();
}

void CRichEditUI::SetTextColor(DWORD argb)
{
    m_dwTextColor = argb;
    // The view reads the colour on each paint, so a repaint is enough; 0 means the palette's text
    // colour.
    Invalidate();
}

void CRichEditUI::SetSel(long start, long end)
{
    const long length = View()->text().size();
    // Example: with 10 units, SetSel(3, -1) selects 3..10, and SetSel(12, 5) clamps start to 5,
    // leaving an empty selection at 5.
    if (end < 0 || end > length)
        end = length;  // -1 (or past the end) selects up to the end, as the platform does
    start = std::clamp(start, 0L, end);
    View()->select(int(start), int(end));
}

void CRichEditUI::GetSel(CHARRANGE& range) const
{
    // The anchor lies after the position when the selection was made backwards; min and max put
    // the range in order.
    range.cpMin = std::min(View()->anchor(), View()->position());
    range.cpMax = std::max(View()->anchor(), View()->position());
}

CDuiString CRichEditUI::GetSelText() const
{
    return CDuiString(withBreaks(View()->selectedText(), QStringLiteral("\r\n")).toStdString());
}

void CRichEditUI::Copy()
{
    const QString selected = View()->selectedText();
    // An empty selection leaves the clipboard untouched.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(withBreaks(selected, QStringLiteral("\n")));
}

CRichEditUI* CRichEditUI::SelectionHolder()
{
    return g_selectionHolder;
}

int CRichEditUI::HeightForWidth(int width)
{
    if (width <= 0 || !m_widget)
        return GetFixedHeight();
    // Example: 40 px of wrapped text with a top padding of 4 and a fixed height of 0 gives 44; a
    // fixed height of 60 gives 60.
    return std::max(GetFixedHeight(), View()->layoutHeight(width) + int(m_rcPadding.top));
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "readonly"))
        SetReadOnly(uiattr::toBool(value));
    else if (equalsNoCase(name, "autourl"))
        SetAutoURLDetect(uiattr::toBool(value));
    else if (equalsNoCase(name, "font"))
        SetFont(uiattr::toInt(value));
    else if (equalsNoCase(name, "textcolor"))
        SetTextColor(uiattr::toColor(value));
    else
        CControlUI::SetAttribute(name, value);
}

void CRichEditUI::OnLinkClicked(const CHARRANGE& range)
{
    // Only a control whose mask holds ENM_LINK and that has a manager notifies.
    if ((m_dwEventMask & ENM_LINK) == 0 || m_pManager == nullptr)
        return;
    ENLINK link;
    link.nmhdr.hwndFrom = m_pManager->GetPaintWindow();
    // idFrom carries the control pointer, so the receiver can tell which text was clicked.
    link.nmhdr.idFrom = reinterpret_cast<UINT_PTR>(this);
    link.nmhdr.code = EN_LINK;
    link.msg = WM_LBUTTONUP;
    link.chrg = range;
    // The message is sent, not posted, so the stack ENLINK stays valid while the window handles
    // it.
    SendMessageA(m_pManager->GetPaintWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link));
}

void CRichEditUI::OnContextMenu(const QPoint& position)
{
    TEventUI event;
    event.Type = UIEVENT_CONTEXTMENU;
    event.pSender = this;
    event.ptMouse = toPOINT(position);
    DoEvent(event);
}

CListUI* CRichEditUI::OwnerList() const
{
    // The nearest ancestor that answers "List" owns this text.
    for (CControlUI* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* list = static_cast<CListUI*>(parent->GetInterface("List")))
            return list;
    return nullptr;
}

// A press makes this row its list's current row and gives the list the keyboard, without
// scrolling it (the release must land where the press did).
void CRichEditUI::OnPressed()
{
    if (CListUI* list = OwnerList())
        list->SetCurrentText(this, true, true);
}

void CRichEditUI::OnSelectFrom(int position, bool extend)
{
    if (CListUI* list = OwnerList())
        list->BeginSelection(this, position, extend);
    else
        View()->select(extend ? View()->anchor() : position, position);
}

bool CRichEditUI::OnSelectTo(const QPoint& globalPoint)
{
    if (CListUI* list = OwnerList())
        return list->ExtendSelection(globalPoint);
    // The global point is mapped into the view; positionAt uses the nearest line when the pointer
    // is above or below the text.
    View()->select(View()->anchor(), View()->positionAt(View()->mapFromGlobal(globalPoint)));
    return View()->anchor() != View()->position();
}

void CRichEditUI::SelectRange(int start, int end)
{
    if (CListUI* list = OwnerList())
        list->SelectBetween(CListUI::TextPoint{this, start}, CListUI::TextPoint{this, end});
    else
        View()->select(start, end);
}

void CRichEditUI::OnSelectionChanged()
{
    if (OwnerList() != nullptr)
        return;  // the list holds the selection of its texts
    const bool selected = View()->anchor() != View()->position();
    // The holder is set to this before the previous control is cleared. The previous control's
    // OnSelectionChanged, run by its select(0, 0), then sees that it no longer holds the selection
    // and leaves the pointer on this.
    if (selected && g_selectionHolder != this) {
        CRichEditUI* previous = g_selectionHolder;
        g_selectionHolder = this;
        if (previous != nullptr)
            previous->View()->select(0, 0);
    } else if (!selected && g_selectionHolder == this) {
        // Collapsing this control's own selection releases the holder role.
        g_selectionHolder = nullptr;
    }
}

void CRichEditUI::OnManagerChanged()
{
    if (m_pManager != nullptr && m_widget) {
        View()->setTextFont(m_pManager->GetFont(m_iFont));
        // Another font changes the wrapped height, so the parent must lay out again.
        NeedParentUpdate();
    }
}

// Finds the addresses in the text; the view underlines them.
void CRichEditUI::MarkLinks()
{
    // Cleared first so that, with detection off or no widget, no stale ranges remain.
    m_links.clear();
    if (m_bAutoUrl && m_widget) {
        const QString text = View()->text();
        for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            long start = match.capturedStart();
            long end = match.capturedEnd();
            while (end > start && trailingPunctuation(text.at(int(end - 1))))
                --end;
            if (end <= start)
                continue;
            CHARRANGE range;
            range.cpMin = start;
            range.cpMax = end;
            m_links.push_back(range);
        }
    }
    // An empty list is also passed, which removes the old underlines.
    if (m_widget)
        View()->setLinkRanges(m_links);
}
