#include "platform/ui/ListUI.h"

#include "platform/ui/PaintManagerUI.h"

#include <QScrollArea>
#include <QScrollBar>

CListBodyUI::CListBodyUI(CListUI* owner) : m_pOwner(owner) {}

void CListBodyUI::EndDown()
{
    if (m_pManager != nullptr)
        m_pManager->FlushLayout();
    QScrollBar* bar = m_pOwner->ScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CListBodyUI::LineDown()
{
    if (m_pManager != nullptr)
        m_pManager->FlushLayout();
    m_pOwner->ScrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CListBodyUI::SetPos(const QRect& rect)
{
    CVerticalLayoutUI::SetPos(rect);
    QScrollBar* bar = m_pOwner->ScrollArea()->verticalScrollBar();
    if (m_bAutoScrollBottom)
        bar->setValue(bar->maximum());
    if (m_widget)
        m_widget->move(0, -bar->value());  // the scroll position, which a new geometry resets
}

CListUI::CListUI() : m_pHeader(new CHorizontalLayoutUI), m_pList(new CListBodyUI(this)), m_scrollArea(new QScrollArea)
{
    m_scrollArea->setParent(m_widget.data());
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setStyleSheet(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: #C5CDD6; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setWidget(m_pList->GetWidget());
    m_pList->GetWidget()->setAutoFillBackground(false);  // setWidget turns it on
    m_pHeader->SetVisible(false);
    m_pHeader->GetWidget()->setParent(m_widget.data());
    m_pHeader->GetWidget()->hide();
    m_items = {m_pHeader, m_pList};  // owned and destroyed by the container
}

LPCTSTR CListUI::GetClass() const
{
    return "ListUI";
}

void* CListUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "List") ? this : CVerticalLayoutUI::GetInterface(name);
}

bool CListUI::AddAt(CControlUI* control, int index)
{
    return m_pList->AddAt(control, index);
}

bool CListUI::RemoveAt(int index)
{
    return m_pList->RemoveAt(index);
}

void CListUI::RemoveAll()
{
    m_pList->RemoveAll();
}

int CListUI::GetCount() const
{
    return m_pList->GetCount();
}

CControlUI* CListUI::GetItemAt(int index) const
{
    return m_pList->GetItemAt(index);
}

int CListUI::GetItemIndex(CControlUI* control) const
{
    return m_pList->GetItemIndex(control);
}

bool CListUI::SetItemIndex(CControlUI* control, int index)
{
    return m_pList->SetItemIndex(control, index);
}

void CListUI::EndDown()
{
    m_pList->EndDown();
}

void CListUI::LineDown()
{
    m_pList->LineDown();
}

void CListUI::SetAutoDestroy(bool on)
{
    m_pList->SetAutoDestroy(on);  // the items; the header and body stay the list's own
}

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "itemfont"))
        m_listInfo.nFont = uiattr::toInt(value);
    else if (equalsNoCase(name, "itemtextpadding"))
        m_listInfo.rcTextPadding = uiattr::toRect(value);
    else if (equalsNoCase(name, "itemtextcolor"))
        m_listInfo.dwTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemselectedtextcolor"))
        m_listInfo.dwSelectedTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemselectedbkcolor"))
        m_listInfo.dwSelectedBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemhottextcolor"))
        m_listInfo.dwHotTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemhotbkcolor"))
        m_listInfo.dwHotBkColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemdisabledtextcolor"))
        m_listInfo.dwDisabledTextColor = uiattr::toColor(value);
    else if (equalsNoCase(name, "itemshowhtml"))
        m_listInfo.bShowHtml = uiattr::toBool(value);
    else
        CVerticalLayoutUI::SetAttribute(name, value);
}

bool CListUI::SelectItem(int index)
{
    if (index < -1 || index >= GetCount())
        return false;
    if (auto* old = dynamic_cast<CListContainerElementUI*>(GetItemAt(m_iCurSel))) {
        old->m_bSelected = false;
        old->Invalidate();
    }
    m_iCurSel = index;
    if (auto* item = dynamic_cast<CListContainerElementUI*>(GetItemAt(index))) {
        item->m_bSelected = true;
        item->Invalidate();
    }
    return true;
}

void CListUI::SetPos(const QRect& rect)
{
    CControlUI::SetPos(rect);
    QRect area = InnerRect(QRect(QPoint(0, 0), rect.size()));
    if (m_pHeader->IsVisible()) {
        const int height = m_pHeader->GetFixedHeight();
        m_pHeader->SetPos(QRect(area.left(), area.top(), area.width(), height));
        area.setTop(area.top() + height);
    }
    m_scrollArea->setGeometry(area);
    const int content = m_pList->ContentHeight();
    const bool needsBar = content > area.height();
    const int width = area.width() - (needsBar ? m_scrollArea->verticalScrollBar()->sizeHint().width() : 0);
    m_pList->SetPos(QRect(0, 0, std::max(0, width), std::max(content, area.height())));
}

LPCTSTR CListContainerElementUI::GetClass() const
{
    return "ListContainerElementUI";
}

void* CListContainerElementUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "ListItem") ? this : CContainerUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        SetHot(true);
        break;
    case UIEVENT_MOUSELEAVE:
        SetHot(false);
        break;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled())
            Select();
        event.handled = true;
        break;
    default:
        CContainerUI::DoEvent(event);
    }
}

CListUI* CListContainerElementUI::GetOwnerList() const
{
    for (CControlUI* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* list = static_cast<CListUI*>(parent->GetInterface("List")))
            return list;
    return nullptr;
}

bool CListContainerElementUI::Select(bool select)
{
    CListUI* list = GetOwnerList();
    if (list == nullptr) {
        m_bSelected = select;
        Invalidate();
        return true;
    }
    if (select)
        return list->SelectItem(list->GetItemIndex(this));
    if (m_bSelected)
        list->SelectItem(-1);
    return true;
}

void CListContainerElementUI::SetHot(bool hot)
{
    m_bHot = hot;
    Invalidate();
}

void CListContainerElementUI::PaintBkColor(QPainter& painter)
{
    CListUI* list = GetOwnerList();
    DWORD state = 0;
    if (list != nullptr && m_bSelected)
        state = list->GetListInfo()->dwSelectedBkColor;
    else if (list != nullptr && m_bHot)
        state = list->GetListInfo()->dwHotBkColor;
    if (state == 0)
        CContainerUI::PaintBkColor(painter);
    else
        FillBkColor(painter, state);
}
