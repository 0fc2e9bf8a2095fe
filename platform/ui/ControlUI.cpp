/*
 * Implements the base control. Each CControlUI owns a Qt widget, a ControlWidget unless a subclass
 * passes its own. Setters store the control's look, size and accessibility state in fields, then
 * ask for a repaint (Invalidate) or a layout pass through the manager (NeedParentUpdate).
 * ControlWidget turns Qt paint, mouse, context-menu and key events into DoPaint and DoEvent calls
 * on its owner. Attributes arrive as name and value strings through SetAttribute or
 * ApplyAttributeList and are converted by the uiattr helpers.
 */
#include "platform/ui/ControlUI.h"

#include "platform/ui/ControlAccessible.h"
#include "platform/ui/ControlWidget.h"
#include "platform/ui/PaintManagerUI.h"

#include <QAccessibleEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <regex>

RECT toRECT(const QRect& rect)
{
    RECT result;
    result.left = rect.left();
    result.top = rect.top();
    // RECT's right and bottom are exclusive: QRect(10, 20, 30, 40) gives right 40 and bottom 60,
    // and toQRect turns that back into the same QRect.
    result.right = rect.left() + rect.width();
    result.bottom = rect.top() + rect.height();
    return result;
}

QRect toQRect(const RECT& rect)
{
    return QRect(int(rect.left), int(rect.top), int(rect.right - rect.left), int(rect.bottom - rect.top));
}

POINT toPOINT(const QPoint& point)
{
    POINT result;
    result.x = point.x();
    result.y = point.y();
    return result;
}

QColor colorFromArgb(DWORD argb)
{
    // fromRgba reads the top byte as alpha, so a value whose top byte is 0 is fully transparent.
    return QColor::fromRgba(argb);
}

namespace uiattr {

bool toBool(LPCTSTR value)
{
    // Only "true" or "1", in any letter case, count as true; any other text is false.
    return equalsNoCase(value, "true") || equalsNoCase(value, "1");
}

int toInt(LPCTSTR value)
{
    // atoi gives 0 for text without a leading number, and null also gives 0.
    return value != nullptr ? std::atoi(value) : 0;
}

DWORD toColor(LPCTSTR value)
{
    if (value == nullptr)
        return 0;
    // A leading # is optional; the rest is read as hexadecimal, and text that is not hex gives 0.
    if (*value == '#')
        ++value;
    return static_cast<DWORD>(std::strtoul(value, nullptr, 16));
}

RECT toRect(LPCTSTR value)
{
    RECT rect;
    if (value == nullptr)
        return rect;
    char* end = nullptr;
    // Fields are read as left, top, right, bottom, stopping at the first number not followed by a
    // comma. "1,2,3,4" fills all four, while "5,6" fills left and top and leaves right and bottom
    // untouched.
    long* fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    const char* cursor = value;
    for (long* field : fields) {
        *field = std::strtol(cursor, &end, 10);
        if (*end != ',')
            break;
        cursor = end + 1;
    }
    return rect;
}

std::string imageField(const std::string& image, const std::string& key)
{
    // key goes into the pattern unescaped. It matches key='value' at the start or after
    // whitespace, and group 2 is the quoted text: in "file='a.png' dest='0,0,8,8'" the key dest
    // gives "0,0,8,8".
    const std::regex pattern("(^|\\s)" + key + "\\s*=\\s*'([^']*)'");
    std::smatch match;
    return std::regex_search(image, match, pattern) ? match[2].str() : std::string();
}

std::string imageFile(const std::string& image)
{
    const std::string file = imageField(image, "file");
    // Text without a file='...' field is used whole as the file name.
    return file.empty() ? image : file;
}

SIZE toSize(LPCTSTR value)
{
    const RECT rect = toRect(value);
    SIZE size;
    // A size takes the first two numbers: "12,8" gives cx 12 and cy 8.
    size.cx = rect.left;
    size.cy = rect.top;
    return size;
}

}  // namespace uiattr

