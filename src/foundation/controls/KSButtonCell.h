// An image button whose image turns into a flat silhouette of the selected colour while it is
// pressed: every pixel with alpha 100 or more takes the colour, the rest stay as they are.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>

class KSButtonCell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KSButtonCell(QWidget *parent = nullptr);

    static QImage tintedImage(const QImage &image, const QColor &tint);

    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor &color);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_selectedColor;
    QPixmap m_image;
    QPixmap m_tinted;  // made when needed, dropped when image or colour changes
};
