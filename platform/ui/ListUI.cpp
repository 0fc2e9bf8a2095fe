/*
 * Builds a list from a hidden header row and a body that sits in a scroll area. The scroll area
 * holds the keyboard focus for the whole list and passes keys and focus changes to CListUI.
 * CListUI lays out the body at a width that depends on whether a scroll bar is needed. It keeps a
 * current rich text for keyboard moves and copying. It also keeps a selection that can span texts,
 * stored as anchor and focus TextPoints and shown by each RichTextView. List elements select and
 * highlight themselves through the list that owns them, using the item colours from m_listInfo.
 */
#include "platform/ui/ListUI.h"

#include "platform/ui/PaintManagerUI.h"
#include "platform/ui/RichEditUI.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>

namespace {

// The scrolling area of a list, which takes the keyboard for the whole list.
class ListScrollArea : public QScrollArea {
public:
    // StrongFocus lets both Tab and a click give the list the keyboard.
    explicit ListScrollArea(CListUI* owner) : owner_(owner) { setFocusPolicy(Qt::StrongFocus); }
    // Once detached, keys go on to the window and focus changes are no longer reported.
    void detach() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (owner_ == nullptr || !owner_->OnKey(event->key(), event->modifiers()))
            event->ignore();  // on to the window
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QScrollArea::focusInEvent(event);
        // Focus gained by a mouse press is reported as "by pointer", so OnFocusChanged does not
        // choose a current text itself.
        if (owner_ != nullptr)
            owner_->OnFocusChanged(true, event->reason() == Qt::MouseFocusReason);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QScrollArea::focusOutEvent(event);
        if (owner_ != nullptr)
            owner_->OnFocusChanged(false, false);
    }

private:
    CListUI* owner_;
};


}  // namespace

// Gives the list's scroll area the List accessible role; any other object gets null.
QAccessibleInterface* accessibleListArea(const QString&, QObject* object)
{
    if (auto* area = dynamic_cast<ListScrollArea*>(object))
        return new QAccessibleWidget(area, QAccessible::List);
    return nullptr;
}

CListBodyUI::CListBodyUI(CListUI* owner) : m_pOwner(owner) {}

void CListBodyUI::EndDown()
{
    // Pending layout is applied first so the scroll bar's maximum includes the newest items.
    if (m_pManager != nullptr)
        m_pManager->FlushPendingLayout();
    QScrollBar* bar = m_pOwner->ScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CListBodyUI::LineDown()
{
    if (m_pManager != nullptr)
        m_pManager->FlushPendingLayout();
    m_pOwner->ScrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CListBodyUI::SetPos(const QRect& rect)
{
    // Following the end only while the end is shown: a list the user has scrolled up stays
    // where it is (a press must not move what is under the pointer).
    QScrollBar* bar = m_pOwner->ScrollArea()->verticalScrollBar();
    // This must be read before the base SetPos changes the scroll range.
    const bool atEnd = bar->value() >= bar->maximum();
    CVerticalLayoutUI::SetPos(rect);
    if (m_bAutoScrollBottom && atEnd)
        bar->setValue(bar->maximum());
    if (m_widget)
        m_widget->move(0, -bar->value());  // the scroll position, which a new geometry resets
}

// The header and body are the container's two items, in that order. All list items go into the
// body.
CListUI::CListUI()
    : m_pHeader(new CHorizontalLayoutUI), m_pList(new CListBodyUI(this)), m_scrollArea(new ListScrollArea(this))
{
    // The scroll area is a child of the list's own widget and is placed by SetPos.
    m_scrollArea->setParent(m_widget.data());
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setWidgetResizable(false);
    // A style sheet polishes every widget below the one it is set on (several kilobytes per
    // widget, per item): only the scroll bar gets one.
    applyThinScrollBarStyle(m_scrollArea->verticalScrollBar());
    // Neither the viewport nor the body paints a background, so the list's background shows
    // through.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setWidget(m_pList->GetWidget());
    m_pList->GetWidget()->setAutoFillBackground(false);  // setWidget turns it on
    m_pHeader->SetVisible(false);
    m_pHeader->GetWidget()->setParent(m_widget.data());
    m_pHeader->GetWidget()->hide();
    m_items = {m_pHeader, m_pList};  // owned and destroyed by the container
}

CListUI::~CListUI()
{
    static_cast<ListScrollArea*>(m_scrollArea)->detach();  // its focus may move while the tree goes
}

LPCTSTR CListUI::GetClass() const
{
    return "ListUI";
}

void* CListUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "List") ? this : CVerticalLayoutUI::GetInterface(name);
}