ControlWidget::ControlWidget(CControlUI* owner) : owner_(owner)
{
    // Runs once the widget is a complete ControlWidget, so the next accessibility query reaches
    // the custom factory.
    dropEarlyAccessible(this);
}

void ControlWidget::paintEvent(QPaintEvent* event)
{
    // A widget with no owner paints nothing and delivers no events.
    if (owner_ == nullptr)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The dirty rect is passed on, but the base DoPaint ignores it and paints the whole widget.
    owner_->DoPaint(painter, toRECT(event->rect()));
}

bool ControlWidget::deliver(int type, const QPoint& position, WPARAM wParam)
{
    if (owner_ == nullptr)
        return false;
    TEventUI event;
    event.Type = type;
    event.pSender = owner_;
    event.ptMouse = toPOINT(position);
    event.wParam = wParam;
    owner_->DoEvent(event);
    // The result tells the caller whether the control handled the event; the handlers ignore
    // unhandled events so Qt passes them to the parent widget.
    return event.handled;
}

void ControlWidget::enterEvent(QEnterEvent* event)
{
    deliver(UIEVENT_MOUSEENTER, event->position().toPoint());
}

void ControlWidget::leaveEvent(QEvent*)
{
    deliver(UIEVENT_MOUSELEAVE, QPoint());
}

void ControlWidget::mousePressEvent(QMouseEvent* event)
{
    // Only the left button is delivered; other buttons are ignored and go to the parent widget.
    if (event->button() != Qt::LeftButton || !deliver(UIEVENT_BUTTONDOWN, event->position().toPoint()))
        event->ignore();
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !deliver(UIEVENT_BUTTONUP, event->position().toPoint()))
        event->ignore();
}

void ControlWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!deliver(UIEVENT_CONTEXTMENU, event->pos()))
        event->ignore();
}

void ControlWidget::keyPressEvent(QKeyEvent* event)
{
    WPARAM key = 0;
    // Only Space and Return or Enter without modifiers become key events, so Tab and the arrow
    // keys keep Qt's own handling.
    if (event->key() == Qt::Key_Space)
        key = VK_SPACE;
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = VK_RETURN;
    if (key == 0 || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    // A held key acts once; the control may close the window, so nothing of it is used after.
    if (event->isAutoRepeat() || deliver(UIEVENT_KEYDOWN, QPoint(), key))
        event->accept();
    else
        event->ignore();
}

void ControlWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repainting on focus changes lets DoPaint add or remove the focus ring.
    update();
}

void ControlWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

CControlUI::CControlUI() : CControlUI(nullptr) {}

CControlUI::CControlUI(QWidget* widget)
{
    // A subclass may pass its own widget; otherwise a ControlWidget is made to route paint and
    // input back to this control.
    m_widget = widget != nullptr ? widget : new ControlWidget(this);
}

CControlUI::~CControlUI()
{
    // The manager drops this control before its widget is destroyed.
    if (m_pManager != nullptr)
        m_pManager->ReleaseControl(this);
    // Detaching first stops the ControlWidget from calling back into this control while the widget
    // is being deleted.
    if (auto* own = dynamic_cast<ControlWidget*>(m_widget.data()))
        own->detach();
    delete m_widget.data();
}

LPCTSTR CControlUI::GetClass() const
{
    return "ControlUI";
}

void* CControlUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Control") ? this : nullptr;
}

void CControlUI::SetName(LPCTSTR name)
{
    m_sName = name;
    if (m_widget)
        m_widget->setObjectName(QString::fromUtf8(m_sName.GetData()));
}

CDuiString CControlUI::GetText() const
{
    return m_sText;
}

void CControlUI::SetText(LPCTSTR text)
{
    m_sText = text;
    Invalidate();
    // The text is the accessible name only when no explicit name is set, so only then does a text
    // change send NameChanged.
    if (m_sAccessibleName.IsEmpty())
        NotifyAccessibleName();
}

void CControlUI::SetFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

bool CControlUI::IsFocused() const
{
    return m_widget && m_widget->hasFocus();
}

