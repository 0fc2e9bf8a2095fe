#pragma once

#include "platform/ui/ControlUI.h"

#include <QTextBrowser>

#include <vector>

class CRichEditUI;

// The Qt view of a rich-edit control: selectable, copyable text whose detected links are
// reported (not followed) when clicked.
class RichTextView : public QTextBrowser {
public:
    explicit RichTextView(CRichEditUI* owner);
    void detach() { owner_ = nullptr; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CRichEditUI* owner_;
};

// A rich-text control over a Qt text view: selection, copy to the clipboard, automatic
// link detection (http, https, ftp, mailto and www. addresses) and the link notification:
// a left click on a link sends WM_NOTIFY with an ENLINK (code EN_LINK, msg WM_LBUTTONUP,
// the link's character range, idFrom = the control) to the window, when the event mask
// holds ENM_LINK. Character positions count UTF-16 units, as the platform's do.
class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CDuiString GetText() const override;
    void SetText(LPCTSTR text) override;

    void SetHideCaret(bool hide);
    bool IsHideCaret() const { return m_bHideCaret; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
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
    // Copies the selection to the clipboard.
    void Copy();

    // Character ranges of the detected links, in order.
    const std::vector<CHARRANGE>& Links() const { return m_links; }

    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    // Called by the view.
    void OnLinkClicked(const CHARRANGE& range);
    void OnContextMenu(const QPoint& position);

protected:
    void OnManagerChanged() override;

private:
    RichTextView* View() const;
    void MarkLinks();

    bool m_bHideCaret = false;
    bool m_bAutoUrl = false;
    DWORD m_dwEventMask = 0;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    std::vector<CHARRANGE> m_links;
};