bool CListUI::AddAt(CControlUI* control, int index)
{
    return m_pList->AddAt(control, index);
}

bool CListUI::RemoveAt(int index)
{
    m_pCurrentText = nullptr;  // it may go with the item, and so may the selection's ends
    m_anchor = m_focus = TextPoint{};
    return m_pList->RemoveAt(index);
}

void CListUI::RemoveAll()
{
    m_pCurrentText = nullptr;
    m_anchor = m_focus = TextPoint{};
    m_pList->RemoveAll();
}

int CListUI::GetCount() const
{
    return m_pList->GetCount();
}

CControlUI* CListUI::GetItemAt(int index) const
{
    return m_pList->GetItemAt(index);
}

int CListUI::GetItemIndex(CControlUI* control) const
{
    return m_pList->GetItemIndex(control);
}

bool CListUI::SetItemIndex(CControlUI* control, int index)
{
    return m_pList->SetItemIndex(control, index);
}

void CListUI::EndDown()
{
    m_pList->EndDown();
}

void CListUI::LineDown()
{
    m_pList->LineDown();
}

// The width is ignored: the list is as high as its fixed or minimum height, whichever is larger,
// and longer content scrolls.
int CListUI::HeightForWidth(int)
{
    return std::max(GetFixedHeight(), GetMinHeight());
}

void CListUI::SetAutoDestroy(bool on)
{
    m_pList->SetAutoDestroy(on);  // the items; the header and body stay the list's own
}

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    // Item attributes are kept in m_listInfo; for example, elements read the selected and hot
    // background colours from it when painting.
    if (equalsNoCase(name, "itemfont"))
        m_listInfo.nFont = uiattr::toInt(value);
    else if (equalsNoCase(name, "itemtextpadding"))
        m_listInfo.rcTextPadding = uiattr::toRect(value);
    else if (equalsNoCase(name, "itemtextcolor"))
        m_listInfo.dwTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemselectedtextcolor"))
        m_listInfo.dwSelectedTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemselectedbkcolor"))
        m_listInfo.dwSelectedBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemhottextcolor"))
        m_listInfo.dwHotTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemhotbkcolor"))
        m_listInfo.dwHotBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemdisabledtextcolor"))
        m_listInfo.dwDisabledTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemshowhtml"))
        m_listInfo.bShowHtml = uiattr::toBool(value);
    else
        CVerticalLayoutUI::SetAttribute(name, value);
}

bool CListUI::SelectItem(int index)
{
    // An index of -1 clears the selection. An out-of-range index returns false and changes
    // nothing.
    if (index < -1 || index >= GetCount())
        return false;
    // The previously selected item, if it is a list element, loses its mark before the new one
    // gets it.
    if (auto* old = dynamic_cast<CListContainerElementUI*>(GetItemAt(m_iCurSel))) {
        old->m_bSelected = false;
        old->Invalidate();
    }
    m_iCurSel = index;
    if (auto* item = dynamic_cast<CListContainerElementUI*>(GetItemAt(index))) {
        item->m_bSelected = true;
        item->Invalidate();
    }
    return true;
}