CDuiString CControlUI::GetAccessibleName() const
{
    if (!m_sAccessibleName.IsEmpty())
        return m_sAccessibleName;
    const CDuiString text = GetText();
    // Falls back from the explicit name to the text, then to the tooltip.
    return text.IsEmpty() ? m_sToolTip : text;
}

void CControlUI::SetAccessibleName(LPCTSTR name)
{
    const CDuiString value(name);
    // An unchanged name returns early, so no redundant NameChanged event is sent.
    if (value == m_sAccessibleName)
        return;
    m_sAccessibleName = value;
    if (m_widget)
        m_widget->setAccessibleName(QString::fromUtf8(m_sAccessibleName.GetData()));
    NotifyAccessibleName();
}

void CControlUI::NotifyAccessibleName()
{
    // The event is built only while assistive technology is active.
    if (!m_widget || !QAccessible::isActive())
        return;
    QAccessibleEvent event(m_widget.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CControlUI::SetToolTip(LPCTSTR text)
{
    m_sToolTip = text;
    if (m_widget)
        m_widget->setToolTip(QString::fromUtf8(m_sToolTip.GetData()));
}

void CControlUI::SetVisible(bool visible)
{
    // An unchanged flag triggers no layout pass.
    if (m_bVisible == visible)
        return;
    m_bVisible = visible;
    if (m_widget)
        m_widget->setVisible(visible);
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled)
{
    m_bEnabled = enabled;
    if (m_widget)
        m_widget->setEnabled(enabled);
    Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR image)
{
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD argb)
{
    m_dwBkColor = argb;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD argb)
{
    m_dwBorderColor = argb;
    Invalidate();
}

void CControlUI::SetMinHeight(int cy)
{
    // Negative minimum heights clamp to 0.
    m_minHeight = std::max(0, cy);
    NeedParentUpdate();
}

void CControlUI::SetBorderSize(int size)
{
    m_nBorderSize = size;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE round)
{
    m_cxyBorderRound = round;
    Invalidate();
}

void CControlUI::SetFixedWidth(int cx)
{
    // Negative values clamp to 0, which the layouts read as having no fixed width, making the
    // child flexible.
    m_cxyFixed.cx = cx < 0 ? 0 : cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    m_cxyFixed.cy = cy < 0 ? 0 : cy;
    NeedParentUpdate();
}

void CControlUI::SetPadding(RECT padding)
{
    m_rcPadding = padding;
    NeedParentUpdate();
}

RECT CControlUI::GetPos() const
{
    return m_widget ? toRECT(m_widget->geometry()) : RECT();
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    const CDuiString key(name);
    if (key.CompareNoCase("name") == 0) {
        SetName(value);
    } else if (key.CompareNoCase("text") == 0) {
        SetText(value);
    } else if (key.CompareNoCase("tooltip") == 0) {
        SetToolTip(value);
    } else if (key.CompareNoCase("visible") == 0) {
        SetVisible(uiattr::toBool(value));
    } else if (key.CompareNoCase("enabled") == 0) {
        SetEnabled(uiattr::toBool(value));
    } else if (key.CompareNoCase("width") == 0) {
        SetFixedWidth(uiattr::toInt(value));
    } else if (key.CompareNoCase("height") == 0) {
        SetFixedHeight(uiattr::toInt(value));
    } else if (key.CompareNoCase("minheight") == 0) {
        SetMinHeight(uiattr::toInt(value));
    } else if (key.CompareNoCase("padding") == 0) {
        SetPadding(uiattr::toRect(value));
    } else if (key.CompareNoCase("pos") == 0) {
        // pos also sets the fixed size from the rect: "10,10,110,40" gives 100 by 30. Floating is
        // switched on separately by "float".
        m_rcFloat = uiattr::toRect(value);
        m_cxyFixed.cx = m_rcFloat.right - m_rcFloat.left;
        m_cxyFixed.cy = m_rcFloat.bottom - m_rcFloat.top;
        NeedParentUpdate();
    } else if (key.CompareNoCase("float") == 0) {
        m_bFloat = uiattr::toBool(value);
        NeedParentUpdate();
    } else if (key.CompareNoCase("bkcolor") == 0) {
        SetBkColor(uiattr::toColor(value));
    } else if (key.CompareNoCase("bkimage") == 0) {
        SetBkImage(value);
    } else if (key.CompareNoCase("bordercolor") == 0) {
        SetBorderColor(uiattr::toColor(value));
    } else if (key.CompareNoCase("bordersize") == 0) {
        SetBorderSize(uiattr::toInt(value));
    } else if (key.CompareNoCase("borderround") == 0) {
        SetBorderRound(uiattr::toSize(value));
    } else if (key.CompareNoCase("accessiblename") == 0) {
        SetAccessibleName(value);
    } else if (key.CompareNoCase("menu") == 0) {
        SetContextMenuUsed(uiattr::toBool(value));
    } else if (key.CompareNoCase("cursor") == 0) {
        // Only "hand" is recognized; any other cursor value leaves the cursor unchanged.
        if (m_widget && equalsNoCase(value, "hand"))
            m_widget->setCursor(Qt::PointingHandCursor);
    }
}

void CControlUI::ApplyAttributeList(LPCTSTR list)
{
    if (list == nullptr)
        return;
    // Pairs are name="value" with double quotes. Text between pairs is skipped, and pairs apply in
    // order, so a later duplicate overwrites an earlier one.
    static const std::regex pair("([A-Za-z0-9_]+)\\s*=\\s*\"([^\"]*)\"");
    const std::string text(list);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it)
        SetAttribute((*it)[1].str().c_str(), (*it)[2].str().c_str());
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent)
{
    m_pManager = manager;
    m_pParent = parent;
    OnManagerChanged();
}

bool CControlUI::Activate()
{
    // The base only reports whether the control could act; it performs no action itself.
    return IsVisible() && IsEnabled();
}

void CControlUI::Invalidate()
{
    if (m_widget)
        m_widget->update();
}

CControlUI* CControlUI::FindControl(const std::function<bool(CControlUI*)>& match)
{
    return match(this) ? this : nullptr;
}

void CControlUI::DoEvent(TEventUI& event)
{
    // A context menu becomes a "menu" notification only when the menu attribute is on and a
    // manager exists; otherwise it stays unhandled and is ignored.
    if (event.Type == UIEVENT_CONTEXTMENU && m_bMenuUsed && m_pManager != nullptr) {
        m_pManager->SendNotify(this, "menu", 0, 0, event.ptMouse);
        event.handled = true;
    }
}

SIZE CControlUI::EstimateSize(SIZE)
{
    // The base ignores the available size and returns the fixed size, where 0 in either part means
    // no fixed extent.
    return m_cxyFixed;
}

void CControlUI::DoPaint(QPainter& painter, const RECT&)
{
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
    if (IsFocused())
        PaintFocusRing(painter);
}

void CControlUI::PaintFocusRing(QPainter& painter)
{
    constexpr DWORD kRingOuter = 0xFF0B2A55;
    constexpr DWORD kRingInner = 0xFFFFFFFF;
    // The radius is half the border round, as in FillBkColor. The inner ring sits 1.5 pixels
    // further in, with its radius shrunk by 1.5 but never below 0.
    const qreal radius = m_cxyBorderRound.cx / 2.0;
    QRectF area = QRectF(m_widget->rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colorFromArgb(kRingOuter), 2));
    painter.drawRoundedRect(area, radius, radius);
    area.adjust(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(colorFromArgb(kRingInner), 1));
    painter.drawRoundedRect(area, std::max(0.0, radius - 1.5), std::max(0.0, radius - 1.5));
}

