// The choice of the cloud folder for the preferences' sync tab: the chosen folder shown as plain
// text, "Choose..." (a folder chooser) and "Clear". Every change is written at once to the setting
// "cloudFolder", which the cloud service reads before each pass.
#pragma once

#include "foundation/design/KSDesignStyleSuportedProtocol.h"

#include <QPointer>
#include <QWidget>

class KSUserDefaults;
class QFileDialog;
class QLabel;
class QPushButton;

class KSCloudFolderChooser : public QWidget, public KSDesignStyleSuportedProtocol
{
    Q_OBJECT
public:
    // defaults: the standard settings when null (not owned).
    explicit KSCloudFolderChooser(QWidget *parent = nullptr, KSUserDefaults *defaults = nullptr);
    ~KSCloudFolderChooser() override;

    // The folder in the settings; empty when none is chosen.
    QString folder() const;

    QLabel *folderLabel() const { return m_folderLabel; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    // The folder chooser while it is open; null otherwise.
    QFileDialog *fileDialog() const;

    void applyDesignStyle(KSDesignStyle style) override;

Q_SIGNALS:
    void folderChanged(const QString &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose();
    void setFolder(const QString &folder);
    void showFolder();

    KSUserDefaults *m_defaults;  // Not owned.
    QLabel *m_folderLabel;       // Owned by the widget tree, as are the buttons.
    QPushButton *m_chooseButton;
    QPushButton *m_clearButton;
    QPointer<QFileDialog> m_fileDialog;  // deletes itself when closed
};
