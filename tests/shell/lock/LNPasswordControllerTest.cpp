// The PIN sheets driven with keys and clicks: what each type hands to its delegate or shows as
// its error, when it saves, and that no PIN leaves the sheet other than through the delegate.
#include "PinPrivacy.h"
#include "support/ReadableScreenshot.h"

#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "shell/lock/LNPasswordController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Keeps each password handed over, in order, so a test can tell one save from none or from two. An
// empty string still counts as an entry, which is how a reset shows up.
class RecordingPasswordDelegate : public LNPasswordControllerDelegate
{
public:
    void passwordEntered(LNPasswordController *, const QString &password) override
    {
        entered << password;
    }
    QStringList entered;
};

// A test opens a sheet with showSheet, fills its fields with type, then triggers it by key or
// click and reads the outcome from the delegate's list or the sheet's error field. One window and
// one delegate serve all sheets of a test, so a loop has to end each sheet and clear the list
// itself.
class PasswordSheetTest : public PinPrivacyTest
{
protected:
    // A sheet shown window-modal on `window`, its first field focused.
    LNPasswordController *showSheet(LNPasswordControlType type, const QString &current)
    {
        window.resize(500, 400);
        window.show();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // function returns the sheet.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        sheet = LNPasswordController::passwordControlWithType(type, &delegate, current);
        sheet->beginSheetForWindow(&window);
        // Key focus only takes effect in the active window, so the sheet has to be active before a
        // test types or moves the focus.
        QApplication::setActiveWindow(sheet);
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        return sheet;
    }

    // A null field is skipped, so a table row can be typed in without asking which fields its
    // sheet type has. The text goes in as single key presses, which pass the field's input checks;
    // setText would bypass a validator.
    void type(QLineEdit *field, const QString &text)
    {
        if (!field)
            return;
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // The height may change over time, so it is polled for up to two seconds. The sheet is tested
    // for null on each poll and again in the message, where -1 stands for a sheet that has gone.
    void waitForGrowth(int height)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet && sheet->height() == height; }, 2000))
            << (sheet ? sheet->height() : -1) << " for " << height;
    }

    QWidget window;
    RecordingPasswordDelegate delegate;
    // Turns null by itself when the sheet is deleted, which lets tests check the deletion and
    // avoid a dangling pointer.
    QPointer<LNPasswordController> sheet;
};

}  // namespace

