// The bar at the top of the main window after a start has recovered changes that a crash kept
// from a whole-file save: "Unsaved changes of “Groceries” were recovered." It stays until the user
// closes it.
#pragma once

#include <QFrame>

class KSDocumentManager;
class QLabel;
class QToolButton;

class LNRecoveryBar : public QFrame
{
    Q_OBJECT
public:
    // Follows the store's recoveries; the store must outlive the bar.
    explicit LNRecoveryBar(KSDocumentManager &store, QWidget *parent = nullptr);
    ~LNRecoveryBar() override;

    QString message() const;
    QToolButton *closeButton() const { return m_close; }

private:
    void showRecoveries();

    KSDocumentManager &m_store;  // Not owned.
    int m_observer = 0;
    QLabel *m_message;
    QToolButton *m_close;
};
