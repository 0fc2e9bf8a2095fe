/*
 * RichTextView draws one CRichEditUI's text from a single QTextLayout and turns mouse input into
 * calls on that owner. Changing the text, font or links drops the cached wrap width and lays the
 * text out again at the widget's width, or at the width later passed to layoutHeight; relayout
 * skips the work when the width is unchanged. The selection is the pair anchor_/position_, clamped
 * to the text and painted as an extra highlight format, and each change made through select is
 * reported to the owner. During a press, move and release, dragging_ and dragged_ tell a drag or a
 * Shift+click apart from a plain click, which alone may fire the owner's OnLinkClicked.
 */
#include "platform/ui/RichTextView.h"

#include "platform/ui/RichEditUI.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

// Returns a list-item interface for a RichTextView and null for any other object, declining it;
// the key is not used.
QAccessibleInterface* accessibleTextRow(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<RichTextView*>(object))
        return new QAccessibleWidget(view, QAccessible::ListItem);
    return nullptr;
}

RichTextView::RichTextView(CRichEditUI* owner) : owner_(owner)
{
    // Move events then arrive with no button held, which the hand cursor over links needs.
    setMouseTracking(true);  // the hand cursor over links
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::NoFocus);  // keys reach the texts through their list
    QTextOption option;
    // A long word or address with no word boundary that fits is broken anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
}

void RichTextView::setText(const QString& text)
{
    QString shown = text;
    // "\r\n" is replaced first so it becomes one break, not two. Example: "a\r\nb" becomes "a", a
    // LineSeparator and "b", 3 units.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // The selection resets without notifying the owner; SetText clears it through select
    // beforehand.
    anchor_ = position_ = 0;
    links_.clear();
    // Old link formats would otherwise fall on the wrong ranges of the new text.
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
    // This replaces all earlier formats; they take effect when the text is laid out again.
    layout_.setFormats(formats);
    invalidateLayout();
}

// Lays the text out again at the view's width once it has one (else when asked for a height).
void RichTextView::invalidateLayout()
{
    // -1 never equals a real wrap width (relayout uses at least 1), so the next relayout always
    // runs.
    wrapWidth_ = -1;
    // A widget with no width yet waits for resizeEvent or layoutHeight.
    if (width() > 0)
        relayout(width());
    update();
}

int RichTextView::layoutHeight(int width)
{
    // This lays the text out at the requested width, replacing any layout at the widget's width; a
    // later resize to that width costs nothing.
    relayout(width);
    return textHeight_;
}

void RichTextView::relayout(int width)
{
    // A zero or negative width lays out at 1 px.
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
    // Example: three lines of 16.4 px give y = 49.2, so the height is 50.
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
    // An unchanged selection neither repaints nor notifies, which ends the owner's holder exchange
    // after one round.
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
    // xToCursor gives the nearest cursor position between characters; with no lines it is 0.
    return index < 0 ? 0 : layout_.lineAt(index).xToCursor(point.x());
}

const CHARRANGE* RichTextView::linkAt(const QPoint& point) const
{
    const int index = lineAt(point.y());
    if (index < 0)
        return nullptr;
    const QTextLine line = layout_.lineAt(index);
    // Because lineAt picks the nearest line, a point above or below the text, or right of the
    // line's text, is rejected here.
    if (!line.rect().contains(point) || point.x() >= line.naturalTextWidth())
        return nullptr;
    // CursorOnCharacter gives the character under x rather than the nearest boundary, so the right
    // half of a link's last character still counts.
    const long position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    // The returned pointer points into links_ and is valid only until setLinkRanges replaces them.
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
    // The width reaches the next cursor position; a line's last position gets 1 px.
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
        // The Active group keeps the highlight from dimming when the window is inactive.
        selected.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
        selections.append(selected);
    }
    layout_.draw(&painter, QPointF(0, 0), selections, event->rect());
    if (focusMark_) {
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px dotted frame on pixel centres inside the widget.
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
    // The press is accepted for every button so it does not pass to the parent.
    event->accept();
    if (event->button() != Qt::LeftButton || owner_ == nullptr)
        return -1;
    // The owner learns of the press (a list makes this row current) before the selection starts.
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
    // Reset before OnSelectFrom, then set for Shift, so a Shift+click release opens no link.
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
    // The link is copied before the call, since the handler may replace links_ and leave the
    // pointer dangling.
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
    // Example: in "hello world", a double-click at 7 takes the previous boundary 6 and the next
    // boundary 11, selecting "world"; at 6 itself the start is 6.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, layout_.text());
    words.setPosition(position);
    const qsizetype before = words.isAtBoundary() ? position : words.toPreviousBoundary();
    words.setPosition(position);
    const qsizetype after = words.toNextBoundary();
    const int start = int(std::max<qsizetype>(0, before));
    // toNextBoundary returns -1 at the end of the text, which here becomes the text length.
    const int end = after < 0 ? int(layout_.text().size()) : int(after);
    owner_->SelectRange(start, end);
    // The release then fires no link; because beginPress set dragging_, a drag extends from the
    // word.
    dragged_ = true;
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (owner_ != nullptr)
        owner_->OnContextMenu(event->pos());
    event->accept();
}