TEST_F(PasswordSheetTest, ChecksOfEachTypeStopAtTheFirstFailure)
{
    struct Case
    {
        LNPasswordControlType type;
        const char *current;  // the document's PIN
        // Null in this or the next column means nothing to type: fromLatin1 makes an empty string
        // of it.
        const char *currentField;
        const char *pass;
        const char *check;
        const char *result;  // the PIN handed on, or the error shown
        // Also decides how result is read: as the delegate's only entry when true, as the error
        // text when false.
        bool saved;
    };
    // Each failing row isolates a rule: 4826 against 4862 has the right length but differs, while
    // 482 twice agrees and fails on length alone. 48261 has to reach the check with all five
    // digits, so the fields must not cut input at four. A reset hands on one empty string.
    const Case cases[] = {
        {LNPasswordControlTypeSet, "", nullptr, "4826", "4826", "4826", true},
        {LNPasswordControlTypeSet, "", nullptr, "4826", "4862", "Passwords do not match.", false},
        {LNPasswordControlTypeSet, "", nullptr, "482", "482", "Only 4-digit number.", false},
        {LNPasswordControlTypeSet, "", nullptr, "48261", "48261", "Only 4-digit number.", false},
        {LNPasswordControlTypeChange, "4826", "4826", "7391", "7391", "7391", true},
        // A wrong current PIN is reported even when the new ones are wrong too.
        {LNPasswordControlTypeChange, "4826", "4827", "7391", "73", "The password is incorrect.", false},
        {LNPasswordControlTypeChange, "4826", "4826", "7391", "7392", "Passwords do not match.", false},
        // A PIN set elsewhere is compared as stored, letters and case included.
        {LNPasswordControlTypeChange, "ab12", "ab12", "7391", "7391", "7391", true},
        {LNPasswordControlTypeChange, "ab12", "AB12", "7391", "7391", "The password is incorrect.", false},
        {LNPasswordControlTypeReset, "4826", nullptr, nullptr, "4826", "", true},
        {LNPasswordControlTypeReset, "4826", nullptr, nullptr, "4825", "The password is incorrect.", false},
        {LNPasswordControlTypeReset, "ab12", nullptr, nullptr, "ab12", "", true},
    };
    // The search for visible PINs covers just this list, so a PIN used in a new row has to be
    // added here too.
    pins = {"4826", "4862", "48261", "7391", "7392", "4827", "4825", "ab12", "AB12"};
    for (const Case &c : cases) {
        // The null test is needed because appending a null char pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.current) + " / " + (c.pass ? c.pass : "-") + " / " + c.check);
        delegate.entered.clear();
        showSheet(c.type, QString::fromLatin1(c.current));
        type(sheet->currentPassField(), QString::fromLatin1(c.currentField));
        type(sheet->passField(), QString::fromLatin1(c.pass));
        // The verify field is filled last, since leaving it triggers a save.
        type(sheet->checkPassField(), QString::fromLatin1(c.check));
        // Checked while the fields still hold the typed text; after a successful save the sheet
        // may be gone.
        EXPECT_EQ(pinShownIn(sheet, pins), QString());
        QTest::keyClick(sheet->checkPassField(), Qt::Key_Return);
        if (c.saved) {
            EXPECT_EQ(delegate.entered, QStringList{QString::fromLatin1(c.result)});
            EXPECT_TRUE(sheet.isNull() || sheet->isHidden());
        } else {
            EXPECT_TRUE(delegate.entered.isEmpty());
            // ASSERT, because the lines below dereference the sheet.
            ASSERT_FALSE(sheet.isNull());
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->errorField()->text(), QString::fromLatin1(c.result));
            EXPECT_FALSE(sheet->errorField()->isHidden());
            // Equal lengths mean the whole entry is selected, so the next key typed replaces it.
            EXPECT_EQ(sheet->checkPassField()->selectedText().size(), sheet->checkPassField()->text().size());
            sheet->cancelAction();
        }
        // Deferred deletions normally wait for the event loop, which the loop over the cases does
        // not return to, so they are delivered here by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull()) << "an ended sheet deletes itself";
    }
}

TEST_F(PasswordSheetTest, NewPinFieldsTakeOnlyDigitsAndTheCurrentPinFieldAnyText)
{
    pins = {"1234", "x9Y8"};
    showSheet(LNPasswordControlTypeChange, QStringLiteral("x9Y8"));
    type(sheet->currentPassField(), QStringLiteral("x9Y8"));
    // Each refused key is dropped alone and typing goes on: 1, 2, 3 and 4 remain here, and also
    // from 12b34 below, so the two entries match.
    type(sheet->passField(), QStringLiteral("1a2 3-4+"));
    type(sheet->checkPassField(), QStringLiteral("12b34"));
    EXPECT_EQ(sheet->currentPassField()->text(), QStringLiteral("x9Y8"));
    EXPECT_EQ(sheet->passField()->text(), QStringLiteral("1234"));
    EXPECT_EQ(sheet->checkPassField()->text(), QStringLiteral("1234"));
    for (QLineEdit *field : {sheet->currentPassField(), sheet->passField(), sheet->checkPassField()})
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pinShownIn(sheet, pins), QString());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // Exactly one entry: moving from the verify field to the button and clicking it must not save
    // twice.
    EXPECT_EQ(delegate.entered, QStringList{QStringLiteral("1234")});
}