void CListUI::SetPos(const QRect& rect)
{
    CControlUI::SetPos(rect);
    // The area is in the list's own coordinates, less its insets. A visible header takes its fixed
    // height off the top.
    QRect area = InnerRect(QRect(QPoint(0, 0), rect.size()));
    if (m_pHeader->IsVisible()) {
        const int height = m_pHeader->GetFixedHeight();
        m_pHeader->SetPos(QRect(area.left(), area.top(), area.width(), height));
        area.setTop(area.top() + height);
    }
    m_scrollArea->setGeometry(area);
    // Wrapped items grow when the scroll bar narrows the body: try the width the last pass
    // used first, so that a pass usually lays the texts out once.
    const int barWidth = m_scrollArea->verticalScrollBar()->sizeHint().width();
    // Example: a 300-pixel area and a 10-pixel bar give 300 and 290. If the body was 290 wide last
    // time, 290 is tried first and widened to 300 when the content fits the height. If the content
    // at 300 is 250 high in a 200-high area, the body goes back to 290.
    const int fullWidth = std::max(0, area.width());
    const int narrowWidth = std::max(0, fullWidth - barWidth);
    const bool hadBar = m_pList->GetWidget()->width() == narrowWidth && narrowWidth != fullWidth;
    int width = hadBar ? narrowWidth : fullWidth;
    int content = m_pList->HeightForWidth(width);
    if (hadBar && content <= area.height()) {
        width = fullWidth;
        content = m_pList->HeightForWidth(width);
    }
    if (width == fullWidth && content > area.height()) {
        width = narrowWidth;
        content = m_pList->HeightForWidth(width);
    }
    // The body is never shorter than the visible area, so it always fills the viewport.
    m_pList->SetPos(QRect(0, 0, width, std::max(content, area.height())));
}

std::vector<CRichEditUI*> CListUI::GetTexts()
{
    std::vector<CRichEditUI*> texts;
    // This collects every visible rich text the search passes, in tree order. The visitor returns
    // false each time.
    m_pList->FindControl([&texts](CControlUI* control) {
        if (auto* text = static_cast<CRichEditUI*>(control->GetInterface("RichEdit")); text != nullptr && text->IsVisible())
            texts.push_back(text);
        return false;
    });
    return texts;
}

CRichEditUI* CListUI::GetCurrentText()
{
    // The stored pointer is checked against the visible texts on each call; a text that was hidden
    // or removed clears it.
    if (m_pCurrentText == nullptr)
        return nullptr;
    const std::vector<CRichEditUI*> texts = GetTexts();
    if (std::find(texts.begin(), texts.end(), m_pCurrentText) == texts.end())
        m_pCurrentText = nullptr;
    return m_pCurrentText;
}

void CListUI::MarkCurrent(bool on)
{
    if (CRichEditUI* current = GetCurrentText())
        if (auto* view = static_cast<RichTextView*>(current->GetWidget()))
            view->setFocusMark(on);
}

