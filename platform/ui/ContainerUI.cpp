/*
 * Lays out child controls inside a control's Qt widget. CContainerUI keeps the ordered, owned list
 * m_items and reparents each child's widget into ContentWidget(). On SetPos it lays out the
 * in-flow children through the virtual LayoutChildren, then places floating children at their pos.
 * Each change that affects layout calls NeedParentUpdate so the manager runs layout again. The
 * vertical and horizontal layouts share the helpers below: alongExtents splits the room along the
 * axis, stack turns extents into rectangles, and contentHeight answers HeightForWidth with the
 * same arithmetic.
 */
#include "platform/ui/ContainerUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Hidden and floating children take no room in any flow; floating ones are placed separately by
// PlaceFloat after the flow.
bool inFlow(const CControlUI* child)
{
    return child->IsVisible() && !child->IsFloat();
}

// Extent along the stacking axis and across it, with the child's padding.
struct Axis {
    // True makes "along" the height and "across" the width; false swaps them, so one set of
    // helpers serves both layouts.
    bool vertical;
    long fixedAlong(const CControlUI* c) const { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); }
    long fixedAcross(const CControlUI* c) const { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); }
    long padBefore(const CControlUI* c) const { return vertical ? c->GetPadding().top : c->GetPadding().left; }
    long padAfter(const CControlUI* c) const { return vertical ? c->GetPadding().bottom : c->GetPadding().right; }
    long padStart(const CControlUI* c) const { return vertical ? c->GetPadding().left : c->GetPadding().top; }
    long padEnd(const CControlUI* c) const { return vertical ? c->GetPadding().right : c->GetPadding().bottom; }
};

// The room across the axis that `child` gets out of `across`: all of it minus its padding,
// at most its fixed extent.
long crossExtent(const CControlUI* child, long across, Axis axis)
{
    // Example: across 200, left and right padding 10 each, fixed width 150 gives min(180, 150) =
    // 150. Without a fixed width it gives 180; paddings larger than 200 give 0.
    long extent = across - axis.padStart(child) - axis.padEnd(child);
    if (axis.fixedAcross(child) > 0)
        extent = std::min(extent, axis.fixedAcross(child));
    return std::max(0L, extent);
}

// The extent of `child` along the axis: its fixed extent, where a fixed height grows to
// what the child's content needs at the width it gets; 0 for a child that shares the rest.
long fixedAlong(CControlUI* child, long across, Axis axis)
{
    const long fixed = axis.fixedAlong(child);
    // Only a vertical axis grows a fixed height by content; horizontal fixed widths, and 0 for a
    // flexible child, are returned as they are.
    if (!axis.vertical || fixed == 0)
        return fixed;
    // A fixed height of 40 whose content needs 56 at its cross width becomes 56.
    return std::max<long>(fixed, child->HeightForWidth(int(crossExtent(child, across, axis))));
}

// The extents of the children in the flow along one axis: fixed extents first, the rest of
// the room shared equally by the children without one. `used` is what the fixed extents
// take with the paddings and the child padding between the children.
std::vector<long> alongExtents(const std::vector<CControlUI*>& items, long room, long across, int childPadding,
                               Axis axis, long* used = nullptr)
{
    std::vector<long> extents;
    long taken = 0;
    int flexible = 0;
    for (CControlUI* child : items) {
        if (!inFlow(child))
            continue;
        // extents gets exactly one entry per in-flow child, in item order; stack and contentHeight
        // depend on that when they index it with their own in-flow counter.
        const long along = fixedAlong(child, across, axis);
        taken += axis.padBefore(child) + axis.padAfter(child) + along;
        if (along == 0)
            ++flexible;
        extents.push_back(along);
    }
    if (extents.size() > 1)
        taken += static_cast<long>(childPadding) * static_cast<long>(extents.size() - 1);
    // Example: room 300, taken 120, two flexible children each get 90. A room smaller than taken
    // gives them 0 rather than a negative extent.
    const long share = flexible > 0 ? std::max(0L, room - taken) / flexible : 0;
    for (long& extent : extents)
        if (extent == 0)
            extent = share;
    if (used != nullptr)
        *used = taken;
    return extents;
}