TEST_F(PasswordSheetTest, FirstErrorGrowsTheSheetOnceAndShowsTheErrorLine)
{
    pins = {"1111", "2222", "3333"};
    showSheet(LNPasswordControlTypeSet, QString());
    const int height = sheet->height();
    EXPECT_TRUE(sheet->errorField()->isHidden());
    type(sheet->passField(), QStringLiteral("1111"));
    type(sheet->checkPassField(), QStringLiteral("2222"));
    QTest::keyClick(sheet->checkPassField(), Qt::Key_Return);
    // The positions below are only meaningful once the sheet has reached its final height.
    waitForGrowth(height + 20);
    EXPECT_TRUE(sheet->errorField()->isVisible());
    // Positions are relative to the parent widget, so the verify field's container is compared,
    // not the field itself.
    EXPECT_GE(sheet->errorField()->y(), sheet->checkPassField()->parentWidget()->geometry().bottom());
    EXPECT_LE(sheet->errorField()->geometry().bottom(), sheet->saveButton()->y());
    ReadableScreenshot::expectReadableWindow(sheet, QStringLiteral("pin_sheet_set_error_light"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    ReadableScreenshot::expectReadableWindow(sheet, QStringLiteral("pin_sheet_set_error_dark"));

    sheet->checkPassField()->clear();
    // 333 differs from 1111 and is also too short; the mismatch is the error expected, so that
    // check comes before the length check.
    type(sheet->checkPassField(), QStringLiteral("333"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorField()->text(), QStringLiteral("Passwords do not match."));
    // A growth would be an animation of the sheet's; none runs, or it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QVariantAnimation *> animations = sheet->findChildren<QVariantAnimation *>();
        return std::none_of(animations.cbegin(), animations.cend(), [](const QVariantAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    }, 2000));
    EXPECT_EQ(sheet->height(), height + 20) << "a second error does not grow the sheet again";
    EXPECT_TRUE(delegate.entered.isEmpty());
}

TEST_F(PasswordSheetTest, LeavingTheVerifyFieldSavesButCancelNever)
{
    pins = {"5190"};
    enum class Way { Tab, ClickIntoField, Return, SaveClick, CancelClick, Escape };
    struct Case
    {
        Way way;
        bool saves;
    };
    // Both fields hold the same valid PIN in each case, so only the way of leaving decides whether
    // it is saved.
    const Case cases[] = {{Way::Tab, true},         {Way::ClickIntoField, true}, {Way::Return, true},
                          {Way::SaveClick, true},   {Way::CancelClick, false},   {Way::Escape, false}};
    for (const Case &c : cases) {
        // The trace shows the position in the enum, so 4 stands for CancelClick.
        SCOPED_TRACE(int(c.way));
        delegate.entered.clear();
        showSheet(LNPasswordControlTypeSet, QString());
        type(sheet->passField(), QStringLiteral("5190"));
        type(sheet->checkPassField(), QStringLiteral("5190"));
        switch (c.way) {
        case Way::Tab:
            QTest::keyClick(sheet->checkPassField(), Qt::Key_Tab);
            break;
        case Way::ClickIntoField:
            QTest::mouseClick(sheet->passField(), Qt::LeftButton);
            break;
        case Way::Return:
            QTest::keyClick(sheet->checkPassField(), Qt::Key_Return);
            break;
        case Way::SaveClick:
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
            break;
        case Way::CancelClick:
            // The verify field still has the focus: the click must not end its editing first.
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            break;
        case Way::Escape:
            QTest::keyClick(sheet->checkPassField(), Qt::Key_Escape);
            break;
        }
        // Comparing the whole list also catches a double save, such as one from the key and
        // another from the focus leaving the field.
        EXPECT_EQ(delegate.entered, c.saves ? QStringList{QStringLiteral("5190")} : QStringList{});
        EXPECT_TRUE(sheet.isNull() || sheet->isHidden());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Checked again after the deletion, because a focused field that is hidden or destroyed
        // could still end its editing and save late.
        EXPECT_EQ(delegate.entered.size(), c.saves ? 1 : 0) << "nothing saves while the sheet goes";
    }
}

TEST_F(PasswordSheetTest, SheetsInBothStyles)
{
    const struct
    {
        LNPasswordControlType type;
        const char *name;
    } sheets[] = {{LNPasswordControlTypeSet, "set"},
                  {LNPasswordControlTypeChange, "change"},
                  {LNPasswordControlTypeReset, "reset"}};
    for (const auto &s : sheets) {
        for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
            KSDesignStyleManager::instance().setDesignStyle(style);
            showSheet(s.type, QStringLiteral("2468"));
            // Leaves a half-typed entry in the picture where the sheet has this field; otherwise
            // type does nothing.
            type(sheet->currentPassField(), QStringLiteral("24"));
            EXPECT_EQ(sheet->windowType(), Qt::Dialog);
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet->parentWidget(), &window);
            EXPECT_FALSE(sheet->lockImageView()->pixmap().isNull());
            EXPECT_FALSE(sheet->cancelButton()->image().isNull());
            EXPECT_EQ(sheet->cancelButton()->imageName(), QStringLiteral("cancel"));
            ReadableScreenshot::expectReadableWindow(sheet, QStringLiteral("pin_sheet_%1_%2")
                                      .arg(QString::fromLatin1(s.name), style == KSDesignStyleDark ? "dark" : "light"));
            // Ends and deletes this sheet before the next is opened on the same window.
            sheet->cancelAction();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