void CListUI::SetCurrentText(CRichEditUI* text, bool focus, bool byPointer)
{
    // The old text's focus mark is removed before the current text changes.
    MarkCurrent(false);
    m_pCurrentText = text;
    // This uses the mouse reason, so the focus event does not pick a different current text.
    if (focus && !m_scrollArea->hasFocus())
        m_scrollArea->setFocus(Qt::MouseFocusReason);
    const bool focused = m_scrollArea->hasFocus();
    MarkCurrent(focused);
    QWidget* widget = text != nullptr ? text->GetWidget() : nullptr;
    if (widget == nullptr || !focused)
        return;
    // Only keyboard moves scroll the row into view; a press leaves the scroll position alone.
    if (QWidget* row = widget->parentWidget(); row != nullptr && !byPointer)
        m_scrollArea->ensureWidgetVisible(row, 0, 0);
    // Assistive tools are told that focus moved to this text.
    QAccessibleEvent event(widget, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void CListUI::BeginSelection(CRichEditUI* text, int position, bool extend)
{
    // Extending keeps the old anchor, as with a shifted press, unless there is none yet.
    if (!extend || m_anchor.text == nullptr)
        m_anchor = TextPoint{text, position};
    m_focus = TextPoint{text, position};
    ApplySelection();
}

bool CListUI::ExtendSelection(const QPoint& globalPoint)
{
    const std::vector<CRichEditUI*> texts = GetTexts();
    if (texts.empty() || m_anchor.text == nullptr)
        return false;
    // Past the top or bottom of the visible part, the list scrolls on with the drag.
    const QWidget* viewport = m_scrollArea->viewport();
    const int y = viewport->mapFromGlobal(globalPoint).y();
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // Each call scrolls one step at most, so the drag keeps scrolling while further move events
    // come in.
    if (y < 0)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport->height())
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The text whose row holds the pointer's height; above the first or below the last: those.
    TextPoint focus{texts.front(), 0};
    // The last text whose row top is at or above the pointer wins. A pointer above the first row
    // keeps position 0 of the first text.
    for (CRichEditUI* text : texts) {
        const auto* view = static_cast<RichTextView*>(text->GetWidget());
        const QWidget* row = view->parentWidget() != nullptr ? view->parentWidget() : view;
        const int top = row->mapToGlobal(QPoint(0, 0)).y();
        if (globalPoint.y() < top)
            break;
        focus = TextPoint{text, view->positionAt(view->mapFromGlobal(globalPoint))};
    }
    m_focus = focus;
    ApplySelection();
    // The result says whether anything is selected now.
    return HasSelection();
}

void CListUI::SelectBetween(const TextPoint& anchor, const TextPoint& focus)
{
    m_anchor = anchor;
    m_focus = focus;
    ApplySelection();
}

void CListUI::SelectAll()
{
    const std::vector<CRichEditUI*> texts = GetTexts();
    if (texts.empty())
        return;
    const auto* last = static_cast<RichTextView*>(texts.back()->GetWidget());
    SelectBetween(TextPoint{texts.front(), 0}, TextPoint{texts.back(), int(last->text().size())});
}

void CListUI::ClearSelection()
{
    // Null ends are not found among the texts, so ApplySelection clears every text.
    SelectBetween(TextPoint{}, TextPoint{});
}

// Each text shows its part of the selection: all of it between the two ends, from or to the
// position at the ends.
void CListUI::ApplySelection()
{
    const std::vector<CRichEditUI*> texts = GetTexts();
    const auto indexOf = [&texts](const CRichEditUI* text) {
        const auto found = std::find(texts.begin(), texts.end(), text);
        return found == texts.end() ? -1 : int(found - texts.begin());
    };
    TextPoint first = m_anchor;
    TextPoint last = m_focus;
    int from = indexOf(first.text);
    int to = indexOf(last.text);
    // If either end's text is gone or hidden, the selection is reset and every text is cleared.
    if (from < 0 || to < 0) {
        m_anchor = m_focus = TextPoint{};
        from = to = -1;
    } else if (from > to || (from == to && first.position > last.position)) {
        std::swap(first, last);
        std::swap(from, to);
    }
    for (int i = 0; i < int(texts.size()); ++i) {
        auto* view = static_cast<RichTextView*>(texts[size_t(i)]->GetWidget());
        const int length = int(view->text().size());
        if (i < from || i > to)
            view->select(0, 0);
        else
            view->select(i == from ? first.position : 0, i == to ? last.position : length);
    }
}

bool CListUI::HasSelection()
{
    for (CRichEditUI* text : GetTexts()) {
        const auto* view = static_cast<RichTextView*>(text->GetWidget());
        // A text has a selection when its anchor and cursor position differ.
        if (view->anchor() != view->position())
            return true;
    }
    return false;
}

std::string CListUI::GetSelectedText()
{
    QStringList lines;
    for (CRichEditUI* text : GetTexts()) {
        const auto* view = static_cast<RichTextView*>(text->GetWidget());
        if (view->anchor() != view->position())
            lines << view->selectedText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

void CListUI::CopySelection(CRichEditUI* fallback)
{
    // With nothing selected, the whole of the given text is copied, or else the whole of the
    // current text.
    if (HasSelection()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(GetSelectedText()));
        return;
    }
    if (fallback == nullptr)
        fallback = GetCurrentText();
    if (fallback != nullptr)
        QGuiApplication::clipboard()->setText(QString::fromUtf8(fallback->GetText().GetData()));
}

bool CListUI::OnKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Copy and select-all work even when the list has no texts.
    if (key == Qt::Key_C && (modifiers & Qt::ControlModifier)) {
        CopySelection();
        return true;
    }
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
        SelectAll();
        return true;
    }
    const std::vector<CRichEditUI*> texts = GetTexts();
    if (texts.empty())
        return false;
    const auto found = std::find(texts.begin(), texts.end(), GetCurrentText());
    const int current = found == texts.end() ? -1 : int(found - texts.begin());
    const int last = int(texts.size()) - 1;
    // A page is the number of rows of kListRowHeight that fit in the viewport, at least 1.
    const int page = std::max(1, m_scrollArea->viewport()->height() / kListRowHeight);
    int next = current;
    switch (key) {
    case Qt::Key_Up:
        // With no current text, Up and PageUp start from the last text. Down goes to the first
        // text, because -1 + 1 is 0.
        next = current < 0 ? last : current - 1;
        break;
    case Qt::Key_Down:
        next = current + 1;
        break;
    case Qt::Key_PageUp:
        next = current < 0 ? last : current - page;
        break;
    case Qt::Key_PageDown:
        next = current + page;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return false;
    }
    // Clamping lands moves past either end on the first or last text; for example, PageDown near
    // the end lands on the last one.
    SetCurrentText(texts[size_t(std::clamp(next, 0, last))]);
    return true;
}

