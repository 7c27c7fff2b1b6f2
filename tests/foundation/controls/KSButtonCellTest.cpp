/*
 * Covers the pressed look of an image button and the drawing of a plain background view. The tint
 * is checked first on a bare QImage, then through a shown button whose pixels are grabbed before
 * and during the press. Grabbing renders the widget into a pixmap, so the checks read what is
 * really painted.
 */
#include "foundation/design/ColorPlus.h"
#include "foundation/controls/BackgroundView.h"
#include "foundation/controls/KSButtonCell.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(KSButtonCellTest, TintReplacesPixelsFromAlpha100)
{
    // This format does not premultiply colours by alpha, so the 10, 20, 30 of a translucent pixel
    // reads back exactly.
    QImage image(3, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(10, 20, 30, 99));
    image.setPixelColor(1, 0, QColor(10, 20, 30, 100));
    image.setPixelColor(2, 0, QColor(10, 20, 30, 255));
    const QColor tint = QColor(11, 138, 113, 200);
    const QImage tinted = KSButtonCell::tintedImage(image, tint);
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(10, 20, 30, 99));
    EXPECT_EQ(tinted.pixelColor(1, 0), tint);  // the tint's own alpha, too
    EXPECT_EQ(tinted.pixelColor(2, 0), tint);
}

TEST(KSButtonCellTest, ShowsTheTintOnlyWhilePressed)
{
    QPixmap image(10, 10);
    image.fill(Qt::black);
    KSButtonCell button;
    button.setImage(image);
    button.resize(10, 10);
    button.show();
    EXPECT_EQ(ColorPlus::hex(button.selectedColor()), 0x0B8A71u);
    EXPECT_EQ(button.grab().toImage().pixelColor(5, 5), QColor(Qt::black));
    // setDown() sets the pressed state directly, with no mouse event needed.
    button.setDown(true);
    EXPECT_EQ(ColorPlus::hex(button.grab().toImage().pixelColor(5, 5)), 0x0B8A71u);
}

TEST(KSButtonCellTest, BackgroundViewDrawsTheImageInPlaceOfTheColour)
{
    BackgroundView view;
    view.resize(20, 20);
    view.setColor(Qt::red);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
    QPixmap image(2, 2);
    image.fill(Qt::green);
    view.setImage(image);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(Qt::green));
}