void CControlUI::SetPos(const QRect& rect)
{
    if (m_widget)
        m_widget->setGeometry(rect);
}

void CControlUI::PaintBkColor(QPainter& painter)
{
    FillBkColor(painter, m_dwBkColor);
}

void CControlUI::FillBkColor(QPainter& painter, DWORD argb)
{
    // A color of 0 means no background, so nothing is filled.
    if (argb == 0 || !m_widget)
        return;
    const QRectF area = m_widget->rect();
    // Rounding applies only when cx is positive; cy then gives the vertical radius.
    if (m_cxyBorderRound.cx > 0) {
        QPainterPath path;
        path.addRoundedRect(area, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
        painter.fillPath(path, colorFromArgb(argb));
    } else {
        painter.fillRect(area, colorFromArgb(argb));
    }
}

void CControlUI::PaintBkImage(QPainter& painter)
{
    DrawImage(painter, m_sBkImage);
}

void CControlUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize <= 0 || m_dwBorderColor == 0 || !m_widget)
        return;
    // The stroke is centered on the rect's edge, so insetting by half the pen keeps it inside the
    // widget: size 2 insets by 1.
    const qreal half = m_nBorderSize / 2.0;
    const QRectF area = QRectF(m_widget->rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(colorFromArgb(m_dwBorderColor), m_nBorderSize));
    painter.setBrush(Qt::NoBrush);
    if (m_cxyBorderRound.cx > 0)
        painter.drawRoundedRect(area, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
    else
        painter.drawRect(area);
}

