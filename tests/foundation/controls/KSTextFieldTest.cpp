/*
 * Exercises the plain and secure text fields without a window around them: text rectangle
 * arithmetic, placeholder handling, typed input and delegate calls. Keys are sent with QTest,
 * because the delegate test depends on the difference between typed edits and text set by code.
 */
#include "foundation/controls/KSSecureTextField.h"
#include "foundation/controls/KSTextField.h"
#include "foundation/controls/KSTextFieldDelegate.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(KSTextFieldTest, TextRectanglesInsetTheSidesAndCentreTheLine)
{
    // Five is taken off either side, so 200 becomes 190, while the height stays 30. The line is
    // centred by offsetting y: (30 - 17) / 2 is 6.5, which the plain field rounds to 7 and the
    // secure field keeps.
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
    // The list type is spelt out because the two addresses have different pointer types and
    // nothing could be deduced from them.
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

namespace {

class RecordingFieldDelegate : public KSTextFieldDelegate
{
public:
    void controlTextDidBeginEditing(KSTextField *) override { calls << QStringLiteral("begin"); }
    void controlTextDidChange(KSTextField *control) override { calls << QStringLiteral("change ") + control->text(); }
    void controlTextDidEndEditing(KSTextField *) override { calls << QStringLiteral("end"); }
    QStringList calls;
};

}  // namespace

TEST(KSTextFieldTest, TheDelegateHearsEditingBeginChangeAndEnd)
{
    KSTextField field;
    RecordingFieldDelegate delegate;
    field.setDelegate(&delegate);
    field.resize(200, 30);
    field.show();
    field.setText(QStringLiteral("set in code"));  // not an edit
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("ab"));
    // Return ends the session but keeps the text, so the next key opens a second session and
    // reports "abc".
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("c"));
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("begin"), QStringLiteral("change a"),
                                           QStringLiteral("change ab"), QStringLiteral("end"),
                                           QStringLiteral("begin"), QStringLiteral("change abc")}));
    field.setDelegate(nullptr);
    QTest::keyClicks(&field, QStringLiteral("d"));
    // Still the six calls recorded before the delegate was removed.
    EXPECT_EQ(delegate.calls.size(), 6);
}
