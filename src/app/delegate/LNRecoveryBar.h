// The bar at the top of the main window that tells what was kept of the user's typing: the changes
// a start recovered that a crash kept from a whole-file save ("Unsaved changes of “Groceries” were
// recovered.", and while that runs "Recovering unsaved changes of “Groceries”… 42%"), the journal
// files it set aside unread (where they lie, and why), and a row being typed that another
// computer's change deleted. Each is told once: the bar stays until the user closes it, and shows
// again with what comes after.
#pragma once

#include <QFrame>
#include <QTimer>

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
    // The lines told, and how far the recovery is while it runs.
    void showMessage();

    KSDocumentManager &m_store;  // Not owned.
    int m_observer = 0;
    // How many of the store's recoveries, set-aside files and kept rows the bar has told.
    qsizetype m_toldRecoveries = 0;
    qsizetype m_toldSetAside = 0;
    qsizetype m_toldKeptRows = 0;
    QStringList m_told;  // since the user last closed the bar
    QTimer m_progress;
    QLabel *m_message;
    QToolButton *m_close;
};
