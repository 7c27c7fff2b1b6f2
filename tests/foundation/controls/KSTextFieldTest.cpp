#include "foundation/controls/KSSecureTextField.h"
#include "foundation/controls/KSTextField.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(KSTextFieldTest, TextRectanglesInsetTheSidesAndCentreTheLine)
{
    EXPECT_EQ(KSTextField::textRectForBounds(QRectF(0, 0, 200, 30), 17), QRectF(5, 7, 190, 30));
    EXPECT_EQ(KSSecureTextField::secureTextRectForBounds(QRectF(0, 0, 200, 30), 17), QRectF(5, 6.5, 190, 30));
    EXPECT_EQ(KSTextField::textRectForBounds(QRectF(10, 10, 100, 20), 17), QRectF(15, 12, 90, 20));
}

TEST(KSTextFieldTest, PlaceholderKeepsItsTextWhenGivenNoneAndFollowsTheFontSize)
{
    KSTextField field;
    EXPECT_TRUE(field.placeholderString().isNull());
    field.setPlaceholderString(QStringLiteral("E-mail"));
    field.setPlaceholderString(QString());
    EXPECT_EQ(field.placeholderString(), QStringLiteral("E-mail"));
    field.setFontSize(18);
    EXPECT_DOUBLE_EQ(field.font().pointSizeF(), 18);
    EXPECT_EQ(field.placeholderString(), QStringLiteral("E-mail"));
}

TEST(KSTextFieldTest, TypingReachesTheFieldAndTheSecureFieldHidesIt)
{
    KSTextField plain;
    KSSecureTextField secure;
    for (KSTextField *field : std::initializer_list<KSTextField *>{&plain, &secure}) {
        field->resize(200, 30);
        field->show();
        QTest::keyClicks(field, QStringLiteral("abc"));
        EXPECT_EQ(field->text(), QStringLiteral("abc"));
    }
    EXPECT_EQ(secure.echoMode(), QLineEdit::Password);
    secure.setEditable(false);
    EXPECT_TRUE(secure.isReadOnly());
}
