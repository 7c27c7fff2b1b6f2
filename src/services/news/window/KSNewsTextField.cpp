/*
 * Paints wrapped plain text by the same geometry helpers that measure it. The setters store a
 * value and schedule a repaint; none of them changes the widget's size, so the owner asks
 * fittingHeight and sets the geometry itself.
 */
#include "services/news/window/KSNewsTextField.h"

#include "foundation/design/FontMostUsed.h"
#include "services/news/window/KSNewsCellGeometry.h"

#include <QPainter>
#include <QTextLayout>

KSNewsTextField::KSNewsTextField(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KSNewsTextField::setText(const QString &text)
{
    m_text = text;
    update();
}

void KSNewsTextField::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void KSNewsTextField::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void KSNewsTextField::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont KSNewsTextField::newsFont(int size, bool light)
{
    QFont font = light ? FontMostUsed::helveticaNeueLightOfSize(size) : FontMostUsed::helveticaNeueOfSize(size);
    // A pixel size replaces any point size, so the text does not grow with the screen's logical
    // DPI.
    font.setPixelSize(size);
    return font;
}

qreal KSNewsTextField::fittingHeight(qreal width) const
{
    return KSNewsCellGeometry::textHeight(m_text, font(), width);
}

void KSNewsTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(m_textColor);
    QTextLayout layout(KSNewsCellGeometry::layoutText(m_text), font());
    layout.setTextOption(QTextOption(m_alignment));
    // The lines must be laid out at the present width before draw, or the layout has none to
    // paint.
    KSNewsCellGeometry::layOutText(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}
