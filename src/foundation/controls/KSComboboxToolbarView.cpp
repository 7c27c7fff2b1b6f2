/*
 * Lays out an icon label and a combobox side by side and answers the combobox as its delegate. The
 * answers here give an empty menu; a subclass overrides them, and they are asked only when a menu
 * is built. The icon label's width decides where the combobox starts, so a change of icon or of
 * size ends in layoutCombobox.
 */
#include "foundation/controls/KSComboboxToolbarView.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSImageStore.h"

#include <QLabel>
#include <QToolButton>

#include <cmath>

KSComboboxToolbarView::KSComboboxToolbarView(QWidget *parent)
    : QWidget(parent)
    , m_leftIconImageView(new QLabel(this))
    , m_combobox(new KSCombobox(this))
{
    // A new child label has a default size of its own; zero keeps layoutCombobox from reserving
    // room for an icon not yet set.
    m_leftIconImageView->setGeometry(0, 0, 0, 0);
    m_combobox->setBackgroundColor(Qt::white);
    m_combobox->setBorderColor(ColorPlus::colorWithHEX(0xD6D6D6));
    m_combobox->setDelegate(this);
    layoutCombobox();
}

void KSComboboxToolbarView::setLeftIconImageName(const QString &name)
{
    m_leftIconImageName = name;
    const QPixmap image = KSImageStore::image(name);
    const QSize size = image.deviceIndependentSize().toSize();
    // Centred and then a pixel lower, rounded down: height 26 with an image 15 high gives 13 - 7.5
    // + 1 = 6.5, so the top is 6.
    m_leftIconImageView->setGeometry(4, int(std::floor(height() * 0.5 - size.height() * 0.5 + 1)), size.width(),
                                     size.height());
    m_leftIconImageView->setPixmap(image);
    m_comboboxTop = 1;
    layoutCombobox();
    m_combobox->update();
}

void KSComboboxToolbarView::setComboboxEnabled(bool enabled)
{
    m_combobox->setComboboxEnabled(enabled);
    m_comboboxEnabled = enabled;
}

qint64 KSComboboxToolbarView::numberOfItems()
{
    return 0;
}

QString KSComboboxToolbarView::ksComboboxValueAtIndex(qint64)
{
    return QStringLiteral("");
}

QString KSComboboxToolbarView::ksComboboxSelectedItemValue()
{
    return QStringLiteral("");
}

void KSComboboxToolbarView::comboBoxSelected(KSCombobox *, int)
{
}

QSize KSComboboxToolbarView::sizeHint() const
{
    return QSize(150, 26);
}

QSize KSComboboxToolbarView::sizeHintForValues(const QStringList &values) const
{
    const QFontMetrics metrics(m_combobox->textField()->font());
    int widest = 0;
    // Measures the same text that setStringValue builds, space included.
    for (const QString &value : values)
        widest = qMax(widest, metrics.horizontalAdvance(value + QLatin1Char(' ') + m_combobox->valueSuffix()));
    // The icon with its gap, the field's insets, the pull-down button and a little air.
    const int width =
        m_leftIconImageView->width() + 10 + 5 + widest + m_combobox->pullDownButton()->iconSize().width() + 8;
    // The qualified call bypasses overrides, so a subclass may call this from its own sizeHint
    // without recursing.
    return QSize(width, KSComboboxToolbarView::sizeHint().height());
}

void KSComboboxToolbarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCombobox();
}

void KSComboboxToolbarView::layoutCombobox()
{
    const int iconWidth = m_leftIconImageView->width();
    // At width 150 with an icon 16 wide, the combobox starts at 26 and is 124 wide.
    m_combobox->setGeometry(iconWidth + 10, m_comboboxTop, width() - iconWidth - 10, height());
}
