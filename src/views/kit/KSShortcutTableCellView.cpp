#include "KSShortcutTableCellView.h"

#include "foundation/design/ColorPlus.h"
#include "views/kit/KSShortcutTableCellViewDataSource.h"
#include "views/kit/KSShortcutTableCellViewDelegate.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>

namespace {

constexpr quint32 BackgroundColor = 0xE2E2E2;
// The ground is light in both design styles, so the title keeps dark text in both.
constexpr quint32 TitleColor = 0x333333;

}  // namespace

KSShortcutTableCellView::KSShortcutTableCellView(QWidget *parent)
    : QWidget(parent)
    , m_mainTitleLabel(new QLabel(this))
    , m_recorderControl(new QKeySequenceEdit(this))
{
    m_mainTitleLabel->setTextFormat(Qt::PlainText);
    QPalette titlePalette = m_mainTitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(TitleColor));
    m_mainTitleLabel->setPalette(titlePalette);
    // On the light ground the recorder keeps the light standard palette, whatever the program's.
    m_recorderControl->setPalette(m_recorderControl->style()->standardPalette());
    m_recorderControl->setClearButtonEnabled(true);
    m_recorderControl->setFixedWidth(180);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(m_mainTitleLabel, 1);
    layout->addWidget(m_recorderControl);

    m_recorderControl->installEventFilter(this);
    connect(m_recorderControl, &QKeySequenceEdit::keySequenceChanged, this,
            &KSShortcutTableCellView::recorderDidChange);
}

KSShortcutTableCellView::~KSShortcutTableCellView()
{
    // The recorder reports a cleared sequence while it is destroyed, after this part of the row.
    disconnect(m_recorderControl, nullptr, this, nullptr);
}

void KSShortcutTableCellView::setDataSource(KSShortcutTableCellViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    updateFromDataSource();
}

void KSShortcutTableCellView::setRecorderControlIdentifier(const QString &identifier)
{
    m_recorderControlIdentifier = identifier;
    updateFromDataSource();
}

void KSShortcutTableCellView::updateFromDataSource()
{
    if (m_dataSource && !m_recorderControlIdentifier.isEmpty())
        showKeyCombo(m_dataSource->shortcutTableCell_KeyCombo(this));
    m_mainTitleLabel->setText(m_dataSource ? m_dataSource->shortcutTableCell_Title(this) : QString());
}

void KSShortcutTableCellView::showKeyCombo(KSKeyCombo combo)
{
    m_shownCombo = combo;
    m_showing = true;
    m_recorderControl->setKeySequence(combo.keySequence());
    m_showing = false;
}

bool KSShortcutTableCellView::eventFilter(QObject *watched, QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != m_recorderControl || !key)
        return false;
    // Every key is taken from the recorder, which would start a recording of its own (modifiers
    // included); the override is accepted so that no shortcut takes the key either.
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    keyEvent->accept();
    if (event->type() == QEvent::KeyPress)
        recordKey(keyEvent->keyCombination());
    return true;
}

void KSShortcutTableCellView::recordKey(QKeyCombination key)
{
    const KSKeyCombo combo = KSKeyCombo::fromKeyCombination(key);
    if (combo == KSKeyCombo::none())
        return;  // a modifier alone, or a key without a code, which cannot be stored
    showKeyCombo(combo);
    if (m_delegate)
        m_delegate->shortcutTableCellViewKeyComboDidChangeTo(this, combo);
}

// Keys never reach the recorder, so the only change it reports itself is a clear.
void KSShortcutTableCellView::recorderDidChange(const QKeySequence &sequence)
{
    if (m_showing || !sequence.isEmpty())
        return;
    m_shownCombo = KSKeyCombo::none();
    if (m_delegate)
        m_delegate->shortcutTableCellViewKeyComboDidChangeTo(this, KSKeyCombo::none());
}

void KSShortcutTableCellView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), ColorPlus::colorWithHEX(BackgroundColor));
}
