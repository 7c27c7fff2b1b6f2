/*
 * Runs a table of inputs through the password formatter, checking both the verdict and the text
 * that comes back, then tries a non-Latin digit by itself. Each row gets its own formatter, so a
 * limit or digits-only mode set for one can't reach the next.
 */
#include "shell/lock/LNPasswordFormatter.h"

#include <gtest/gtest.h>

TEST(LNPasswordFormatterTest, LengthCaseAndDigits)
{
    struct Case
    {
        int maximumLength;
        bool digitsOnly;
        const char *input;
        QValidator::State state;
        const char *shown;
    };
    const Case cases[] = {
        {INT_MAX, false, "ab1-", QValidator::Acceptable, "AB1-"},
        {INT_MAX, false, "", QValidator::Acceptable, ""},
        {1, false, "7", QValidator::Acceptable, "7"},
        {1, false, "78", QValidator::Invalid, "78"},
        {INT_MAX, true, "0123456789", QValidator::Acceptable, "0123456789"},
        {INT_MAX, true, "12a", QValidator::Invalid, "12a"},
        {INT_MAX, true, "1 2", QValidator::Invalid, "1 2"},
    };
    for (const Case &c : cases) {
        LNPasswordFormatter formatter;
        EXPECT_EQ(formatter.maximumLength(), INT_MAX);
        formatter.setMaximumLength(c.maximumLength);
        formatter.setDigitsOnly(c.digitsOnly);
        QString text = QString::fromLatin1(c.input);
        int position = 0;
        // validate() takes the text by reference and may rewrite it: "ab1-" is accepted and comes
        // back as "AB1-", while "78" under a limit of 1 is refused and keeps both characters.
        EXPECT_EQ(formatter.validate(text, position), c.state) << c.input;
        EXPECT_EQ(text, QString::fromLatin1(c.shown)) << c.input;
    }
    // A digit of another script is no digit of a new PIN.
    LNPasswordFormatter digits;
    digits.setDigitsOnly(true);
    QString arabic = QStringLiteral("\u0661");
    int position = 0;
    EXPECT_EQ(digits.validate(arabic, position), QValidator::Invalid);
}