// The keyboard arrives: the current text is kept, else the first one in view becomes it (a
// press makes the pressed text current itself, and nothing scrolls).
void CListUI::OnFocusChanged(bool focused, bool byPointer)
{
    // On losing focus, on a press, or when a current text is kept, only the focus mark changes.
    if (!focused || byPointer || GetCurrentText() != nullptr) {
        MarkCurrent(focused);
        return;
    }
    const std::vector<CRichEditUI*> texts = GetTexts();
    const QWidget* viewport = m_scrollArea->viewport();
    for (CRichEditUI* text : texts) {
        const QWidget* widget = text->GetWidget();
        // The first text whose bottom edge lies below the viewport's top becomes current.
        if (widget != nullptr && widget->mapTo(viewport, QPoint(0, widget->height())).y() > 0) {
            SetCurrentText(text);
            return;
        }
    }
    // If every text lies above the view, the last one becomes current.
    if (!texts.empty())
        SetCurrentText(texts.back());
}

LPCTSTR CListContainerElementUI::GetClass() const
{
    return "ListContainerElementUI";
}

void* CListContainerElementUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "ListItem") ? this : CContainerUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        SetHot(true);
        break;
    case UIEVENT_MOUSELEAVE:
        SetHot(false);
        break;
    case UIEVENT_BUTTONDOWN:
        // A press is consumed even on a disabled item, but only an enabled item becomes selected.
        if (IsEnabled())
            Select();
        event.handled = true;
        break;
    default:
        CContainerUI::DoEvent(event);
    }
}

CListUI* CListContainerElementUI::GetOwnerList() const
{
    // The first ancestor answering "List" is the owner; the body sits between the item and that
    // list.
    for (CControlUI* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* list = static_cast<CListUI*>(parent->GetInterface("List")))
            return list;
    return nullptr;
}

bool CListContainerElementUI::Select(bool select)
{
    CListUI* list = GetOwnerList();
    // Outside a list, the item keeps its selected state on its own.
    if (list == nullptr) {
        m_bSelected = select;
        Invalidate();
        return true;
    }
    if (select)
        return list->SelectItem(list->GetItemIndex(this));
    // Deselecting clears the list's selection only when this item is the selected one.
    if (m_bSelected)
        list->SelectItem(-1);
    return true;
}

void CListContainerElementUI::SetHot(bool hot)
{
    m_bHot = hot;
    Invalidate();
}

void CListContainerElementUI::PaintBkColor(QPainter& painter)
{
    CListUI* list = GetOwnerList();
    // Selected beats hot. A colour of 0 falls back to the container's own background.
    DWORD state = 0;
    if (list != nullptr && m_bSelected)
        state = list->GetListInfo()->dwSelectedBkColor;
    else if (list != nullptr && m_bHot)
        state = list->GetListInfo()->dwHotBkColor;
    if (state == 0)
        CContainerUI::PaintBkColor(painter);
    else
        FillBkColor(painter, state);
}
