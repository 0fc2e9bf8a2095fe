#pragma once

#include "platform/ui/DuiString.h"
#include "platform/ui/UIDefs.h"

#include <QAccessible>
#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>

class QPainter;
class CControlUI;
class CPaintManagerUI;

// Control events (the numbers callers switch on).
enum EventTypeUI {
    UIEVENT_KEYDOWN = 3,  // wParam: the virtual key (VK_SPACE, VK_RETURN)
    UIEVENT_MOUSELEAVE = 10,
    UIEVENT_MOUSEENTER = 11,
    UIEVENT_BUTTONDOWN = 13,
    UIEVENT_BUTTONUP = 14,
    UIEVENT_CONTEXTMENU = 17,
    UIEVENT_TIMER = 24,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    POINT ptMouse;
    WPARAM wParam = 0;  // the timer id for UIEVENT_TIMER
    LPARAM lParam = 0;
    bool handled = false;  // set by a control that takes a pointer event
};

struct TNotifyUI {
    CDuiString sType;
    CControlUI* pSender = nullptr;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Asked by the dialog builder for element classes the library does not know.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR className) = 0;
};

// A Qt rectangle as the window library's RECT (right and bottom exclusive), and back.
RECT toRECT(const QRect& rect);
QRect toQRect(const RECT& rect);
POINT toPOINT(const QPoint& point);

// ARGB colour as the skin writes it ("#FFF2F7FB" or "0xFFF2F7FB").
QColor colorFromArgb(DWORD argb);

// The base control: a rectangle with a background colour or image, a border, a name, a text
// and an integer tag. It owns one Qt widget, placed by its container; a control added to a
// container is owned by it.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual LPCTSTR GetClass() const;
    virtual void* GetInterface(LPCTSTR name);

    const CDuiString& GetName() const { return m_sName; }
    virtual void SetName(LPCTSTR name);
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR text);
    const CDuiString& GetToolTip() const { return m_sToolTip; }
    void SetToolTip(LPCTSTR text);

    bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool visible = true);
    bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enabled = true);

    LPCTSTR GetBkImage() const { return m_sBkImage.GetData(); }
    void SetBkImage(LPCTSTR image);
    DWORD GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(DWORD argb);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD argb);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int size);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE round);

    int GetFixedWidth() const { return m_cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedHeight(int cy);
    // The least height of a control that shares the room left ("minheight"); 0: none.
    int GetMinHeight() const { return m_minHeight; }
    void SetMinHeight(int cy);
    RECT GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT padding);
    bool IsFloat() const { return m_bFloat; }
    RECT GetFloatPos() const { return m_rcFloat; }
    // The control's rectangle in its parent's coordinates, as last laid out.
    RECT GetPos() const;

    UINT_PTR GetTag() const { return m_tag; }
    void SetTag(UINT_PTR tag) { m_tag = tag; }

    // Keyboard focus: a control takes it when its widget does (buttons by Tab, edits also by click).
    void SetFocus();
    bool IsFocused() const;

    // What assistive technology is told: the explicit name, else the text, else the tooltip.
    virtual CDuiString GetAccessibleName() const;
    void SetAccessibleName(LPCTSTR name);
    QAccessible::Role GetAccessibleRole() const { return m_accessibleRole; }
    void SetAccessibleRole(QAccessible::Role role) { m_accessibleRole = role; }

    bool IsContextMenuUsed() const { return m_bMenuUsed; }
    void SetContextMenuUsed(bool used) { m_bMenuUsed = used; }

    // Applies one skin attribute; unknown names are ignored.
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
    // Applies `name="value" name2="value2"` pairs in order.
    void ApplyAttributeList(LPCTSTR list);

    CControlUI* GetParent() const { return m_pParent; }
    CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    // Raises the control's "click" notification (buttons); false when it is disabled or hidden.
    virtual bool Activate();
    void Invalidate();

    // Depth-first search of this control and its descendants.
    virtual CControlUI* FindControl(const std::function<bool(CControlUI*)>& match);

    virtual void DoEvent(TEventUI& event);
    // Paints background colour, background image, text and border into the widget.
    // `rcPaint` is the area to repaint, in the control's own coordinates.
    virtual void DoPaint(QPainter& painter, const RECT& rcPaint);
    // The size the control wants when `available` is offered: its fixed size by default.
    virtual SIZE EstimateSize(SIZE available);
    // The height the control needs at `width`: its fixed height unless its content grows it.
    virtual int HeightForWidth(int width)
    {
        (void)width;
        return m_cxyFixed.cy;
    }
    // Places the control at `rect` (parent coordinates).
    virtual void SetPos(const QRect& rect);

    QWidget* GetWidget() const { return m_widget.data(); }

protected:
    // For controls whose widget is a ready-made Qt widget.
    explicit CControlUI(QWidget* widget);

    virtual void PaintBkColor(QPainter& painter);
    // Fills the widget with `argb` (rounded by the border round); nothing for 0.
    void FillBkColor(QPainter& painter, DWORD argb);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter) { (void)painter; }
    virtual void PaintText(QPainter& painter) { (void)painter; }
    virtual void PaintBorder(QPainter& painter);
    // Draws an image attribute ("file='..\images\x.png' dest='l,t,r,b'" or a bare file name),
    // stretched over the control or its dest; with "corner='l,t,r,b'" the corners keep their
    // size and only the edges and the middle stretch.
    bool DrawImage(QPainter& painter, const CDuiString& image);

    // The parent's layout changed: visibility or size of this control.
    void NeedParentUpdate();
    // Re-applies state (fonts, colours) that depends on the manager once it is known.
    virtual void OnManagerChanged() {}
    // Tells assistive technology that the accessible name may have changed.
    void NotifyAccessibleName();
    // A two-tone ring inside the control while it has keyboard focus.
    void PaintFocusRing(QPainter& painter);

    QPointer<QWidget> m_widget;
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sBkImage;
    DWORD m_dwBkColor = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    SIZE m_cxyFixed;
    int m_minHeight = 0;
    RECT m_rcPadding;
    RECT m_rcFloat;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bMenuUsed = false;
    UINT_PTR m_tag = 0;
    CDuiString m_sAccessibleName;
    QAccessible::Role m_accessibleRole = QAccessible::Client;
};

// Parsing of attribute values.
namespace uiattr {
bool toBool(LPCTSTR value);
int toInt(LPCTSTR value);
DWORD toColor(LPCTSTR value);
RECT toRect(LPCTSTR value);
SIZE toSize(LPCTSTR value);
// The quoted value of `key='...'` in an image attribute; empty when absent.
std::string imageField(const std::string& image, const std::string& key);
// The file an image attribute names: its `file='...'` field, else the whole value.
std::string imageFile(const std::string& image);
}  // namespace uiattr
