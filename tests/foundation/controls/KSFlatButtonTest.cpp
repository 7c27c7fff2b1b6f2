/*
 * Tests a flat button composed of a coloured back view and a title label. Both children let mouse
 * events through, so a press anywhere reaches the button, which then recolours the back view. The
 * tests read that colour through the back view, or grab the painted pixels where the drawing
 * itself matters. The title frame comes from a static function and is checked with plain numbers.
 */
#include "foundation/design/ColorPlus.h"
#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSFlatButtonBackView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QColor backViewColour(const KSFlatButton &button)
{
    return button.backView()->color();
}

}  // namespace

TEST(KSFlatButtonTest, TitleIsCentredInWholePixels)
{
    // The width of 120.7 is cut to 120 and the height of 17.9 to 17. The top is (40 - 17.9) / 2 =
    // 11.05, cut to 11.
    EXPECT_EQ(KSFlatButton::titleFrameFor(QSizeF(120.7, 40), 17.9), QRect(0, 11, 120, 17));
    EXPECT_EQ(KSFlatButton::titleFrameFor(QSizeF(80, 20), 21), QRect(0, 0, 80, 21));  // -0.5 truncates to 0
}

TEST(KSFlatButtonTest, ShowsTheSelectedColourOnlyWhilePressedAndOnlyWhenOneIsSet)
{
    KSFlatButton button;
    button.resize(120, 40);
    button.setButtonTitle(QStringLiteral("Log in"));
    const QColor back = ColorPlus::colorWithHEX(0x62C6A6);
    const QColor pressed = ColorPlus::colorWithHEX(0x3E9C7E);
    button.setBackColor(back);
    button.show();

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(backViewColour(button), back);  // no selected colour: nothing changes
    QTest::mouseRelease(&button, Qt::LeftButton);

    // From here on a press has a colour to switch to; the same press above left the back view as
    // it was.
    button.setSelectedBackColor(pressed);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.selected());
    EXPECT_EQ(backViewColour(button), pressed);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_FALSE(button.selected());
    EXPECT_EQ(backViewColour(button), back);
}

TEST(KSFlatButtonTest, ClicksOnTheTitleOrTheBackgroundPressTheButton)
{
    KSFlatButton button;
    button.resize(120, 40);
    // The text holds an ampersand and a tag on purpose: it must appear literally, neither as a
    // shortcut marker nor as rich text.
    button.setStringValue(QStringLiteral("A & B <b>"));
    button.show();
    EXPECT_EQ(button.titleLabel()->text(), QStringLiteral("A & B <b>"));
    EXPECT_EQ(button.titleLabel()->textFormat(), Qt::PlainText);

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    const QPoint onTitle = button.titleLabel()->geometry().center();
    EXPECT_EQ(button.childAt(onTitle), nullptr);  // the title and back view take no mouse events
    QTest::mouseClick(&button, Qt::LeftButton, {}, onTitle);
    // A point near the corner, above the centred title, so this click lands on the back view.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks.count(), 2);
}

TEST(KSFlatButtonTest, TitleIsDrawnWhiteOverTheBackColour)
{
    // A label inside a button takes the button's text role unless told otherwise, which drew
    // the title in the style's (black) button text.
    KSFlatButton button;
    button.resize(140, 36);
    button.setBackColor(QColor(0, 160, 0));
    button.setButtonTitle(QStringLiteral("Log in"));
    const QImage image = button.grab().toImage();
    int darkPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts opaque pixels that are nearly black. White text smoothed over this green
            // never drops below 160 in green, so a correct title adds none, while black text
            // would.
            if (pixel.alpha() == 255 && pixel.red() < 60 && pixel.green() < 60 && pixel.blue() < 60)
                ++darkPixels;
        }
    }
    EXPECT_EQ(darkPixels, 0);
}

TEST(KSFlatButtonTest, BackViewStrokesInTheFillColourWithoutABorderColour)
{
    KSFlatButtonBackView view;
    view.resize(40, 20);
    view.setColor(QColor(Qt::red));
    QImage image = view.grab().toImage();
    // The top edge line at y 1 (stroke half outside the fill) is red, not the default black.
    EXPECT_EQ(image.pixelColor(20, 1).red(), 255);
    EXPECT_EQ(image.pixelColor(20, 1).green(), 0);
    // Once a border colour is set, it replaces the fill colour for the stroke.
    view.setBorderColor(QColor(Qt::blue));
    image = view.grab().toImage();
    // The test asks just for some blue here, because the stroke may cover the edge pixels in part
    // and blend.
    EXPECT_GT(image.pixelColor(20, 0).blue(), 0);
}
