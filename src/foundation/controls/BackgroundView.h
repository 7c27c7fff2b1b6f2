// A view that shows an image scaled to its bounds or, without an image, a colour.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class BackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit BackgroundView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    QColor m_color;
};
