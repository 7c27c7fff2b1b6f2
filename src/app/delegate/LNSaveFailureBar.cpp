#include "LNSaveFailureBar.h"

#include "store/KSDocumentManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

LNSaveFailureBar::LNSaveFailureBar(KSDocumentManager &store, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
    , m_message(new QLabel(this))
    , m_folder(new QLabel(this))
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
    for (QLabel *label : {m_message, m_folder}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_observer = m_store.addSaveFailureObserver([this](const auto &) { showFailure(); });
    showFailure();
}

LNSaveFailureBar::~LNSaveFailureBar()
{
    m_store.removeSaveFailureObserver(m_observer);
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
    setVisible(failure.has_value());
    if (!failure)
        return;
    m_message->setText(QCoreApplication::translate("LNSaveFailureBar", "%1 cannot save: %2")
                           .arg(QCoreApplication::applicationName(), failure->reason));
    m_folder->setText(QCoreApplication::translate("LNSaveFailureBar",
                                                  "Your changes are kept and saved as soon as that is possible "
                                                  "again. Documents folder: %1")
                          .arg(QDir::toNativeSeparators(failure->folder)));
}
