/*
 * Builds the bar's text from three lists of the store and a recovery progress line. The store's
 * observer runs showRecoveries, which turns entries not told before into lines, adds them to
 * m_told, and starts or stops the timer. The timer and showRecoveries both end in showMessage,
 * which renders m_told plus the progress of the moment. Closing only hides the bar; the next
 * showRecoveries then drops the old lines.
 */
#include "LNRecoveryBar.h"

#include "store/KSDocumentManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

LNRecoveryBar::LNRecoveryBar(KSDocumentManager &store, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
    , m_message(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("recoveryBar"));
    // The colours of a notice, the same in both design styles.
    setAutoFillBackground(true);
    // A copy of the current palette, so only the two roles set here change; the local hides the
    // method of the same name, hence this->.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xDDEEFF));
    palette.setColor(QPalette::WindowText, QColor(0x0B2A45));
    setPalette(palette);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 6, 6);
    // Titles and paths go into the text, so markup in them must show as typed.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message, 1);
    m_close->setText(QCoreApplication::translate("LNRecoveryBar", "Close"));
    m_close->setAutoRaise(true);
    // The bar shows as the window opens: its button must not take the keys meant for the outline.
    m_close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    // While a recovery runs, the percentage is read again ten times a second, without waiting for
    // the observer.
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, &LNRecoveryBar::showMessage);
    m_observer = m_store.addRecoveryObserver([this] { showRecoveries(); });
    // An explicit hide, so that the window's own show does not bring up an empty bar with it.
    setVisible(false);
    // The observer reports only what comes later; this call tells what the store already holds.
    showRecoveries();
}

LNRecoveryBar::~LNRecoveryBar()
{
    m_store.removeRecoveryObserver(m_observer);
}

QString LNRecoveryBar::message() const
{
    return m_message->text();
}

void LNRecoveryBar::showRecoveries()
{
    QStringList lines;
    const QList<KSDocumentManager::Recovery> &recoveries = m_store.recoveries();
    // The count told is the position of the first new entry: with 2 told and 3 in the list, mid(2)
    // yields only the third. This holds only while the lists grow at their end.
    for (const KSDocumentManager::Recovery &recovery : recoveries.mid(m_toldRecoveries)) {
        lines << (recovery.newOutlineTitle.isEmpty()
                      ? QCoreApplication::translate("LNRecoveryBar", "Unsaved changes of “%1” were recovered.")
                            .arg(recovery.title)
                      : QCoreApplication::translate("LNRecoveryBar",
                                                    "Unsaved changes of “%1” were recovered into the new outline “%2”.")
                            .arg(recovery.title, recovery.newOutlineTitle));
    }
    const QList<KSDocumentManager::SetAsideJournal> setAside = m_store.setAsideJournals();
    for (const KSDocumentManager::SetAsideJournal &file : setAside.mid(m_toldSetAside)) {
        lines << QCoreApplication::translate("LNRecoveryBar", "A recovery file was set aside unread, as %1: %2.")
                     .arg(QDir::toNativeSeparators(file.path), file.reason);
    }
    const QStringList &keptRows = m_store.keptTypedRows();
    for (const QString &title : keptRows.mid(m_toldKeptRows)) {
        lines << QCoreApplication::translate("LNRecoveryBar",
                                             "A row of “%1” that you are typing in was deleted on another computer. "
                                             "It stays here, with what you typed.")
                     .arg(title);
    }
    m_toldRecoveries = recoveries.size();
    m_toldSetAside = setAside.size();
    m_toldKeptRows = keptRows.size();
    // What the user closed was told: the bar shows what came since.
    if (isHidden())
        m_told.clear();
    m_told << lines;
    const bool recovering = m_store.recoveryProgress().has_value();
    if (recovering)
        m_progress.start();
    else
        m_progress.stop();
    showMessage();
    // With nothing new and no recovery running, the bar hides only if it has no line left to show,
    // as when a recovery ends without a result.
    if (!lines.isEmpty() || recovering)
        show();
    else if (m_told.isEmpty())
        hide();
}

void LNRecoveryBar::showMessage()
{
    // A copy, so that the progress line is replaced at each tick and does not pile up in m_told.
    QStringList lines = m_told;
    if (const std::optional<KSDocumentManager::RecoveryProgress> progress = m_store.recoveryProgress()) {
        // In one arg(): a title with "%2" in it stays as it is.
        lines << (progress->title.isEmpty()
                      ? QCoreApplication::translate("LNRecoveryBar", "Recovering unsaved changes…")
                      : QCoreApplication::translate("LNRecoveryBar", "Recovering unsaved changes of “%1”… %2%")
                            .arg(progress->title, QString::number(progress->percent)));
    }
    m_message->setText(lines.join(u'\n'));
}
