/*
 * Draws a line edit's rounded background and outline, and positions the text with margins worked
 * out from textRect(), which a subclass can override. setFontSize() and resizing both end in
 * updateTextMargins(), so the text keeps its place. Edits reach the delegate as begin, change and
 * end calls, with m_editingBegun recording whether a begin has been sent since the last end.
 */
#include "foundation/controls/KSTextField.h"

#include "foundation/controls/KSTextFieldDelegate.h"
#include "foundation/design/ColorPlus.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The light grey of placeholders and of the field's outline.
const QColor lightGray = QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f);

}  // namespace

KSTextField::KSTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);  // the field paints its own background
    palette.setColor(QPalette::Text, ColorPlus::colorWithHEX(0x4A4A4A));
    palette.setColor(QPalette::PlaceholderText, lightGray);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFontSize(14);
    configureWithSettings();
    // textEdited comes from the user's edits and not from setText(), so text set by code causes no
    // delegate call here. Typing two letters sends begin, change, change.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_editingBegun) {
            m_editingBegun = true;
            if (m_delegate)
                m_delegate->controlTextDidBeginEditing(this);
        }
        if (m_delegate)
            m_delegate->controlTextDidChange(this);
    });
    // Return emits editingFinished even when nothing was edited, so an end can arrive without a
    // begin.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        m_editingBegun = false;
        if (m_delegate)
            m_delegate->controlTextDidEndEditing(this);
    });
}

QRectF KSTextField::textRectForBounds(const QRectF &bounds, qreal naturalHeight)
{
    // Height 30 with natural height 17 gives 7.5, cut to 7. A field too low for its text gives a
    // negative offset, cut towards zero: height 10 gives -2.5, so -2.
    const qreal down = std::trunc((bounds.height() - naturalHeight) * 0.5 + 1);
    return QRectF(bounds.x() + 5, bounds.y() + down, bounds.width() - 10, bounds.height());
}

QRectF KSTextField::textRect(const QRectF &bounds, qreal naturalHeight) const
{
    return textRectForBounds(bounds, naturalHeight);
}

void KSTextField::setFontSize(double size)
{
    m_fontSize = size;
    // Starts from the application font, so any other change made to the field's own font is lost.
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    setFont(font);
    updateTextMargins();
}

void KSTextField::setPlaceholderString(const QString &placeholder)
{
    // A null string keeps the present placeholder; an empty one clears it.
    if (!placeholder.isNull())
        setPlaceholderText(placeholder);
}

QString KSTextField::placeholderString() const
{
    return placeholderText().isEmpty() ? QString() : placeholderText();
}

void KSTextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    // A read-only field keeps its outline but lets what lies behind it show through.
    m_backgroundColor = editable ? QColor(Qt::white) : QColor(Qt::transparent);
    update();
}

void KSTextField::configureWithSettings()
{
    m_backgroundColor = Qt::white;
    update();
}

void KSTextField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel in, so the one-pixel outline covers whole pixels along the edge.
        path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 5, 5);
        painter.fillPath(path, m_backgroundColor);
        painter.strokePath(path, QPen(lightGray, 1));
    }
    QLineEdit::paintEvent(event);
}

void KSTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    updateTextMargins();
}

// The line edit lays its text out itself; margins that leave it exactly textRect() make it
// start where the rule says.
void KSTextField::updateTextMargins()
{
    const qreal natural = QFontMetricsF(font()).height();
    const QRectF bounds(0, 0, width(), height());
    const QRectF text = textRect(bounds, natural);
    // A field 200 wide has text from 5 to 195, so both side margins are 5. The bottom margin is 0
    // because textRect() keeps the full height and, moved down, reaches past the lower edge.
    setTextMargins(int(text.left()), int(text.top()), int(bounds.right() - text.right()), 0);
    // The horizontal alignment is the owner's (centred unless it chose another).
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}
