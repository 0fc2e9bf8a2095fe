#include "platform/ui/RichEditUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextCursor>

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

}  // namespace

RichTextView::RichTextView(CRichEditUI* owner) : owner_(owner)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
}

void RichTextView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool plainClick = !textCursor().hasSelection();
    QTextBrowser::mouseReleaseEvent(event);
    if (owner_ == nullptr || event->button() != Qt::LeftButton || !plainClick)
        return;
    const long position = cursorForPosition(event->position().toPoint()).position();
    for (const CHARRANGE& link : owner_->Links()) {
        if (position >= link.cpMin && position < link.cpMax) {
            owner_->OnLinkClicked(link);
            return;
        }
    }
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
    return m_widget ? CDuiString(View()->toPlainText().toStdString()) : CDuiString();
}

void CRichEditUI::SetText(LPCTSTR text)
{
    if (!m_widget)
        return;
    View()->setPlainText(QString::fromUtf8(text != nullptr ? text : ""));
    MarkLinks();
}

void CRichEditUI::SetHideCaret(bool hide)
{
    m_bHideCaret = hide;
    View()->setCursorWidth(hide ? 0 : 1);
}

void CRichEditUI::SetReadOnly(bool readOnly)
{
    View()->setReadOnly(readOnly);
    View()->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             : Qt::TextEditorInteraction);
}

bool CRichEditUI::IsReadOnly() const
{
    return View()->isReadOnly();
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
    QPalette palette = View()->palette();
    palette.setColor(QPalette::Text, colorFromArgb(argb));
    View()->setPalette(palette);
}

void CRichEditUI::SetSel(long start, long end)
{
    const long length = View()->document()->characterCount() - 1;
    if (end < 0 || end > length)
        end = length;  // -1 (or past the end) selects up to the end, as the platform does
    start = std::clamp(start, 0L, end);
    QTextCursor cursor(View()->document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    View()->setTextCursor(cursor);
}

void CRichEditUI::GetSel(CHARRANGE& range) const
{
    const QTextCursor cursor = View()->textCursor();
    range.cpMin = cursor.selectionStart();
    range.cpMax = cursor.selectionEnd();
}

CDuiString CRichEditUI::GetSelText() const
{
    QString text = View()->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return CDuiString(text.toStdString());
}

void CRichEditUI::Copy()
{
    View()->copy();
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

void CRichEditUI::OnManagerChanged()
{
    if (m_pManager != nullptr && m_widget) {
        View()->setFont(m_pManager->GetFont(m_iFont));
        View()->document()->setDefaultFont(m_pManager->GetFont(m_iFont));
    }
}

// Underlines the addresses in the text and records their ranges.
void CRichEditUI::MarkLinks()
{
    m_links.clear();
    if (!m_bAutoUrl || !m_widget)
        return;
    QTextDocument* document = View()->document();
    const QString text = document->toPlainText();
    QTextCharFormat format;
    format.setAnchor(true);
    format.setFontUnderline(true);
    format.setForeground(QColor(0x1A, 0x73, 0xE8));
    for (auto it = linkPattern().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        long start = match.capturedStart();
        long end = match.capturedEnd();
        while (end > start && trailingPunctuation(text.at(int(end - 1))))
            --end;
        if (end <= start)
            continue;
        QTextCursor cursor(document);
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        QTextCharFormat linkFormat = format;
        linkFormat.setAnchorHref(text.mid(int(start), int(end - start)));
        cursor.mergeCharFormat(linkFormat);
        CHARRANGE range;
        range.cpMin = start;
        range.cpMax = end;
        m_links.push_back(range);
    }
}
