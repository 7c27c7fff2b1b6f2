// The cloud folder row of the preferences' sync choices: the chosen folder shown as plain text,
// "Choose..." and "Clear", under them a line saying what the folder is for, and why syncing is
// paused, when it is. The owner decides
// what the buttons do (chooseClicked, clearClicked), since a choice may need a confirmation
// first; this row opens the folder chooser, refuses a folder that cannot serve, and writes the
// setting "cloudFolder", which the cloud service reads before each pass.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KSUserDefaults;
class QFileDialog;
class QLabel;
class QPushButton;

class KSCloudFolderChooser : public QWidget, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    // defaults: the standard settings when null (not owned).
    explicit KSCloudFolderChooser(QWidget *parent = nullptr, KSUserDefaults *defaults = nullptr);
    ~KSCloudFolderChooser() override;

    // The folder in the settings; empty when none is chosen.
    QString folder() const;
    // The program's own documents folder, which a cloud folder may neither lie in nor contain.
    void setDocumentsFolder(const QString &folder) { m_documentsFolder = folder; }

    // Opens the folder chooser (window-modal). done gets a folder that can serve; a folder that
    // cannot is refused with a message saying why, and done then gets nothing, as on cancel.
    void chooseFolder(std::function<void(const QString &folder)> done);
    // Writes the setting (empty: none) and shows it. A folder chosen is another cloud account, also
    // the same one chosen again: the account the service remembers is forgotten.
    void setFolder(const QString &folder);
    // Shows the folder of the settings again.
    void showFolder();
    // The line under the folder: why syncing is paused. Empty hides it.
    void setStatus(const QString &text);

    QLabel *folderLabel() const { return m_folderLabel; }
    QLabel *explanationLabel() const { return m_explanationLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    // The folder chooser while it is open; null otherwise.
    QFileDialog *fileDialog() const;

    void applyDesignStyle(KSDesignStyle style) override;

Q_SIGNALS:
    void chooseClicked();
    void clearClicked();
    void folderChanged(const QString &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KSUserDefaults &defaults() const;
    // What the chooser gave (empty: cancelled): done gets it when it can serve, else nothing once
    // the refusal is read.
    void answerChoice(const QString &chosen, const std::function<void(const QString &)> &done);

    KSUserDefaults *m_defaults;  // Not owned.
    QString m_documentsFolder;
    QLabel *m_folderLabel;       // Owned by the widget tree, as are the others.
    QLabel *m_explanationLabel;
    QLabel *m_statusLabel;
    QPushButton *m_chooseButton;
    QPushButton *m_clearButton;
    QPointer<QFileDialog> m_fileDialog;  // deletes itself when closed
};
