#pragma once

#include "platform/ui/UIDefs.h"

#include <QTextLayout>
#include <QWidget>

#include <vector>

class CRichEditUI;
class QAccessibleInterface;

// The Qt view of a rich-edit control: a light widget that lays its text out with one
// QTextLayout, wrapped at a given width, draws it, and handles selection with the mouse and
// link clicks itself (a text document, let alone a text view, per message row costs tens of
// kilobytes).
class RichTextView : public QWidget {
public:
    explicit RichTextView(CRichEditUI* owner);
    void detach() { owner_ = nullptr; }

    void setText(const QString& text);
    // The shown text (line breaks inside it as QChar::LineSeparator).
    QString text() const { return layout_.text(); }
    void setTextFont(const QFont& font);
    void setLinkRanges(const std::vector<CHARRANGE>& links);
    // Lays the text out at `width` (when it changed) and gives its height.
    int layoutHeight(int width);

    // The selection as anchor and cursor positions (equal: none).
    int anchor() const { return anchor_; }
    int position() const { return position_; }
    void select(int anchor, int position);
    QString selectedText() const;
    // The cursor position nearest to `point`.
    int positionAt(const QPoint& point) const;
    // The link range under `point`; null when there is none.
    const CHARRANGE* linkAt(const QPoint& point) const;
    // The rectangle (widget coordinates) of the character at `position`.
    QRect characterRect(int position) const;
    // The rectangle the laid-out text covers.
    QRect textRect() const;
    // Draws the keyboard focus frame (the current text of a focused list).
    void setFocusMark(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A left press: the owner learns of it and a drag starts; the position pressed, or -1
    // for another button.
    int beginPress(QMouseEvent* event);
    void dragTo(const QPoint& point);
    void invalidateLayout();
    void relayout(int width);
    // The laid-out line at height `y`, the nearest one above or below the text; -1: none.
    int lineAt(qreal y) const;

    CRichEditUI* owner_;
    QTextLayout layout_;
    std::vector<CHARRANGE> links_;
    int wrapWidth_ = -1;
    int textHeight_ = 0;
    int anchor_ = 0;
    int position_ = 0;
    bool dragging_ = false;
    bool dragged_ = false;
    bool focusMark_ = false;
};

// Screen readers see a text row as a list item named by its text (an accessibility factory).
QAccessibleInterface* accessibleTextRow(const QString& key, QObject* object);
