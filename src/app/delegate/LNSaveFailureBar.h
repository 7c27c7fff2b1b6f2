// The bar at the top of the main window while the documents cannot be written: it names the
// reason ("Lintavo cannot save: the disk is full") and the documents folder, and goes away when a
// save writes again. The store keeps the changes and tries again at each save. It also says when
// crash protection is off: the recovery journal cannot be written (its folder cannot be made, the
// disk is full), so that what is typed between saves would be lost to a crash; that line goes
// when the journal is written again.
#pragma once

#include <QFrame>

class KSDocumentManager;
class QLabel;

class LNSaveFailureBar : public QFrame
{
    Q_OBJECT
public:
    // Follows the store's save failures; the store must outlive the bar.
    explicit LNSaveFailureBar(KSDocumentManager &store, QWidget *parent = nullptr);
    ~LNSaveFailureBar() override;

    QString message() const;
    QString folderText() const;
    // The line about crash protection; empty while the journal is written.
    QString journalText() const;

private:
    void showFailure();

    KSDocumentManager &m_store;  // Not owned.
    int m_observer = 0;
    int m_journalObserver = 0;
    QLabel *m_message;
    QLabel *m_folder;
    QLabel *m_journal;
};
