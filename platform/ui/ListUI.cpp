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

bool CListUI::Add(CControlUI* control)
{
    return m_pList->Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index)
{
    return m_pList->AddAt(control, index);
}

bool CListUI::Remove(CControlUI* control)
{
    return m_pList->Remove(control);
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
