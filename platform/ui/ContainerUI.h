#pragma once

#include "platform/ui/ControlUI.h"

#include <vector>

class QScrollArea;
class QScrollBar;

// The thin scroll bar of the window's scrolling areas (a style sheet on the bar alone).
void applyThinScrollBarStyle(QScrollBar* bar);

// A control holding child controls, which it owns. Each child fills the inner rectangle
// (minus the "inset" and its own padding) unless it has a fixed size; floating children
// are placed at their "pos".
class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes the control and destroys it (unless auto-destroy is off); false when it is not a child.
    virtual bool Remove(CControlUI* control);
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();
    virtual int GetCount() const;
    virtual CControlUI* GetItemAt(int index) const;
    virtual int GetItemIndex(CControlUI* control) const;
    virtual bool SetItemIndex(CControlUI* control, int index);

    // Scrolling, for containers that scroll (the list body); others ignore it.
    virtual void EndDown() {}
    virtual void LineDown() {}
    virtual void SetAutoScrollBottom(bool on) { m_bAutoScrollBottom = on; }
    bool IsAutoScrollBottom() const { return m_bAutoScrollBottom; }

    // Off: removed children are not destroyed (the caller takes them back).
    virtual void SetAutoDestroy(bool on) { m_bAutoDestroy = on; }
    bool IsAutoDestroy() const { return m_bAutoDestroy; }

    void SetMouseChildEnabled(bool enabled);
    bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    RECT GetInset() const { return m_rcInset; }
    void SetInset(RECT inset);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);

    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    CControlUI* FindControl(const std::function<bool(CControlUI*)>& match) override;
    void SetPos(const QRect& rect) override;
    // At least the fixed height; grown to the tallest child's need at `width`.
    int HeightForWidth(int width) override;

protected:
    explicit CContainerUI(QWidget* widget);
    // The widget that holds the children's widgets.
    virtual QWidget* ContentWidget() const { return m_widget.data(); }
    // Lays out the children inside `area` (ContentWidget() coordinates).
    virtual void LayoutChildren(const QRect& area);
    QRect InnerRect(const QRect& outer) const;
    // A box layout's height at `width`: its children one below another (`stacked`) or side by
    // side, plus the inset, at least the fixed height.
    int flowHeightForWidth(int width, bool stacked);
    void PlaceFloat(CControlUI* child, const QRect& area);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    bool m_bAutoScrollBottom = false;
    bool m_bMouseChildEnabled = true;
    bool m_bAutoDestroy = true;
};

// Children stacked top to bottom: fixed heights first, the rest shared by the others.
// With "vscrollbar" the layout scrolls: when its children need more height than it has (at
// least their fixed heights and the minimum of each flexible one), they are laid out at that
// height in a scrolling area with a vertical bar; a control inside that takes the keyboard
// focus from the keyboard (not from a press) is scrolled into view.
class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    // At least the fixed height; grown to the sum of what the visible children need at
    // `width` with their paddings, the child padding and the inset (a scrolling body's height).
    // A scrolling layout needs only its fixed height.
    int HeightForWidth(int width) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    void EnableScroll(bool enable);
    QScrollArea* ScrollArea() const { return m_scroll; }

protected:
    QWidget* ContentWidget() const override;
    void LayoutChildren(const QRect& area) override;

private:
    QScrollArea* m_scroll = nullptr;
};

// Children side by side, left to right.
class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    // At least the fixed height; grown to the tallest child's need at the width it gets.
    int HeightForWidth(int width) override;

protected:
    void LayoutChildren(const QRect& area) override;
};