// Stacks the children along one axis; across the axis a child fills the room (minus its
// padding) unless it has a fixed extent.
void stack(const std::vector<CControlUI*>& items, const QRect& area, int childPadding, Axis axis)
{
    // area is already inside the inset, in ContentWidget() coordinates. Children are not shrunk to
    // fit, so fixed extents larger than the room run past its end.
    const long room = axis.vertical ? area.height() : area.width();
    const long across = axis.vertical ? area.width() : area.height();
    const std::vector<long> extents = alongExtents(items, room, across, childPadding, axis);

    long position = axis.vertical ? area.top() : area.left();
    const long start = axis.vertical ? area.left() : area.top();
    size_t index = 0;
    for (CControlUI* child : items) {
        if (!inFlow(child))
            continue;
        // Each step adds padBefore, then the extent, padAfter and child padding. Example: top 0,
        // paddings 4 and 4, extent 30, child padding 6 puts the child at y 4 and the next one's
        // padded start at 44.
        position += axis.padBefore(child);
        const long along = extents[index++];
        const long crossSize = crossExtent(child, across, axis);
        const long cross = start + axis.padStart(child);
        const QRect rect = axis.vertical ? QRect(int(cross), int(position), int(crossSize), int(along))
                                         : QRect(int(position), int(cross), int(along), int(crossSize));
        child->SetPos(rect);
        position += along + axis.padAfter(child) + childPadding;
    }
}

// The height the children need at `width`, stacked (vertical) or side by side (across):
// a child's height is what it needs at the width it gets, plus its padding.
long contentHeight(const std::vector<CControlUI*>& items, long width, int childPadding, bool stacked)
{
    long height = 0;
    if (stacked) {
        const Axis axis{true};
        // Room 0 makes every flexible share 0, so height receives only fixed heights, paddings and
        // child padding. The loop then adds each flexible child's own need at its cross width.
        alongExtents(items, 0, width, childPadding, axis, &height);
        for (CControlUI* child : items)
            if (inFlow(child) && axis.fixedAlong(child) == 0)
                height += child->HeightForWidth(int(crossExtent(child, width, axis)));
        return height;
    }
    const Axis axis{false};
    // across 0 is harmless here: a horizontal fixedAlong never calls crossExtent, so each child's
    // width comes only from splitting `width`.
    const std::vector<long> widths = alongExtents(items, width, 0, childPadding, axis);
    size_t index = 0;
    for (CControlUI* child : items) {
        if (!inFlow(child))
            continue;
        const RECT pad = child->GetPadding();
        // A row is as tall as its tallest child plus that child's top and bottom padding.
        height = std::max<long>(height, pad.top + pad.bottom + child->HeightForWidth(int(widths[index++])));
    }
    return height;
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::CContainerUI(QWidget* widget) : CControlUI(widget) {}

CContainerUI::~CContainerUI()
{
    // Children go first: their widgets live inside this control's widget.
    RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const
{
    return "ContainerUI";
}

void* CContainerUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Container") ? this : CControlUI::GetInterface(name);
}

bool CContainerUI::Add(CControlUI* control)
{
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    // index may equal the size, which appends. A null control or an out-of-range index is refused
    // with nothing changed.
    if (control == nullptr || index < 0 || index > static_cast<int>(m_items.size()))
        return false;
    m_items.insert(m_items.begin() + index, control);
    if (QWidget* widget = control->GetWidget()) {
        // ContentWidget() is the scroll content for a scrolling vertical layout, so children must
        // go there rather than into this control's widget.
        widget->setParent(ContentWidget());
        // Qt hides a widget when its parent changes, so visibility is restored from the control's
        // own flag.
        widget->setVisible(control->IsVisible());
        // A new child inherits the current mouse-child setting, the same flag SetMouseChildEnabled
        // applies to existing children.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, !m_bMouseChildEnabled);
    }
    // A container child passes the manager on to its own children through its SetManager override.
    control->SetManager(m_pManager, this);
    NeedParentUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control)
{
    const int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    CControlUI* control = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    // With auto-destroy off the caller owns the removed control, and its widget keeps its current
    // Qt parent.
    if (m_bAutoDestroy)
        delete control;
    NeedParentUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<CControlUI*> items;
    // m_items is already empty before any child is deleted, so nothing reached during the
    // deletions finds pointers that are being freed.
    items.swap(m_items);
    if (m_bAutoDestroy)
        for (CControlUI* control : items)
            delete control;
    NeedParentUpdate();
}

int CContainerUI::GetCount() const
{
    return static_cast<int>(m_items.size());
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), control);
    // Matches by pointer identity; -1 when the control is not a child.
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    const int from = GetItemIndex(control);
    // index counts positions after the control is taken out, so its valid range is 0 to size-1.
    // Example: moving A to 2 in [A,B,C] gives [B,C,A].
    if (from < 0 || index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + index, control);
    NeedParentUpdate();
    return true;
}

