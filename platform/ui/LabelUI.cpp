/*
 * Draws a control's text inside its widget, less the text padding, in the colour CurrentTextColor
 * picks. The font and the alignment flags come from SetAttribute. CButtonUI builds on this:
 * DoEvent tracks hot and pushed states from pointer and key events, painting picks the background,
 * image and text colour by those states, and Activate raises "click" through the manager.
 */
#include "platform/ui/LabelUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <QPainter>

CLabelUI::CLabelUI()
{
    // Assistive tools announce a label as static text; the button constructor changes this to
    // Button.
    m_accessibleRole = QAccessible::StaticText;
}

CLabelUI::CLabelUI(QWidget* widget) : CControlUI(widget)
{
    m_accessibleRole = QAccessible::StaticText;
}

LPCTSTR CLabelUI::GetClass() const
{
    return "LabelUI";
}

void* CLabelUI::GetInterface(LPCTSTR name)
{
    // Names not matched here go down the base chain, so a button answers both "Button" and
    // "Label".
    return equalsNoCase(name, "Label") ? this : CControlUI::GetInterface(name);
}

void CLabelUI::SetFont(int index)
{
    m_iFont = index;
    Invalidate();
}

void CLabelUI::SetTextColor(DWORD argb)
{
    m_dwTextColor = argb;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT padding)
{
    m_rcTextPadding = padding;
    Invalidate();
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "font")) {
        SetFont(uiattr::toInt(value));
    } else if (equalsNoCase(name, "textcolor")) {
        SetTextColor(uiattr::toColor(value));
    } else if (equalsNoCase(name, "disabledtextcolor")) {
        m_dwDisabledTextColor = uiattr::toColor(value);
    } else if (equalsNoCase(name, "textpadding")) {
        SetTextPadding(uiattr::toRect(value));
    } else if (equalsNoCase(name, "align")) {
        // Both horizontal bits are cleared first so that only one alignment is ever set; any value
        // other than center or right means left.
        m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        m_uTextStyle |= equalsNoCase(value, "center") ? DT_CENTER : equalsNoCase(value, "right") ? DT_RIGHT : DT_LEFT;
    } else if (equalsNoCase(name, "valign")) {
        m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
        // "top" adds no bit, "bottom" adds DT_BOTTOM, and any other value centres vertically.
        m_uTextStyle |= equalsNoCase(value, "top") ? 0 : equalsNoCase(value, "bottom") ? DT_BOTTOM : DT_VCENTER;
    } else if (equalsNoCase(name, "wordbreak")) {
        // Word breaking and single-line mode exclude each other: each choice clears the other
        // flag.
        if (uiattr::toBool(value))
            m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
        else
            m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

DWORD CLabelUI::CurrentTextColor() const
{
    // A colour of 0 means "not set". The disabled colour applies only when it is set, and an unset
    // text colour falls back to opaque black.
    if (!IsEnabled() && m_dwDisabledTextColor != 0)
        return m_dwDisabledTextColor;
    return m_dwTextColor != 0 ? m_dwTextColor : 0xFF000000;
}

void CLabelUI::PaintText(QPainter& painter)
{
    // There is nothing to draw without text, a manager or a widget.
    if (m_sText.IsEmpty() || m_pManager == nullptr || !m_widget)
        return;
    RECT area;
    area.left = m_rcTextPadding.left;
    area.top = m_rcTextPadding.top;
    // The area is in widget coordinates. A 100x20 widget with padding 4,2,4,2 draws in
    // (4,2)-(96,18).
    area.right = m_widget->width() - m_rcTextPadding.right;
    area.bottom = m_widget->height() - m_rcTextPadding.bottom;
    CRenderEngine::DrawTextA(painter, m_pManager, area, m_sText.GetData(), CurrentTextColor(), m_iFont, m_uTextStyle);
}

CButtonUI::CButtonUI()
{
    m_uTextStyle = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    m_widget->setCursor(Qt::PointingHandCursor);
    m_widget->setFocusPolicy(Qt::TabFocus);  // a click acts without moving the focus
    m_accessibleRole = QAccessible::Button;
}

LPCTSTR CButtonUI::GetClass() const
{
    return "ButtonUI";
}

void* CButtonUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Button") ? this : CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate()
{
    // No "click" is raised when the base activation refuses.
    if (!CLabelUI::Activate())
        return false;
    if (m_pManager != nullptr)
        m_pManager->SendNotify(this, "click");
    return true;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        m_bHot = true;
        Invalidate();
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
        // A disabled button never becomes pushed, so releasing over it cannot activate it.
        m_bPushed = IsEnabled();
        event.handled = true;
        Invalidate();
        break;
    case UIEVENT_KEYDOWN:
        if (event.wParam == VK_SPACE || event.wParam == VK_RETURN) {
            event.handled = true;
            Activate();  // may close the window: nothing of this control is used after it
        }
        break;
    case UIEVENT_BUTTONUP: {
        event.handled = true;
        // The pushed state is read before it is reset. Activation needs both the press on this
        // button and the release inside its own rectangle; releasing outside it cancels the click.
        const bool wasPushed = m_bPushed;
        m_bPushed = false;
        Invalidate();
        const QPoint point(int(event.ptMouse.x), int(event.ptMouse.y));
        if (wasPushed && m_widget && m_widget->rect().contains(point))
            Activate();  // may close the window: nothing of this control is used after it
        break;
    }
    default:
        CLabelUI::DoEvent(event);
    }
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "hotbkcolor"))
        m_dwHotBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "pushedbkcolor"))
        m_dwPushedBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "hottextcolor"))
        m_dwHotTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "normalimage"))
        m_sNormalImage = value;
    else if (equalsNoCase(name, "hotimage"))
        m_sHotImage = value;
    else if (equalsNoCase(name, "pushedimage"))
        m_sPushedImage = value;
    else
        CLabelUI::SetAttribute(name, value);
}

void CButtonUI::PaintBkColor(QPainter& painter)
{
    // The pushed look beats the hot look. A colour of 0 is unset and falls through to the next
    // choice.
    if (m_bPushed && m_dwPushedBkColor != 0)
        FillBkColor(painter, m_dwPushedBkColor);
    else if (m_bHot && m_dwHotBkColor != 0)
        FillBkColor(painter, m_dwHotBkColor);
    else
        CLabelUI::PaintBkColor(painter);
}

void CButtonUI::PaintStatusImage(QPainter& painter)
{
    // If a state's image is not drawn, the next one in order is tried, ending with the normal
    // image.
    if (m_bPushed && DrawImage(painter, m_sPushedImage))
        return;
    if (m_bHot && DrawImage(painter, m_sHotImage))
        return;
    DrawImage(painter, m_sNormalImage);
}

// Hot text takes the hot colour, unless the button is disabled and has a disabled colour.
DWORD CButtonUI::CurrentTextColor() const
{
    const bool disabledLook = !IsEnabled() && m_dwDisabledTextColor != 0;
    if (m_bHot && m_dwHotTextColor != 0 && !disabledLook)
        return m_dwHotTextColor;
    return CLabelUI::CurrentTextColor();
}
