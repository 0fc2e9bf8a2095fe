#pragma once

#include "platform/ui/ControlUI.h"
#include "platform/ui/RichTextView.h"

#include <vector>

class CListUI;

// A rich-text control: selection, copy to the clipboard, automatic link detection (http,
// https, ftp, mailto and www. addresses) and the link notification: a left click on a link
// sends WM_NOTIFY with an ENLINK (code EN_LINK, msg WM_LBUTTONUP, the link's character
// range, idFrom = the control) to the window, when the event mask holds ENM_LINK. The text
// wraps at the control's width (long words and addresses broken where needed) and the
// control asks for the height of its wrapped text. It only displays text. The texts of a list
// share the list's one selection, which may run across them; of the others, at most one
// holds a selection: a press in another clears it. Character positions
// count UTF-16 units, as the platform's do.
class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CDuiString GetText() const override;
    void SetText(LPCTSTR text) override;

    void SetHideCaret(bool hide) { m_bHideCaret = hide; }
    bool IsHideCaret() const { return m_bHideCaret; }
    void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetAutoURLDetect(bool detect);
    bool GetAutoURLDetect() const { return m_bAutoUrl; }
    void SetEventMask(DWORD mask) { m_dwEventMask = mask; }
    DWORD GetEventMask() const { return m_dwEventMask; }
    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    void SetTextColor(DWORD argb);
    DWORD GetTextColor() const { return m_dwTextColor; }

    void SetSel(long start, long end);
    void GetSel(CHARRANGE& range) const;
    CDuiString GetSelText() const;
    // Copies the selection to the clipboard (nothing when there is none).
    void Copy();
    // The rich edit that holds the process's selection; null when none does.
    static CRichEditUI* SelectionHolder();

    // Character ranges of the detected links, in order.
    const std::vector<CHARRANGE>& Links() const { return m_links; }

    // The height of the text wrapped at `width`, and below it as much room as the top
    // padding; at least the fixed height.
    int HeightForWidth(int width) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    // Called by the view.
    void OnLinkClicked(const CHARRANGE& range);
    void OnContextMenu(const QPoint& position);
    void OnPressed();
    // The selection starts at `position` (with `extend`, Shift held, it keeps its anchor);
    // in a list, the list's selection across its texts.
    void OnSelectFrom(int position, bool extend);
    // The selection's moving end follows the pointer; true when something is selected.
    bool OnSelectTo(const QPoint& globalPoint);
    void SelectRange(int start, int end);
    void OnSelectionChanged();

protected:
    void OnManagerChanged() override;

private:
    RichTextView* View() const;
    // The list the text is in; null when none.
    CListUI* OwnerList() const;
    void MarkLinks();

    bool m_bHideCaret = false;
    bool m_bReadOnly = false;
    bool m_bAutoUrl = false;
    DWORD m_dwEventMask = 0;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    std::vector<CHARRANGE> m_links;
};
