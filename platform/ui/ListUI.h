#pragma once

#include "platform/ui/ContainerUI.h"

#include <string>

class QAccessibleInterface;
class QObject;
class QScrollArea;
class QString;
class CListUI;
class CRichEditUI;

// The height of one text row of a message list; Page Up and Page Down move the text focus by as
// many rows as the view holds.
constexpr int kListRowHeight = 30;

// Screen readers see a list's scrolling area as a list (an accessibility factory).
QAccessibleInterface* accessibleListArea(const QString& key, QObject* object);

// How a list draws its items (the skin's item* attributes of the list).
struct TListInfoUI {
    int nFont = -1;
    RECT rcTextPadding;
    DWORD dwTextColor = 0xFF000000;
    DWORD dwSelectedTextColor = 0;
    DWORD dwSelectedBkColor = 0;
    DWORD dwHotTextColor = 0;
    DWORD dwHotBkColor = 0;
    DWORD dwDisabledTextColor = 0;
    bool bShowHtml = false;
};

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
// operations act on the body. The body's items are as tall as their content needs at the
// body's width. The list is one keyboard stop: among the rich-edit texts inside it, the
// arrow keys (Home, End, Page Up, Page Down) move the current one, which shows a focus
// frame and is announced to screen readers; Ctrl+C copies the selection, or without one
// the current text.
class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    ~CListUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CListBodyUI* GetList() const { return m_pList; }
    CHorizontalLayoutUI* GetHeader() const { return m_pHeader; }

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    int GetCount() const override;
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    void EndDown() override;
    void LineDown() override;
    void SetPos(const QRect& rect) override;
    // The list scrolls its items itself: it needs its fixed height, at least its "minheight".
    int HeightForWidth(int width) override;
    void SetAutoDestroy(bool on) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    TListInfoUI* GetListInfo() { return &m_listInfo; }
    int GetCurSel() const { return m_iCurSel; }
    // Makes item `index` the selected one (-1: none); false for an index out of range.
    bool SelectItem(int index);

    QScrollArea* ScrollArea() const { return m_scrollArea; }

    // The rich-edit texts inside the list, in order.
    std::vector<CRichEditUI*> GetTexts();
    // The current text (null: none); with `focus` the list also takes the keyboard. A text
    // made current from the keyboard is scrolled into view; one made current by a press
    // (`byPointer`) never moves.
    CRichEditUI* GetCurrentText();
    void SetCurrentText(CRichEditUI* text, bool focus = false, bool byPointer = false);
    // A place in the list's texts: a text and a character position in it.
    struct TextPoint {
        CRichEditUI* text = nullptr;
        int position = 0;
    };
    // The list's selection runs from an anchor to a focus, across texts: the part of each
    // text between them is selected. A press starts it (with `extend`, Shift held, it keeps
    // the anchor and moves the focus), a drag moves the focus to the text under the pointer.
    void BeginSelection(CRichEditUI* text, int position, bool extend);
    // Moves the focus to the text under `globalPoint` (the first or last text above or below
    // them all); true when something is selected.
    bool ExtendSelection(const QPoint& globalPoint);
    void SelectBetween(const TextPoint& anchor, const TextPoint& focus);
    void SelectAll();
    void ClearSelection();
    bool HasSelection();
    // The selected parts, one line per text, in order ("\n" between them and for the line
    // breaks inside a text).
    std::string GetSelectedText();
    // Copies the selection, or without one the whole text of `fallback` (the current text
    // when null).
    void CopySelection(CRichEditUI* fallback = nullptr);

    // Called by the scrolling area: a key while it has the keyboard (false: not taken; Ctrl+A
    // selects every text, Ctrl+C copies) and a change of keyboard focus.
    bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    void OnFocusChanged(bool focused, bool byPointer);

private:
    void MarkCurrent(bool on);
    void ApplySelection();

    TListInfoUI m_listInfo;
    CRichEditUI* m_pCurrentText = nullptr;
    TextPoint m_anchor;
    TextPoint m_focus;
    int m_iCurSel = -1;
    CHorizontalLayoutUI* m_pHeader;
    CListBodyUI* m_pList;
    QScrollArea* m_scrollArea;
};

// One item of a list; a container whose children fill it. It is hot while the pointer is
// over it and becomes the list's selected item when pressed; its background follows the
// list's item colours.
class CListContainerElementUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;

    // The list that holds the item; null when it is in none.
    CListUI* GetOwnerList() const;
    bool IsSelected() const { return m_bSelected; }
    virtual bool Select(bool select = true);
    bool IsHot() const { return m_bHot; }
    void SetHot(bool hot);

protected:
    friend class CListUI;
    void PaintBkColor(QPainter& painter) override;

    bool m_bSelected = false;
    bool m_bHot = false;
};
