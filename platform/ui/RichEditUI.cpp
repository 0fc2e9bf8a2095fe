#include "platform/ui/RichEditUI.h"

#include "platform/ui/ListUI.h"
#include "platform/ui/PaintManagerUI.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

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
    text.replace(QChar::LineSeparator, breakText);
    return text;
}

CRichEditUI* g_selectionHolder = nullptr;

// Screen readers see a text row as a list item named by its text.
QAccessibleInterface* accessibleRow(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<RichTextView*>(object))
        return new QAccessibleWidget(view, QAccessible::ListItem);
    return nullptr;
}

}  // namespace

RichTextView::RichTextView(CRichEditUI* owner) : owner_(owner)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleRow), true);
    (void)accessibleInstalled;
    setMouseTracking(true);  // the hand cursor over links
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::NoFocus);  // keys reach the texts through their list
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
}

void RichTextView::setText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    anchor_ = position_ = 0;
    links_.clear();
    layout_.clearFormats();
    layout_.setText(shown);
    invalidateLayout();
}

void RichTextView::setTextFont(const QFont& font)
{
    layout_.setFont(font);
    invalidateLayout();
}

// Links are underlined in the link colour.
void RichTextView::setLinkRanges(const std::vector<CHARRANGE>& links)
{
    links_ = links;
    QList<QTextLayout::FormatRange> formats;
    for (const CHARRANGE& link : links) {
        QTextLayout::FormatRange range;
        range.start = int(link.cpMin);
        range.length = int(link.cpMax - link.cpMin);
        range.format.setFontUnderline(true);
        range.format.setForeground(QColor(0x1A, 0x73, 0xE8));
        formats.append(range);
    }
    layout_.setFormats(formats);
    invalidateLayout();
}

// Lays the text out again at the view's width once it has one (else when asked for a height).
void RichTextView::invalidateLayout()
{
    wrapWidth_ = -1;
    if (width() > 0)
        relayout(width());
    update();
}

int RichTextView::layoutHeight(int width)
{
    relayout(width);
    return textHeight_;
}

void RichTextView::relayout(int width)
{
    width = std::max(1, width);
    if (width == wrapWidth_)
        return;
    wrapWidth_ = width;
    qreal y = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_.endLayout();
    textHeight_ = int(std::ceil(y));
}

int RichTextView::lineAt(qreal y) const
{
    const int count = layout_.lineCount();
    if (count == 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (y < layout_.lineAt(i).rect().bottom())
            return i;
    return count - 1;
}

void RichTextView::select(int anchor, int position)
{
    const int last = int(layout_.text().size());
    anchor = std::clamp(anchor, 0, last);
    position = std::clamp(position, 0, last);
    if (anchor == anchor_ && position == position_)
        return;
    anchor_ = anchor;
    position_ = position;
    update();
    if (owner_ != nullptr)
        owner_->OnSelectionChanged();
}

QString RichTextView::selectedText() const
{
    const int start = std::min(anchor_, position_);
    return layout_.text().mid(start, std::abs(position_ - anchor_));
}

int RichTextView::positionAt(const QPoint& point) const
{
    const int index = lineAt(point.y());
    return index < 0 ? 0 : layout_.lineAt(index).xToCursor(point.x());
}

const CHARRANGE* RichTextView::linkAt(const QPoint& point) const
{
    const int index = lineAt(point.y());
    if (index < 0)
        return nullptr;
    const QTextLine line = layout_.lineAt(index);
    if (!line.rect().contains(point) || point.x() >= line.naturalTextWidth())
        return nullptr;
    const long position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    for (const CHARRANGE& link : links_)
        if (position >= link.cpMin && position < link.cpMax)
            return &link;
    return nullptr;
}

QRect RichTextView::characterRect(int position) const
{
    const QTextLine line = layout_.lineForTextPosition(position);
    if (!line.isValid())
        return QRect();
    const qreal left = line.cursorToX(position);
    const qreal right = position + 1 <= line.textStart() + line.textLength() ? line.cursorToX(position + 1) : left + 1;
    return QRectF(left, line.y(), std::max<qreal>(1, right - left), line.height()).toRect();
}

QRect RichTextView::textRect() const
{
    return QRect(0, 0, int(std::ceil(layout_.boundingRect().width())), textHeight_);
}

void RichTextView::setFocusMark(bool on)
{
    if (focusMark_ != on) {
        focusMark_ = on;
        update();
    }
}

void RichTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const DWORD argb = owner_ != nullptr ? owner_->GetTextColor() : 0;
    painter.setPen(argb != 0 ? colorFromArgb(argb) : palette().color(QPalette::Text));
    QList<QTextLayout::FormatRange> selections;
    if (anchor_ != position_) {
        QTextLayout::FormatRange selected;
        selected.start = std::min(anchor_, position_);
        selected.length = std::abs(position_ - anchor_);
        selected.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
        selections.append(selected);
    }
    layout_.draw(&painter, QPointF(0, 0), selections, event->rect());
    if (focusMark_) {
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void RichTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() > 0)
        relayout(width());
}

