// The bar at the top of the main window while the documents cannot be written: it names the
// reason ("Lintavo cannot save: the disk is full") and the documents folder, and goes away when a
// save writes again. The store keeps the changes and tries again at each save.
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

private:
    void showFailure();

    KSDocumentManager &m_store;  // Not owned.
    int m_observer = 0;
    QLabel *m_message;
    QLabel *m_folder;
};
