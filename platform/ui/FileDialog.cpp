/*
 * Shows Qt's own file dialog for opening or saving one file and gives back the chosen path. The
 * "description|pattern|...||" filter becomes Qt name filters, the dialog starts in the documents
 * folder with the suggested name, and its detail view and size are fitted before it runs. DoModal
 * returns IDOK and stores the path, or returns 2 when the user cancels or picks nothing.
 */
#include "platform/ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QStandardPaths>
#include <QStringList>

namespace {

// "desc(*.txt)|*.txt|desc2|*.log||" -> {"desc(*.txt)", "desc2 (*.log)"}
QStringList nameFilters(const std::string& filter)
{
    // Parts are taken in pairs. For the example above the split gives "desc(*.txt)", "*.txt",
    // "desc2", "*.log", "", "". The pair at 0 is kept as it is because its description already has
    // a '('; the pair at 2 becomes "desc2 (*.log)"; the empty part at 4 ends the list.
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
    }
    return filters;
}

// The user's documents folder, or the home folder when there is none.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

// The detail view's size, type and date columns as wide as their contents, the name taking
// the rest; the dialog wide enough for them (about 100 characters), within the screen.
void fitColumns(QFileDialog& dialog)
{
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        // A column is never narrower than eight 'x' widths.
        header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 8);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFontMetrics metrics(dialog.font());
    // This is 100 'x' widths by 30 line heights. With a 7-pixel 'x' the dialog is 700 pixels wide,
    // shrunk to 95% of the available screen area when that is smaller.
    QSize size(metrics.horizontalAdvance(QLatin1Char('x')) * 100, metrics.height() * 30);
    if (const QScreen* screen = dialog.parentWidget() != nullptr ? dialog.parentWidget()->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    dialog.resize(size);
}

}  // namespace

CFileDialog::CFileDialog(bool openDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         QWidget* parent)
    : m_open(openDialog), m_defaultExtension(defaultExtension), m_fileName(fileName), m_flags(flags),
      m_filter(filter), m_parent(parent)
{
}

int CFileDialog::DoModal()
{
    constexpr int kCancel = 2;
    QFileDialog dialog(m_parent, QString::fromUtf8(m_title.GetData()));
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The non-native dialog is a Qt widget, so fitColumns can find its "treeView" child.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question is asked only when the caller passes OFN_OVERWRITEPROMPT.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_flags & OFN_OVERWRITEPROMPT) == 0);
    dialog.setNameFilters(nameFilters(m_filter.str()));
    dialog.setDefaultSuffix(QString::fromUtf8(m_defaultExtension.GetData()));
    dialog.setDirectory(documentsFolder());
    dialog.selectFile(QString::fromUtf8(m_fileName.GetData()));
    fitColumns(dialog);
    const int result = dialog.exec();
    if (m_parent != nullptr)
        m_parent->activateWindow();  // as an owned dialog hands back the activation on any desktop
    // Closing without accepting, or accepting with no file, both count as cancel.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return kCancel;
    // Only the first selected file is used; it is stored as UTF-8.
    m_path = dialog.selectedFiles().first().toStdString();
    return IDOK;
}
