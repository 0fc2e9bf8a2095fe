#pragma once

#include "platform/ui/LabelUI.h"

class QLineEdit;

// A one-line text field (a Qt line edit, so every input method works), optionally with
// password echo. Raises "return" when Enter is pressed and "textchanged" on edits.
class CEditUI : public CLabelUI {
public:
    CEditUI();

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    CDuiString GetText() const override;
    void SetText(LPCTSTR text) override;
    void SetFont(int index) override;
    void SetTextColor(DWORD argb) override;
    bool IsPasswordMode() const;
    void SetPasswordMode(bool password);
    void SetMaxChar(int count);
    void SetReadOnly(bool readOnly);
    void SetTipValue(LPCTSTR text);
    void SetFocus();
    // Marks the field as holding what a prompt complains about: its border takes the
    // "invalidbordercolor", also while focused.
    void SetInvalid(bool invalid);
    bool IsInvalid() const { return m_bInvalid; }
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    QLineEdit* LineEdit() const;

protected:
    void OnManagerChanged() override;

private:
    void ApplyStyle();

    DWORD m_dwFocusBorderColor = 0;
    DWORD m_dwTipColor = 0;
    DWORD m_dwInvalidBorderColor = 0xFFAD6200;
    bool m_bInvalid = false;
};
