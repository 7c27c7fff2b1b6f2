#include "KSCloudFolderChooser.h"

#include "KSCloudContainer.h"
#include "KSCloudFolderService.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/system/AlertBlocks.h"
#include "platform/KSUserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

KSCloudFolderChooser::KSCloudFolderChooser(QWidget *parent, KSUserDefaults *defaults)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_folderLabel(new QLabel(this))
    , m_explanationLabel(new QLabel(tr("Lintavo keeps your outlines in this folder. A program such as Nextcloud or "
                                       "Syncthing carries the folder to your other computers."),
                                    this))
    , m_statusLabel(new QLabel(this))
    , m_chooseButton(new QPushButton(tr("Choose\u2026"), this))
    , m_clearButton(new QPushButton(tr("Clear"), this))
{
    // A folder name is the user's text, never markup; so is the status that names it.
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_folderLabel->setMinimumWidth(120);
    // Nothing here copies the outlines to another computer: what the folder is for is said once,
    // where it is chosen.
    m_explanationLabel->setWordWrap(true);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Cloud folder:"), this), 0, 0);
    layout->addWidget(m_folderLabel, 0, 1);
    layout->addWidget(m_chooseButton, 0, 2);
    layout->addWidget(m_clearButton, 0, 3);
    layout->addWidget(m_explanationLabel, 1, 1, 1, 3);
    layout->addWidget(m_statusLabel, 2, 1, 1, 3);
    layout->setColumnStretch(1, 1);

    connect(m_chooseButton, &QPushButton::clicked, this, &KSCloudFolderChooser::chooseClicked);
    connect(m_clearButton, &QPushButton::clicked, this, &KSCloudFolderChooser::clearClicked);
    showFolder();
    registerDesignItem();
}

KSCloudFolderChooser::~KSCloudFolderChooser() = default;

KSUserDefaults &KSCloudFolderChooser::defaults() const
{
    return m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
}

QString KSCloudFolderChooser::folder() const
{
    return defaults().stringForKey(KSCloudContainer::cloudFolderKey);
}

QFileDialog *KSCloudFolderChooser::fileDialog() const
{
    return m_fileDialog;
}

void KSCloudFolderChooser::chooseFolder(std::function<void(const QString &)> done)
{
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
    auto chosen = std::make_shared<QString>();
    connect(dialog, &QFileDialog::fileSelected, this, [chosen](const QString &selected) {
        *chosen = QDir::cleanPath(QDir(selected).absolutePath());
    });
    // Answered once the dialog is gone, so that what follows (a refusal, a question) does not show
    // over it.
    connect(dialog, &QDialog::finished, this, [this, done, chosen] {
        QMetaObject::invokeMethod(this, [this, done, chosen] { answerChoice(*chosen, done); }, Qt::QueuedConnection);
    });
    m_fileDialog = dialog;
    dialog->open();
}

void KSCloudFolderChooser::answerChoice(const QString &chosen, const std::function<void(const QString &)> &done)
{
    const auto problem = KSCloudContainer::problemWithFolder(chosen, m_documentsFolder);
    if (chosen.isEmpty() || problem == KSCloudContainer::FolderProblem::None) {
        done(chosen);
        return;
    }
    AlertBlocks::showAlert(
        window(), tr("This folder cannot be the cloud folder."), KSCloudContainer::describeProblem(problem, chosen),
        AlertBlocks::AlertStyle::Warning, QString(), {tr("OK")}, nullptr, nullptr);
    done(QString());
}

void KSCloudFolderChooser::setFolder(const QString &folder)
{
    const QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    const bool changed = cleaned != this->folder();
    KSUserDefaults &settings = defaults();
    // A folder chosen is a cloud account taken up anew: another folder, or this one again once the
    // outlines it held went away.
    settings.removeObjectForKey(KSCloudFolderService::accountTokenKey);
    if (changed && cleaned.isEmpty())
        settings.removeObjectForKey(KSCloudContainer::cloudFolderKey);
    else if (changed)
        settings.setObject(cleaned, KSCloudContainer::cloudFolderKey);
    settings.synchronize();
    showFolder();
    if (changed)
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

void KSCloudFolderChooser::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
    m_statusLabel->setVisible(!text.isEmpty());
}

void KSCloudFolderChooser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showFolder();
}

void KSCloudFolderChooser::applyDesignStyle(KSDesignStyle style)
{
    // The labels and buttons take the application's palette of the style, as every standard
    // widget does; the paused status stands out from them in either style.
    QPalette status = m_statusLabel->palette();
    status.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0xF2A65A : 0xA8430C));
    m_statusLabel->setPalette(status);
}
