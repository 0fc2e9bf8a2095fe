/*
 * Maps DrawText-style calls onto Qt. Style flags become Qt alignment flags, and fonts come from
 * the manager's table, or from the painter's font when there is no manager. Plain text is measured
 * with QFontMetrics and drawn with drawText; HTML is laid out in a QTextDocument and placed by
 * hand using the same flags. Both save and restore the painter, so font, pen, clip and translation
 * are not left changed for the caller.
 */
#include "platform/ui/RenderEngine.h"

#include "platform/ui/ControlUI.h"
#include "platform/ui/PaintManagerUI.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

namespace {

// Keeps the top-left corner and sets right and bottom from the size.
void setSize(RECT& rect, const QSize& size)
{
    rect.right = rect.left + size.width();
    rect.bottom = rect.top + size.height();
}

int alignment(UINT style)
{
    // Horizontal and vertical alignment are chosen separately. Left and top apply when no flag is
    // set, and centre wins over right or bottom when both are given.
    int flags = (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE))
        flags |= Qt::TextWordWrap;
    return flags;
}

}  // namespace

void CRenderEngine::DrawTextA(QPainter& painter, CPaintManagerUI* manager, RECT& rect, const char* text, DWORD color,
                              int font, UINT style)
{
    const QFont face = manager != nullptr ? manager->GetFont(font) : painter.font();
    const QString content = QString::fromUtf8(text != nullptr ? text : "");
    const QRect area = toQRect(rect);
    if (style & DT_CALCRECT) {
        const QFontMetrics metrics(face);
        // Single-line text, or a target width of zero or less, is measured in a box 100000 pixels
        // wide, which is effectively unbounded. So a width of 0 with DT_WORDBREAK still measures
        // the text on one line.
        const int width = (style & DT_SINGLELINE) || area.width() <= 0 ? 100000 : area.width();
        setSize(rect, metrics.boundingRect(QRect(0, 0, width, 100000), alignment(style), content).size());
        return;
    }
    painter.save();
    painter.setFont(face);
    painter.setPen(colorFromArgb(color));
    painter.drawText(area, alignment(style), content);
    painter.restore();
}

void CRenderEngine::DrawHtmlText(QPainter& painter, CPaintManagerUI* manager, RECT& rect, const char* text,
                                 DWORD color, int font, UINT style)
{
    QTextDocument document;
    document.setDefaultFont(manager != nullptr ? manager->GetFont(font) : painter.font());
    // With no margin, the document's size is the text's own extent.
    document.setDocumentMargin(0);
    document.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(colorFromArgb(color).name()));
    document.setHtml(QStringLiteral("<body>") + QString::fromUtf8(text != nullptr ? text : "") +
                     QStringLiteral("</body>"));
    const QRect area = toQRect(rect);
    // Wraps at the rect's width only with DT_WORDBREAK and without DT_SINGLELINE; otherwise the
    // document keeps its natural width.
    if (!(style & DT_SINGLELINE) && (style & DT_WORDBREAK) && area.width() > 0)
        document.setTextWidth(area.width());
    const QSize size = document.size().toSize();
    if (style & DT_CALCRECT) {
        setSize(rect, size);
        return;
    }
    int top = area.top();
    // Offsets turn negative when the text is larger than the area. With an area 20 high and text
    // 30 high, DT_VCENTER starts the text 5 pixels above the top, and the clip trims the overflow.
    if (style & DT_VCENTER)
        top += (area.height() - size.height()) / 2;
    else if (style & DT_BOTTOM)
        top += area.height() - size.height();
    int left = area.left();
    if (style & DT_CENTER)
        left += (area.width() - size.width()) / 2;
    else if (style & DT_RIGHT)
        left += area.width() - size.width();
    painter.save();
    painter.setClipRect(area);
    painter.translate(left, top);
    document.drawContents(&painter);
    painter.restore();
}
