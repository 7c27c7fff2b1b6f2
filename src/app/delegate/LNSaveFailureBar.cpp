/*
 * Shows two independent troubles of the store in one bar: a failed save (two labels) and a
 * recovery journal that cannot be written (one label). Observers on the store and on its journal
 * both lead to showFailure, which reads the whole state afresh and sets the labels and the bar to
 * match. The order of the reports therefore does not matter.
 */
#include "LNSaveFailureBar.h"

#include "store/KSDocumentManager.h"
#include "store/journal/KSRecoveryJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

LNSaveFailureBar::LNSaveFailureBar(KSDocumentManager &store, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
    , m_message(new QLabel(this))
    , m_folder(new QLabel(this))
    , m_journal(new QLabel(this))
{
    setObjectName(QStringLiteral("saveFailureBar"));
    // The colours of a warning, the same in both design styles.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFFE3B3));
    palette.setColor(QPalette::WindowText, QColor(0x3A2A00));
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(2);
    // The order of this list is the order of the lines in the bar. Plain text keeps markup
    // characters in reasons and paths as they are.
    for (QLabel *label : {m_message, m_folder, m_journal}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    // The reported failure is ignored because showFailure asks the store itself, which also covers
    // the journal's state.
    m_observer = m_store.addSaveFailureObserver([this](const auto &) { showFailure(); });
    if (KSRecoveryJournal *journal = m_store.recoveryJournal())
        m_journalObserver = journal->addProblemObserver([this] { showFailure(); });
    // Shows a failure or problem that was there before the bar was made, and hides the bar when
    // there is none.
    showFailure();
}

LNSaveFailureBar::~LNSaveFailureBar()
{
    // Both callbacks hold a pointer to this bar, so neither may stay registered after it is gone.
    m_store.removeSaveFailureObserver(m_observer);
    if (KSRecoveryJournal *journal = m_store.recoveryJournal())
        journal->removeProblemObserver(m_journalObserver);
}

QString LNSaveFailureBar::journalText() const
{
    // The label keeps its last text when the problem ends, so its visibility decides. Asking
    // relative to the bar gives the right answer even while the window is not shown.
    return m_journal->isVisibleTo(this) ? m_journal->text() : QString();
}

QString LNSaveFailureBar::message() const
{
    return m_message->text();
}

QString LNSaveFailureBar::folderText() const
{
    return m_folder->text();
}

void LNSaveFailureBar::showFailure()
{
    const std::optional<KSDocumentManager::SaveFailure> &failure = m_store.saveFailure();
    const KSRecoveryJournal *journal = m_store.recoveryJournal();
    // A store without a journal counts as having no problem.
    const std::optional<KSRecoveryJournal::Problem> problem = journal ? journal->problem() : std::nullopt;
    m_message->setVisible(failure.has_value());
    m_folder->setVisible(failure.has_value());
    m_journal->setVisible(problem.has_value());
    // Either trouble is enough: with only a journal problem, the bar shows just the third label.
    setVisible(failure || problem);
    // Texts are written only while their trouble lasts; afterwards message() and folderText()
    // still return the last ones, though the labels are hidden.
    if (failure) {
        // Both values go into one arg() call, so a "%2" inside the first is not taken for a
        // placeholder.
        m_message->setText(QCoreApplication::translate("LNSaveFailureBar", "%1 cannot save: %2")
                               .arg(QCoreApplication::applicationName(), failure->reason));
        m_folder->setText(QCoreApplication::translate("LNSaveFailureBar",
                                                      "Your changes are kept and saved as soon as that is possible "
                                                      "again. Documents folder: %1")
                              .arg(QDir::toNativeSeparators(failure->folder)));
    }
    if (problem) {
        m_journal->setText(QCoreApplication::translate("LNSaveFailureBar",
                                                       "Crash protection is off: the recovery journal cannot be "
                                                       "written (%1). Until it can, what you type between saves "
                                                       "would be lost in a crash. Recovery folder: %2")
                               .arg(KSRecoveryJournal::reasonOf(*problem), QDir::toNativeSeparators(problem->folder)));
    }
}