int RichTextView::beginPress(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || owner_ == nullptr)
        return -1;
    owner_->OnPressed();
    dragging_ = true;
    return positionAt(event->position().toPoint());
}

void RichTextView::dragTo(const QPoint& point)
{
    if (owner_ != nullptr)
        dragged_ = owner_->OnSelectTo(mapToGlobal(point)) || dragged_;
}

void RichTextView::mousePressEvent(QMouseEvent* event)
{
    const int position = beginPress(event);
    if (position < 0)
        return;
    dragged_ = false;
    owner_->OnSelectFrom(position, (event->modifiers() & Qt::ShiftModifier) != 0);
    dragged_ = (event->modifiers() & Qt::ShiftModifier) != 0;  // a Shift+click selects; it opens nothing
}

void RichTextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (dragging_)
        dragTo(point);
    const Qt::CursorShape shape = !dragging_ && linkAt(point) != nullptr ? Qt::PointingHandCursor : Qt::IBeamCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
}

void RichTextView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;  // the selection is where the last move left it
    if (dragged_ || owner_ == nullptr)
        return;
    if (const CHARRANGE* link = linkAt(event->position().toPoint())) {
        const CHARRANGE range = *link;
        owner_->OnLinkClicked(range);
    }
}

// Selects the word under the pointer; a drag goes on from it and the release is no link click.
void RichTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int position = beginPress(event);
    if (position < 0)
        return;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout_.text());
    words.setPosition(position);
    const qsizetype before = words.isAtBoundary() ? position : words.toPreviousBoundary();
    words.setPosition(position);
    const qsizetype after = words.toNextBoundary();
    const int start = int(std::max<qsizetype>(0, before));
    const int end = after < 0 ? int(layout_.text().size()) : int(after);
    owner_->SelectRange(start, end);
    dragged_ = true;
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (owner_ != nullptr)
        owner_->OnContextMenu(event->pos());
    event->accept();
}

CRichEditUI::CRichEditUI() : CControlUI(new RichTextView(this)) {}

CRichEditUI::~CRichEditUI()
{
    if (g_selectionHolder == this)
        g_selectionHolder = nullptr;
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
    m_sText = text != nullptr ? text : "";
    if (!m_widget)
        return;
    const QString shown = QString::fromUtf8(m_sText.GetData());
    View()->select(0, 0);
    View()->setText(shown);
    View()->setAccessibleName(shown);
    MarkLinks();
    NeedParentUpdate();  // the wrapped height may change
}

void CRichEditUI::SetAutoURLDetect(bool detect)
{
    m_bAutoUrl = detect;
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
    Invalidate();
}

void CRichEditUI::SetSel(long start, long end)
{
    const long length = View()->text().size();
    if (end < 0 || end > length)
        end = length;  // -1 (or past the end) selects up to the end, as the platform does
    start = std::clamp(start, 0L, end);
    View()->select(int(start), int(end));
}

void CRichEditUI::GetSel(CHARRANGE& range) const
{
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
    if ((m_dwEventMask & ENM_LINK) == 0 || m_pManager == nullptr)
        return;
    ENLINK link;
    link.nmhdr.hwndFrom = m_pManager->GetPaintWindow();
    link.nmhdr.idFrom = reinterpret_cast<UINT_PTR>(this);
    link.nmhdr.code = EN_LINK;
    link.msg = WM_LBUTTONUP;
    link.chrg = range;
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
    if (selected && g_selectionHolder != this) {
        CRichEditUI* previous = g_selectionHolder;
        g_selectionHolder = this;
        if (previous != nullptr)
            previous->View()->select(0, 0);
    } else if (!selected && g_selectionHolder == this) {
        g_selectionHolder = nullptr;
    }
}

void CRichEditUI::OnManagerChanged()
{
    if (m_pManager != nullptr && m_widget) {
        View()->setTextFont(m_pManager->GetFont(m_iFont));
        NeedParentUpdate();
    }
}

// Finds the addresses in the text; the view underlines them.
void CRichEditUI::MarkLinks()
{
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
    if (m_widget)
        View()->setLinkRanges(m_links);
}
