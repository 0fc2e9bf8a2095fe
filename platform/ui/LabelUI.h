#pragma once

#include "platform/ui/ControlUI.h"
#include "platform/ui/RenderEngine.h"

// A control that draws its text with one of the window's fonts.
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    int GetFont() const { return m_iFont; }
    virtual void SetFont(int index);
    DWORD GetTextColor() const { return m_dwTextColor; }
    virtual void SetTextColor(DWORD argb);
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT padding);

    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    explicit CLabelUI(QWidget* widget);
    void PaintText(QPainter& painter) override;
    // The colour the text is drawn in now.
    virtual DWORD CurrentTextColor() const;

    int m_iFont = -1;  // -1: the window's default font
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    RECT m_rcTextPadding;
    UINT m_uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
};

// A label that raises "click" when pressed and released over it, or on Space or Enter while
// it has the keyboard focus (which Tab gives it), with hot, pushed and focus looks.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    DWORD CurrentTextColor() const override;

private:
    bool m_bHot = false;
    bool m_bPushed = false;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
};
