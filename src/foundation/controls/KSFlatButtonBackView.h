// The rounded background of a flat button. It takes no mouse events: presses reach the button.
#pragma once

#include <QColor>
#include <QWidget>

class KSFlatButtonBackView : public QWidget
{
    Q_OBJECT
public:
    explicit KSFlatButtonBackView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Strokes in the fill colour while unset.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_borderColor;
};
