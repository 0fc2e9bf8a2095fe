#pragma once

#include "platform/ui/DuiString.h"
#include "platform/ui/UIDefs.h"

class QWidget;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;

// The save-file dialog. The filter is written "description|pattern|...||"; the default
// extension is added to a chosen name that has none. It opens in the user's documents
// folder (the home folder when there is none).
class CFileDialog {
public:
    CFileDialog(bool openDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                QWidget* parent = nullptr);

    void SetTitle(LPCTSTR title) { m_title = title; }
    // Shows the dialog until the user decides: IDOK or 2 (cancel).
    int DoModal();
    CDuiString GetPathName() const { return m_path; }

private:
    bool m_open;
    CDuiString m_defaultExtension;
    CDuiString m_fileName;
    DWORD m_flags;
    CDuiString m_filter;
    CDuiString m_title;
    CDuiString m_path;
    QWidget* m_parent;
};