bool CControlUI::DrawImage(QPainter& painter, const CDuiString& image)
{
    // False means nothing was drawn: no image text, no manager to load from, or no widget.
    if (image.IsEmpty() || m_pManager == nullptr || !m_widget)
        return false;
    const std::string file = uiattr::imageFile(image.str());
    const QPixmap* pixmap = m_pManager->GetImage(file);
    if (pixmap == nullptr)
        return false;
    QRect target = m_widget->rect();
    const std::string dest = uiattr::imageField(image.str(), "dest");
    // dest, when given, replaces the whole widget rect with a rect in widget coordinates.
    if (!dest.empty())
        target = toQRect(uiattr::toRect(dest.c_str()));
    const std::string corner = uiattr::imageField(image.str(), "corner");
    if (corner.empty()) {
        painter.drawPixmap(target, *pixmap);
        return true;
    }
    // Nine pieces: the corners at their size, the edges stretched along, the middle both ways.
    const RECT c = uiattr::toRect(corner.c_str());
    // Corner sizes are in logical pixels, so the source edges use the logical size and are scaled
    // by the ratio when cutting the pixmap.
    const qreal ratio = pixmap->devicePixelRatio();
    const QSizeF source = QSizeF(pixmap->size()) / ratio;
    // Example: a 30-wide image with corners 10 on each side is cut at 0, 10, 20, 30; on a 100-wide
    // target the columns go to 0-10, 10-90 and 90-100.
    const qreal sx[] = {0, qreal(c.left), source.width() - c.right, source.width()};
    const qreal sy[] = {0, qreal(c.top), source.height() - c.bottom, source.height()};
    // target.right() + 1 is the exclusive right edge, because QRect::right() is left + width - 1.
    const qreal tx[] = {qreal(target.left()), qreal(target.left() + c.left), qreal(target.right() + 1 - c.right),
                        qreal(target.right() + 1)};
    const qreal ty[] = {qreal(target.top()), qreal(target.top() + c.top), qreal(target.bottom() + 1 - c.bottom),
                        qreal(target.bottom() + 1)};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRectF from(QPointF(sx[column], sy[row]) * ratio, QPointF(sx[column + 1], sy[row + 1]) * ratio);
            const QRectF to(QPointF(tx[column], ty[row]), QPointF(tx[column + 1], ty[row + 1]));
            // Empty pieces, such as a zero corner or a target smaller than its corners, are
            // skipped.
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                painter.drawPixmap(to, *pixmap, from);
        }
    return true;
}

void CControlUI::NeedParentUpdate()
{
    // Without a manager the request is dropped.
    if (m_pManager != nullptr)
        m_pManager->NeedUpdate();
}
