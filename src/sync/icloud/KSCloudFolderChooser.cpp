/*
 * Shows the cloud folder setting in a row of widgets and lets the user change it. The setting
 * itself is the only record of the choice: it is read again whenever the folder is needed, and no
 * copy is kept in the widget. The dialog and the clear button both end in setFolder(), which
 * stores the value, refreshes the row and then tells the listeners.
 */
#include "KSCloudFolderChooser.h"

#include "KSCloudContainer.h"

#include "foundation/design/ColorPlus.h"
#include "platform/KSUserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

KSCloudFolderChooser::KSCloudFolderChooser(QWidget *parent, KSUserDefaults *defaults)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_folderLabel(new QLabel(this))
    , m_chooseButton(new QPushButton(tr("Choose\u2026"), this))
    , m_clearButton(new QPushButton(tr("Clear"), this))
{
    // A folder name is the user's text, never markup.
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label takes no width from its text, so a long path cannot widen the pane; the minimum
    // below keeps it readable.
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_folderLabel->setMinimumWidth(120);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Cloud folder:"), this));
    layout->addWidget(m_folderLabel, 1);
    layout->addWidget(m_chooseButton);
    layout->addWidget(m_clearButton);

    connect(m_chooseButton, &QPushButton::clicked, this, &KSCloudFolderChooser::choose);
    connect(m_clearButton, &QPushButton::clicked, this, [this] { setFolder(QString()); });
    showFolder();
    registerDesignItem();
}

KSCloudFolderChooser::~KSCloudFolderChooser() = default;

QString KSCloudFolderChooser::folder() const
{
    const KSUserDefaults &defaults = m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
    return defaults.stringForKey(KSCloudContainer::cloudFolderKey);
}

QFileDialog *KSCloudFolderChooser::fileDialog() const
{
    return m_fileDialog;
}

void KSCloudFolderChooser::choose()
{
    // One dialog at a time: a second click brings the open one to the front. The QPointer turns
    // null when the dialog deletes itself.
    if (m_fileDialog) {
        m_fileDialog->raise();
        return;
    }
    const QString current = folder();
    auto *dialog = new QFileDialog(this, tr("Choose the Cloud Folder"),
                                   current.isEmpty() ? QDir::homePath() : current);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, &KSCloudFolderChooser::setFolder);
    m_fileDialog = dialog;
    // Returns at once. The choice arrives later through fileSelected; cancelling leaves the
    // setting as it was.
    dialog->open();
}

void KSCloudFolderChooser::setFolder(const QString &folder)
{
    // Empty is kept apart because QDir of an empty path means the current directory. Otherwise the
    // path is made absolute and tidy: "/home/u/Cloud/../Cloud/" becomes "/home/u/Cloud".
    const QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    // Choosing the same folder again neither writes nor signals.
    if (cleaned == this->folder())
        return;
    KSUserDefaults &defaults = m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
    if (cleaned.isEmpty())
        defaults.removeObjectForKey(KSCloudContainer::cloudFolderKey);
    else
        defaults.setObject(cleaned, KSCloudContainer::cloudFolderKey);
    // Stored before the signal, so a listener that reads the setting finds the new folder.
    defaults.synchronize();
    showFolder();
    Q_EMIT folderChanged(cleaned);
}

void KSCloudFolderChooser::showFolder()
{
    const QString folder = this->folder();
    m_clearButton->setEnabled(!folder.isEmpty());
    m_folderLabel->setEnabled(!folder.isEmpty());
    m_folderLabel->setToolTip(folder);
    if (folder.isEmpty()) {
        m_folderLabel->setText(tr("No folder chosen"));
        return;
    }
    // Long paths keep their start and their last folder.
    const int width = std::max(m_folderLabel->width(), m_folderLabel->minimumWidth());
    m_folderLabel->setText(m_folderLabel->fontMetrics().elidedText(QDir::toNativeSeparators(folder), Qt::ElideMiddle,
                                                                   width));
}

void KSCloudFolderChooser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The path is shortened to the label's width, so a new width needs a new text.
    showFolder();
}

void KSCloudFolderChooser::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(dark ? 0xE6E6E6 : 0x333333));
    // setColor() without a group sets all groups, so the disabled colour has to follow the general
    // one or it would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, ColorPlus::colorWithHEX(dark ? 0x8A8A8A : 0x999999));
    // The buttons follow the style too, or they glare on a dark pane.
    palette.setColor(QPalette::Button, ColorPlus::colorWithHEX(dark ? 0x3C474F : 0xF4F4F4));
    palette.setColor(QPalette::ButtonText, ColorPlus::colorWithHEX(dark ? 0xE6E6E6 : 0x333333));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, ColorPlus::colorWithHEX(dark ? 0x6F7A82 : 0xAAAAAA));
    setPalette(palette);
}
