#include "KSShortcutTableCellView.h"

#include "foundation/design/ColorPlus.h"
#include "views/kit/KSShortcutTableCellViewDataSource.h"
#include "views/kit/KSShortcutTableCellViewDelegate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>

namespace {

constexpr quint32 LightBackground = 0xE2E2E2;
constexpr quint32 LightTitle = 0x333333;
constexpr quint32 DarkBackground = 0x2E373E;
constexpr quint32 DarkTitle = 0xDCDFE2;

}  // namespace

KSShortcutTableCellView::KSShortcutTableCellView(QWidget *parent)
    : QWidget(parent)
    , m_mainTitleLabel(new QLabel(this))
    , m_recorderControl(new QKeySequenceEdit(this))
{
    m_mainTitleLabel->setTextFormat(Qt::PlainText);
    m_recorderControl->setClearButtonEnabled(true);
    m_recorderControl->setFixedWidth(180);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(m_mainTitleLabel, 1);
    layout->addWidget(m_recorderControl);

    m_recorderControl->installEventFilter(this);
    connect(m_recorderControl, &QKeySequenceEdit::keySequenceChanged, this,
            &KSShortcutTableCellView::recorderDidChange);
    registerDesignItem();
}

QColor KSShortcutTableCellView::backgroundColorForStyle(KSDesignStyle style)
{
    return ColorPlus::colorWithHEX(style == KSDesignStyleDark ? DarkBackground : LightBackground);
}

void KSShortcutTableCellView::applyDesignStyle(KSDesignStyle style)
{
    m_background = backgroundColorForStyle(style);
    QPalette titlePalette = m_mainTitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? DarkTitle : LightTitle));
    m_mainTitleLabel->setPalette(titlePalette);
    // The light ground takes the light standard palette whatever the program's; the dark one
    // the program's dark palette.
    m_recorderControl->setPalette(style == KSDesignStyleDark ? QApplication::palette()
                                                             : m_recorderControl->style()->standardPalette());
    update();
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
    if (event->type() != QEvent::KeyPress)
        return true;
    if (keyEvent->keyCombination() == QKeyCombination(Qt::Key_Escape))
        cancelRecording();
    else
        recordKey(keyEvent->keyCombination());
    return true;
}

void KSShortcutTableCellView::cancelRecording()
{
    showKeyCombo(m_shownCombo);
    // The focus goes to what holds the row (the list), or nowhere, so that a second Esc reaches
    // the window.
    for (QWidget *holder = parentWidget(); holder; holder = holder->parentWidget()) {
        if (holder->focusPolicy() != Qt::NoFocus && !holder->isWindow()) {
            holder->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_recorderControl->clearFocus();
}

void KSShortcutTableCellView::recordKey(QKeyCombination key)
{
    const KSKeyCombo combo = KSKeyCombo::fromKeyCombination(key);
    if (combo == KSKeyCombo::none())
        return;  // a modifier alone, or a key without a code, which cannot be stored
    showKeyCombo(combo);
    if (m_delegate)
        m_delegate->keyComboDidChange(this, combo);
}

// Keys never reach the recorder, so the only change it reports itself is a clear.
void KSShortcutTableCellView::recorderDidChange(const QKeySequence &sequence)
{
    if (m_showing || !sequence.isEmpty())
        return;
    m_shownCombo = KSKeyCombo::none();
    if (m_delegate)
        m_delegate->keyComboDidChange(this, KSKeyCombo::none());
}

void KSShortcutTableCellView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_background);
}
