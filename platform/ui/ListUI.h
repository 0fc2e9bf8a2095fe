#pragma once

#include "platform/ui/ContainerUI.h"

class QScrollArea;
class CListUI;

// The scrolling body of a list: its items stacked top to bottom at their fixed heights.
class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CListUI* owner);

    void EndDown() override;
    void LineDown() override;
    void SetPos(const QRect& rect) override;

private:
    CListUI* m_pOwner;
};

// A list: an optional header above a scrolling body that holds the items. The item
// operations act on the body.
class CListUI : public CVerticalLayoutUI {
public:
    CListUI();

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CListBodyUI* GetList() const { return m_pList; }
    CHorizontalLayoutUI* GetHeader() const { return m_pHeader; }

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    int GetCount() const override;
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    void EndDown() override;
    void LineDown() override;
    void SetPos(const QRect& rect) override;

    QScrollArea* ScrollArea() const { return m_scrollArea; }

private:
    CHorizontalLayoutUI* m_pHeader;
    CListBodyUI* m_pList;
    QScrollArea* m_scrollArea;
};

// One item of a list; a container whose children fill it.
class CListContainerElementUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};
