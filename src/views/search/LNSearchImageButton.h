// A borderless button that shows a named image at its natural size, as the search fields' arrow,
// clear and Done buttons do. It takes no focus on a click, so the search text keeps it.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class LNSearchImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LNSearchImageButton(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    // The image of that name (none for an unknown name); the button is not resized.
    void setImageName(const QString &name);
    // The image's size in device-independent pixels; empty without an image.
    QSize imageSize() const;

    QSize sizeHint() const override { return imageSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
