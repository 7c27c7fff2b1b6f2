/*
 * Shows a value in a label beside a pull-down button and offers the choices in a popup menu. A
 * press of the button, or a left click on the body while that is enabled, goes through
 * pullDownButtonPressed, which throws the old menu away, fills a new one from the delegate and
 * pops it up. A chosen item is only reported to the delegate by its index. The button's icon size
 * drives the layout, and the painted body in turn follows the button's geometry.
 */
#include "foundation/controls/KSCombobox.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/FontMostUsed.h"
#include "foundation/design/KSImageStore.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace {

// A release this soon after the menu closed belongs to the click that closed it.
constexpr int menuReopenDelayMs = 300;

QString escapedMenuText(const QString &text)
{
    // A single ampersand in an action's text marks a shortcut letter and is not shown, so "A&B"
    // goes in as "A&&B" to read "A&B".
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setTextColour(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

KSCombobox::KSCombobox(QWidget *parent)
    : QWidget(parent)
    , m_textField(new QLabel(this))
    , m_pullDownButton(new QToolButton(this))
{
    m_pullDownButton->setAutoRaise(true);
    m_pullDownButton->setFocusPolicy(Qt::NoFocus);
    m_pullDownButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_pullDownButton, &QToolButton::clicked, this, &KSCombobox::pullDownButtonPressed);
    setPullDownImageName(QStringLiteral("pull"));

    // Plain text keeps a value that looks like markup from being rendered as rich text.
    m_textField->setTextFormat(Qt::PlainText);
    m_textField->setFont(FontMostUsed::helveticaWithSize(13));
    // Clicks on the text then reach the combobox itself, whose mouseReleaseEvent opens the menu.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(ColorPlus::colorWithHEX(0x555555));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layoutSubviews();
}

void KSCombobox::setPullDownImageName(const QString &name)
{
    m_pullDownImageName = name;
    const QPixmap image = KSImageStore::image(name);
    m_pullDownButton->setIcon(image);
    // layoutSubviews reads this icon size back, so it must be set before the layout below; it is
    // in device-independent pixels, so a 40-pixel image of ratio 2 takes 20.
    m_pullDownButton->setIconSize(image.deviceIndependentSize().toSize());
    layoutSubviews();
}

void KSCombobox::setStringValue(const QString &value)
{
    // Only a null string is skipped; an empty one still replaces the text, with the space and the
    // suffix.
    if (value.isNull())
        return;
    m_textField->setText(value + QLatin1Char(' ') + m_valueSuffix);
}

void KSCombobox::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void KSCombobox::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void KSCombobox::setTextColor(const QColor &color)
{
    m_textColor = color;
    setTextColour(m_textField, color);
}

void KSCombobox::setComboboxEnabled(bool enabled)
{
    m_comboboxEnabled = enabled;
    m_pullDownButton->setEnabled(enabled);
}

void KSCombobox::buildMenu()
{
    // Deleting the old menu takes its actions and their connections with it; the QPointer is null
    // before the first press, which delete accepts.
    delete m_menu;
    m_menu = new QMenu(QStringLiteral("font menu"), this);
    m_menu->setMinimumWidth(width() + 100);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_menuIsOpened = true; });
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(menuReopenDelayMs, this, [this] { m_menuIsOpened = false; });
    });
    if (!m_delegate)
        return;
    const QString selected = m_delegate->ksComboboxSelectedItemValue();
    // The count is asked again after every item, as the delegate may change while we ask.
    for (qint64 index = 0; index < m_delegate->numberOfItems(); ++index) {
        const QString value = m_delegate->ksComboboxValueAtIndex(index);
        QAction *action = m_menu->addAction(escapedMenuText(value + m_valueSuffix));
        action->setCheckable(true);
        // Compared without the suffix, so the delegate must return the bare value; items with
        // equal values are all checked.
        action->setChecked(value == selected);
        // The index is copied into the handler, but the delegate is read when the item is chosen,
        // so one replaced or cleared since the menu was built is respected.
        connect(action, &QAction::triggered, this, [this, index] {
            if (m_delegate)
                m_delegate->comboBoxSelected(this, int(index));
        });
    }
}

void KSCombobox::pullDownButtonPressed()
{
    buildMenu();
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize KSCombobox::sizeHint() const
{
    return QSize(120, 26);
}

void KSCombobox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect button = m_pullDownButton->geometry();
    // Reaches under the button: at width 120 with a button 20 wide, the body runs from 1 to 103
    // while the button starts at 100.
    const QRectF body(1, 2, width() - (button.width() - 2), height() - 4);
    QPainterPath path;
    path.addRoundedRect(body, 3, 3);
    if (m_borderColor.isValid())
        painter.strokePath(path, QPen(m_borderColor, 2));
    if (m_backgroundColor.isValid()) {
        // Filled after the stroke, so the fill covers the inner half of the 2-pixel border and
        // leaves one pixel outside; the fill behind the button then hides the body's right edge
        // there.
        painter.fillPath(path, m_backgroundColor);
        QPainterPath behindButton;
        behindButton.addRoundedRect(QRectF(button), 3, 3);
        painter.fillPath(behindButton, m_backgroundColor);
    }
}

void KSCombobox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void KSCombobox::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Dragging off the control before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_menuIsOpened &&
        m_comboboxEnabled)
        pullDownButtonPressed();
}

// The button keeps to the right edge at its image's size; the text takes the rest of the width.
void KSCombobox::layoutSubviews()
{
    const QSize image = m_pullDownButton->iconSize();
    m_pullDownButton->setGeometry(width() - image.width(), 1, image.width(), image.height());
    // At width 120 with an image 20 wide, the text runs from 5 to 100, where the button begins.
    m_textField->setGeometry(5, 3, width() - image.width() - 5, 20);
}
