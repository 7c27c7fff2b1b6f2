#include "LNSavePanel.h"

#include "LNSavePanelView.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

LNSavePanel::LNSavePanel(QWidget *parent, const QString &caption)
    : QFileDialog(parent, caption)
{
    setObjectName(QStringLiteral("savePanel"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    m_accessory = LNSavePanelView::addToDialog(*this);
    setNameFilter(LNSavePanelView::allTypesNameFilter());
}

LNSaveType LNSavePanel::saveType() const
{
    const QStringList files = selectedFiles();
    const QString file = files.isEmpty() ? QString() : files.first();
    return LNSaveManager::saveTypeByFileExtension(file).value_or(m_accessory->saveType());
}

void LNSavePanel::accept()
{
    // The name field holds what the user typed or picked in the list. The extension is added here
    // rather than as the dialog's default suffix, which skips any name with a dot ("Plan 2.0") and
    // can take the name of a folder to open for a file's.
    auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (name && !name->text().isEmpty() && !QFileInfo(directory(), name->text()).isDir())
        name->setText(LNSaveManager::fileNameWithExtension(name->text(), m_accessory->saveType()));
    QFileDialog::accept();
}
