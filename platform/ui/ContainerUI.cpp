#include "platform/ui/ContainerUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <algorithm>

namespace {

bool inFlow(const CControlUI* child)
{
    return child->IsVisible() && !child->IsFloat();
}

// Extent along the stacking axis and across it, with the child's padding.
struct Axis {
    bool vertical;
    long fixedAlong(const CControlUI* c) const { return vertical ? c->GetFixedHeight() : c->GetFixedWidth(); }
    long fixedAcross(const CControlUI* c) const { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); }
    long padBefore(const CControlUI* c) const { return vertical ? c->GetPadding().top : c->GetPadding().left; }
    long padAfter(const CControlUI* c) const { return vertical ? c->GetPadding().bottom : c->GetPadding().right; }
    long padStart(const CControlUI* c) const { return vertical ? c->GetPadding().left : c->GetPadding().top; }
    long padEnd(const CControlUI* c) const { return vertical ? c->GetPadding().right : c->GetPadding().bottom; }
};

// What the children in the flow take along one axis: their fixed extents with paddings and
// the child padding between them, and how many of them have no fixed extent.
struct FixedExtent {
    long used = 0;
    int flexible = 0;
};

FixedExtent fixedExtent(const std::vector<CControlUI*>& items, int childPadding, Axis axis)
{
    FixedExtent extent;
    int count = 0;
    for (const CControlUI* child : items) {
        if (!inFlow(child))
            continue;
        extent.used += axis.padBefore(child) + axis.padAfter(child) + axis.fixedAlong(child);
        if (axis.fixedAlong(child) == 0)
            ++extent.flexible;
        ++count;
    }
    if (count > 1)
        extent.used += static_cast<long>(childPadding) * (count - 1);
    return extent;
}

// Stacks the children along one axis: fixed extents first, the rest of the room shared
// equally by the children without one; across the axis a child fills the room (minus its
// padding) unless it has a fixed extent.
void stack(const std::vector<CControlUI*>& items, const QRect& area, int childPadding, Axis axis)
{
    const long room = axis.vertical ? area.height() : area.width();
    const long across = axis.vertical ? area.width() : area.height();
    const FixedExtent fixed = fixedExtent(items, childPadding, axis);
    const long share = fixed.flexible > 0 ? std::max(0L, room - fixed.used) / fixed.flexible : 0;

    long position = axis.vertical ? area.top() : area.left();
    const long start = axis.vertical ? area.left() : area.top();
    for (CControlUI* child : items) {
        if (!inFlow(child))
            continue;
        position += axis.padBefore(child);
        const long along = axis.fixedAlong(child) > 0 ? axis.fixedAlong(child) : share;
        long crossExtent = across - axis.padStart(child) - axis.padEnd(child);
        if (axis.fixedAcross(child) > 0)
            crossExtent = std::min(crossExtent, axis.fixedAcross(child));
        const long cross = start + axis.padStart(child);
        const QRect rect = axis.vertical
                               ? QRect(int(cross), int(position), int(std::max(0L, crossExtent)), int(along))
                               : QRect(int(position), int(cross), int(along), int(std::max(0L, crossExtent)));
        child->SetPos(rect);
        position += along + axis.padAfter(child) + childPadding;
    }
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
    if (control == nullptr || index < 0 || index > static_cast<int>(m_items.size()))
        return false;
    m_items.insert(m_items.begin() + index, control);
    if (QWidget* widget = control->GetWidget()) {
        widget->setParent(ContentWidget());
        widget->setVisible(control->IsVisible());
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, !m_bMouseChildEnabled);
    }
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
    if (m_bAutoDestroy)
        delete control;
    NeedParentUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<CControlUI*> items;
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
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    const int from = GetItemIndex(control);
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
    CControlUI::SetManager(manager, parent);
    for (CControlUI* control : m_items)
        control->SetManager(manager, this);
}

CControlUI* CContainerUI::FindControl(const std::function<bool(CControlUI*)>& match)
{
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
    const QRect area = InnerRect(QRect(QPoint(0, 0), rect.size()));
    LayoutChildren(area);
    for (CControlUI* child : m_items)
        if (child->IsVisible() && child->IsFloat())
            PlaceFloat(child, QRect(QPoint(0, 0), rect.size()));
}

void CContainerUI::LayoutChildren(const QRect& area)
{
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

QRect CContainerUI::InnerRect(const QRect& outer) const
{
    return outer.adjusted(int(m_rcInset.left), int(m_rcInset.top), -int(m_rcInset.right), -int(m_rcInset.bottom));
}

void CContainerUI::PlaceFloat(CControlUI* child, const QRect& area)
{
    child->SetPos(toQRect(child->GetFloatPos()).translated(area.topLeft()));
}

LPCTSTR CVerticalLayoutUI::GetClass() const
{
    return "VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "VerticalLayout") ? this : CContainerUI::GetInterface(name);
}

int CVerticalLayoutUI::ContentHeight() const
{
    const long height = fixedExtent(m_items, m_iChildPadding, Axis{true}).used;
    return static_cast<int>(height + m_rcInset.top + m_rcInset.bottom);
}

void CVerticalLayoutUI::LayoutChildren(const QRect& area)
{
    stack(m_items, area, m_iChildPadding, Axis{true});
}

LPCTSTR CHorizontalLayoutUI::GetClass() const
{
    return "HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "HorizontalLayout") ? this : CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::LayoutChildren(const QRect& area)
{
    stack(m_items, area, m_iChildPadding, Axis{false});
}
