/*
 * An edit control backed by a QLineEdit instead of a drawn widget. The field paints itself, so
 * ApplyStyle turns the skin's colours, border and padding into a Qt style sheet and palette, and
 * rebuilds them whenever one of these or the invalid state changes. Typing and Return become
 * "textchanged" and "return" notifications through the paint manager. Text is read from and
 * written to the field itself, not the inherited text member.
 */
#include "platform/ui/EditUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Style sheets take colours as CSS; e.g. 0xFFF2F7FB becomes rgba(242,247,251,255), alpha kept as
// 0–255.
QString cssColor(DWORD argb)
{
    const QColor color = colorFromArgb(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

}  // namespace

CEditUI::CEditUI() : CLabelUI(new QLineEdit)
{
    QLineEdit* edit = LineEdit();
    edit->setFrame(false);
    // Both signals are dropped while no manager is set; textEdited fires only for user edits, so
    // SetText raises no "textchanged".
    QObject::connect(edit, &QLineEdit::returnPressed, [this] {
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, "return");
    });
    QObject::connect(edit, &QLineEdit::textEdited, [this] {
        if (m_pManager != nullptr)
            m_pManager->SendNotify(this, "textchanged");
    });
}

QLineEdit* CEditUI::LineEdit() const
{
    return static_cast<QLineEdit*>(m_widget.data());
}

LPCTSTR CEditUI::GetClass() const
{
    return "EditUI";
}

void* CEditUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Edit") ? this : CLabelUI::GetInterface(name);
}

CDuiString CEditUI::GetText() const
{
    // Once the field is destroyed the QPointer is null and the text reads as empty.
    return m_widget ? CDuiString(LineEdit()->text().toStdString()) : CDuiString();
}

void CEditUI::SetText(LPCTSTR text)
{
    if (m_widget)
        LineEdit()->setText(QString::fromUtf8(text != nullptr ? text : ""));
}

void CEditUI::SetFont(int index)
{
    CLabelUI::SetFont(index);
    // Applies the new font to the field straight away when a manager is already known.
    OnManagerChanged();
}

void CEditUI::SetTextColor(DWORD argb)
{
    CLabelUI::SetTextColor(argb);
    ApplyStyle();
}

bool CEditUI::IsPasswordMode() const
{
    return m_widget && LineEdit()->echoMode() == QLineEdit::Password;
}

void CEditUI::SetPasswordMode(bool password)
{
    LineEdit()->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditUI::SetMaxChar(int count)
{
    // Zero or a negative count means no limit, given as 32767, QLineEdit's default maximum length.
    LineEdit()->setMaxLength(count > 0 ? count : 32767);
}

void CEditUI::SetReadOnly(bool readOnly)
{
    LineEdit()->setReadOnly(readOnly);
}

void CEditUI::SetTipValue(LPCTSTR text)
{
    LineEdit()->setPlaceholderText(QString::fromUtf8(text != nullptr ? text : ""));
}

void CEditUI::SetFocus()
{
    LineEdit()->setFocus(Qt::OtherFocusReason);
}

void CEditUI::SetInvalid(bool invalid)
{
    // An unchanged state returns early so the style sheet is not rebuilt.
    if (m_bInvalid == invalid)
        return;
    m_bInvalid = invalid;
    ApplyStyle();
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "password")) {
        SetPasswordMode(uiattr::toBool(value));
    } else if (equalsNoCase(name, "maxchar")) {
        SetMaxChar(uiattr::toInt(value));
    } else if (equalsNoCase(name, "readonly")) {
        SetReadOnly(uiattr::toBool(value));
    } else if (equalsNoCase(name, "tipvalue")) {
        SetTipValue(value);
    } else if (equalsNoCase(name, "tipvaluecolor")) {
        m_dwTipColor = uiattr::toColor(value);
        ApplyStyle();
    } else if (equalsNoCase(name, "invalidbordercolor")) {
        m_dwInvalidBorderColor = uiattr::toColor(value);
        ApplyStyle();
    } else if (equalsNoCase(name, "focusbordercolor")) {
        m_dwFocusBorderColor = uiattr::toColor(value);
        ApplyStyle();
    } else {
        // Any other attribute may change a colour, border or padding, so the style is rebuilt
        // after each one.
        CLabelUI::SetAttribute(name, value);
        ApplyStyle();
    }
}

void CEditUI::OnManagerChanged()
{
    if (m_pManager != nullptr && m_widget)
        LineEdit()->setFont(m_pManager->GetFont(m_iFont));
}

// The field draws itself; its colours, border and text padding come from the attributes.
void CEditUI::ApplyStyle()
{
    if (!m_widget)
        return;
    // Radius is half the border round's width, e.g. a round of 8,8 gives 4px; the padding follows
    // CSS order top, right, bottom, left.
    QString style = QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; "
                                   "border-radius: %5px; padding: %6px %7px %8px %9px; }")
                        .arg(cssColor(m_dwBkColor))
                        .arg(cssColor(CurrentTextColor()))
                        .arg(m_nBorderSize)
                        .arg(cssColor(m_dwBorderColor))
                        .arg(m_cxyBorderRound.cx / 2)
                        .arg(m_rcTextPadding.top)
                        .arg(m_rcTextPadding.right)
                        .arg(m_rcTextPadding.bottom)
                        .arg(m_rcTextPadding.left);
    // The invalid border wins over the focus colour: it is at least 2px (a size of 1 gives 2px),
    // and it names :focus as well so focus does not override it.
    if (m_bInvalid)
        style += QStringLiteral(" QLineEdit, QLineEdit:focus { border: %1px solid %2; }")
                     .arg(std::max(2, m_nBorderSize))
                     .arg(cssColor(m_dwInvalidBorderColor));
    else if (m_dwFocusBorderColor != 0)
        style += QStringLiteral(" QLineEdit:focus { border-color: %1; }").arg(cssColor(m_dwFocusBorderColor));
    LineEdit()->setStyleSheet(style);
    // A zero tip colour leaves the palette's placeholder colour as it was.
    if (m_dwTipColor != 0) {
        QPalette palette = LineEdit()->palette();
        palette.setColor(QPalette::PlaceholderText, colorFromArgb(m_dwTipColor));
        LineEdit()->setPalette(palette);
    }
}