void CContainerUI::SetMouseChildEnabled(bool enabled)
{
    m_bMouseChildEnabled = enabled;
    // Only current children change here; AddAt applies the flag to later ones.
    for (CControlUI* control : m_items)
        if (QWidget* widget = control->GetWidget())
            widget->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void CContainerUI::SetInset(RECT inset)
{
    m_rcInset = inset;
    NeedParentUpdate();
}

void CContainerUI::SetChildPadding(int padding)
{
    m_iChildPadding = padding;
    NeedParentUpdate();
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "inset"))
        SetInset(uiattr::toRect(value));
    else if (equalsNoCase(name, "childpadding"))
        SetChildPadding(uiattr::toInt(value));
    else if (equalsNoCase(name, "mousechild"))
        SetMouseChildEnabled(uiattr::toBool(value));
    else
        CControlUI::SetAttribute(name, value);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent)
{
    // The base call runs OnManagerChanged for this container before its children are told.
    CControlUI::SetManager(manager, parent);
    for (CControlUI* control : m_items)
        control->SetManager(manager, this);
}

CControlUI* CContainerUI::FindControl(const std::function<bool(CControlUI*)>& match)
{
    // Depth-first search, this container before its children; the first match wins.
    if (match(this))
        return this;
    for (CControlUI* control : m_items)
        if (CControlUI* found = control->FindControl(match))
            return found;
    return nullptr;
}

void CContainerUI::SetPos(const QRect& rect)
{
    CControlUI::SetPos(rect);
    // Layout uses local coordinates with origin 0,0, because the children's widgets are children
    // of this control's widget.
    const QRect area = InnerRect(QRect(QPoint(0, 0), rect.size()));
    LayoutChildren(area);
    // Floating children are placed after the flow, relative to the whole rect, ignoring the inset.
    for (CControlUI* child : m_items)
        if (child->IsVisible() && child->IsFloat())
            PlaceFloat(child, QRect(QPoint(0, 0), rect.size()));
}

void CContainerUI::LayoutChildren(const QRect& area)
{
    // In-flow children overlap in a plain container. Each gets the whole area minus its padding,
    // cut to its fixed width or height at the top-left.
    for (CControlUI* child : m_items) {
        if (!inFlow(child))
            continue;
        const RECT pad = child->GetPadding();
        QRect rect = area.adjusted(int(pad.left), int(pad.top), -int(pad.right), -int(pad.bottom));
        if (child->GetFixedWidth() > 0)
            rect.setWidth(child->GetFixedWidth());
        if (child->GetFixedHeight() > 0)
            rect.setHeight(child->GetFixedHeight());
        child->SetPos(rect);
    }
}

int CContainerUI::HeightForWidth(int width)
{
    long content = 0;
    for (CControlUI* child : m_items) {
        if (!inFlow(child))
            continue;
        const RECT pad = child->GetPadding();
        // Example: width 300, inset 10 and 10, child padding 5 and 5 asks the child for its height
        // at 270.
        const long inner = width - m_rcInset.left - m_rcInset.right - pad.left - pad.right;
        content = std::max<long>(content, pad.top + pad.bottom + child->HeightForWidth(int(inner)));
    }
    // The inset is added only when some child needs height, so a container of empty children
    // reports just its fixed height.
    if (content > 0)
        content += m_rcInset.top + m_rcInset.bottom;
    return static_cast<int>(std::max<long>(GetFixedHeight(), content));
}

QRect CContainerUI::InnerRect(const QRect& outer) const
{
    return outer.adjusted(int(m_rcInset.left), int(m_rcInset.top), -int(m_rcInset.right), -int(m_rcInset.bottom));
}

void CContainerUI::PlaceFloat(CControlUI* child, const QRect& area)
{
    // The pos rect is taken relative to the area's top-left corner.
    child->SetPos(toQRect(child->GetFloatPos()).translated(area.topLeft()));
}

LPCTSTR CVerticalLayoutUI::GetClass() const
{
    return "VerticalLayoutUI";
}

int CContainerUI::flowHeightForWidth(int width, bool stacked)
{
    // contentHeight works inside the inset, and the inset's top and bottom are added after.
    // Example: width 320 with left and right inset 8 measures the children at 304.
    const long inner = width - m_rcInset.left - m_rcInset.right;
    const long content = contentHeight(m_items, inner, m_iChildPadding, stacked) + m_rcInset.top + m_rcInset.bottom;
    return static_cast<int>(std::max<long>(GetFixedHeight(), content));
}

void* CVerticalLayoutUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "VerticalLayout") ? this : CContainerUI::GetInterface(name);
}

int CVerticalLayoutUI::HeightForWidth(int width)
{
    // A scrolling layout asks only for its fixed height, so parents do not stretch it to its
    // content; the content height sizes the scroll area's content instead.
    return m_scroll != nullptr ? GetFixedHeight() : flowHeightForWidth(width, true);
}

void CVerticalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "vscrollbar"))
        EnableScroll(uiattr::toBool(value));
    else
        CContainerUI::SetAttribute(name, value);
}

void CVerticalLayoutUI::EnableScroll(bool enable)
{
    // Nothing happens when the layout is already in the requested state or has no widget.
    if (enable == (m_scroll != nullptr) || !m_widget)
        return;
    QWidget* holder = m_widget.data();
    if (enable) {
        m_scroll = new QScrollArea(holder);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFocusPolicy(Qt::NoFocus);  // the controls inside are the keyboard's stops
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Not resizable, so LayoutChildren sets the content size itself and it can be taller than
        // the viewport.
        m_scroll->setWidgetResizable(false);
        applyThinScrollBarStyle(m_scroll->verticalScrollBar());
        m_scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false);
        m_scroll->show();
        // Keyboard focus (Tab) brings its control into view; a press leaves the page where it is.
        QObject::connect(qApp, &QApplication::focusChanged, m_scroll, [scroll = m_scroll](QWidget*, QWidget* now) {
            // m_scroll is the connection's context, so the handler ends when EnableScroll(false)
            // deletes the area. The 8-pixel vertical margin keeps the focused control off the
            // viewport's edge.
            if (now != nullptr && scroll->widget()->isAncestorOf(now) &&
                QGuiApplication::mouseButtons() == Qt::NoButton)
                scroll->ensureWidgetVisible(now, 0, 8);
        });
    }
    // Children move out before the area is deleted on disable, because deleting it would also
    // delete widgets still parented inside its content.
    QWidget* target = enable ? m_scroll->widget() : holder;
    for (CControlUI* child : m_items)
        if (QWidget* widget = child->GetWidget()) {
            widget->setParent(target);
            widget->setVisible(child->IsVisible());
        }
    if (!enable) {
        delete m_scroll;
        m_scroll = nullptr;
    }
    NeedParentUpdate();
}

QWidget* CVerticalLayoutUI::ContentWidget() const
{
    return m_scroll != nullptr ? m_scroll->widget() : m_widget.data();
}

void CVerticalLayoutUI::LayoutChildren(const QRect& area)
{
    if (m_scroll == nullptr) {
        stack(m_items, area, m_iChildPadding, Axis{true});
        return;
    }
    const QSize outer = m_widget->size();
    // The scroll area covers the whole widget; the inset is applied inside the content instead.
    m_scroll->setGeometry(QRect(QPoint(0, 0), outer));
    int width = outer.width();
    int need = flowHeightForWidth(width, true);
    if (need > outer.height()) {  // the bar takes its width from the content
        // Narrower children may be taller, so the need is measured again at the width left beside
        // the bar. Example: outer 400x300 needing 500 is remeasured at 400 minus the bar's hint
        // width.
        width = std::max(0, width - m_scroll->verticalScrollBar()->sizeHint().width());
        need = flowHeightForWidth(width, true);
    }
    // The content is at least the viewport's height, so flexible children still share a page that
    // does not need scrolling.
    const QRect content(0, 0, width, std::max(need, outer.height()));
    m_scroll->widget()->resize(content.size());
    stack(m_items, InnerRect(content), m_iChildPadding, Axis{true});
}

void applyThinScrollBarStyle(QScrollBar* bar)
{
    bar->setStyleSheet(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: #C5CDD6; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

LPCTSTR CHorizontalLayoutUI::GetClass() const
{
    return "HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "HorizontalLayout") ? this : CContainerUI::GetInterface(name);
}

int CHorizontalLayoutUI::HeightForWidth(int width)
{
    return flowHeightForWidth(width, false);
}

void CHorizontalLayoutUI::LayoutChildren(const QRect& area)
{
    // Horizontal stacking splits the width and fills the height.
    stack(m_items, area, m_iChildPadding, Axis{false});
}
