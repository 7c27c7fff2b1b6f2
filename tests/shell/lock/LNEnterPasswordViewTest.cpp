// The unlock view: key sequences against the entry, the check and the completion, documents that
// follow each other, and what the view shows.
#include "PinPrivacy.h"
#include "support/Screenshots.h"

#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "model/document/DMDocumentInfo.h"
#include "shell/lock/LNEnterPasswordView.h"
#include "shell/lock/LNSecureTextField.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

std::shared_ptr<DMDocumentInfo> lockedDocument(const QString &pin)
{
    auto document = KSTreeItem::create<DMDocumentInfo>();
    document->setPassword(pin);
    return document;
}

// A key as the main window passes it on; Backspace for "\b".
bool press(LNEnterPasswordView &view, const QString &text)
{
    const bool backspace = text == QStringLiteral("\b");
    QKeyEvent event(QEvent::KeyPress, backspace ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier,
                    backspace ? QString() : text);
    return view.insertEvent(&event);
}

class EnterPasswordTest : public PinPrivacyTest
{
protected:
    void SetUp() override
    {
        PinPrivacyTest::SetUp();
        view.resize(480, 320);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void lock(const std::shared_ptr<DMDocumentInfo> &document)
    {
        view.setDocumentAndCompletion(document, [this](bool unlocked) { completions << unlocked; });
    }

    LNEnterPasswordView view;
    QList<bool> completions;
};

}  // namespace

TEST_F(EnterPasswordTest, KeySequencesFillCheckAndComplete)
{
    struct Case
    {
        const char *pin;
        QStringList keys;
        QList<bool> taken;
        const char *entered;  // afterwards
        bool unlocked;
        bool error;
    };
    const QString arabic = QStringLiteral("\u0661\u0663\u0665\u0667");
    const QString fullwidth = QStringLiteral("\uFF19");
    const Case cases[] = {
        {"1357", {"1", "3", "5"}, {true, true, true}, "135", false, false},
        {"1357", {"1", "3", "5", "7"}, {true, true, true, true}, "1357", true, false},
        // Two digits, Delete, three more: the first digit and the three new ones.
        {"1468", {"1", "2", "\b", "4", "6", "8"}, {true, true, true, true, true, true}, "1468", true, false},
        // A wrong fourth digit empties all four and shows the error.
        {"1357", {"1", "3", "5", "8"}, {true, true, true, true}, "", false, true},
        // Delete with nothing entered, letters, punctuation and space are not taken.
        {"1357", {"\b", "a", "Z", "-", " ", ""}, {false, false, false, false, false, false}, "", false, false},
        {"1357", {"1", "x", "\b", "\b"}, {true, false, true, false}, "", false, false},
        // A digit of another script goes in as its ASCII digit; a key text holding a digit anywhere too.
        {"1357", {arabic.mid(0, 1), arabic.mid(1, 1), arabic.mid(2, 1), arabic.mid(3, 1)},
         {true, true, true, true}, "1357", true, false},
        {"9999", {fullwidth, "a9", fullwidth, "9"}, {true, true, true, true}, "9999", true, false},
        // The PIN is compared as stored: one that holds letters cannot be matched by digits.
        {"12ab", {"1", "2", "1", "2"}, {true, true, true, true}, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pin) + " " + c.keys.join(QLatin1Char(',')).toStdString());
        pins = QStringList{QString::fromLatin1(c.pin)};
        // A new list, not a cleared one: Qt 6.4 compares a cleared list, which keeps its storage, with
        // an empty one by memcmp on a null pointer, which is undefined.
        completions = {};
        const auto document = lockedDocument(QString::fromLatin1(c.pin));
        lock(document);
        QList<bool> taken;
        for (const QString &key : c.keys)
            taken << press(view, key);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(view.enteredPassword(), QString::fromLatin1(c.entered));
        EXPECT_EQ(document->isUnLocked(), c.unlocked);
        EXPECT_EQ(completions, c.unlocked ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(view.errorLabel()->isVisible(), c.error);
        EXPECT_TRUE(view.passwordField()->text().isEmpty()) << "the focus holder never takes text";
        if (!c.unlocked) {
            EXPECT_EQ(pinShownIn(&view, pins), QString());
        }
        if (c.error) {
            EXPECT_TRUE(view.first()->isEnabled());
            for (LNSecureTextField *field : {view.second(), view.third(), view.fourth()})
                EXPECT_FALSE(field->isEnabled());
        }
    }
}

TEST_F(EnterPasswordTest, ANewEntryForEachLockedDocument)
{
    pins = {"2468", "8642"};
    const auto first = lockedDocument(QStringLiteral("2468"));
    const auto second = lockedDocument(QStringLiteral("8642"));
    lock(first);
    for (const char *key : {"2", "4", "6", "1"})
        press(view, QString::fromLatin1(key));
    EXPECT_TRUE(view.errorLabel()->isVisible());
    press(view, QStringLiteral("2"));
    press(view, QStringLiteral("4"));

    lock(second);
    EXPECT_EQ(view.enteredPassword(), QString());
    EXPECT_TRUE(view.errorLabel()->isHidden());
    EXPECT_TRUE(view.first()->isEnabled());
    for (LNSecureTextField *field : {view.second(), view.third(), view.fourth()})
        EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(view.focusWidget(), view.passwordField());

    for (const char *key : {"8", "6", "4", "2"})
        EXPECT_TRUE(press(view, QString::fromLatin1(key)));
    EXPECT_TRUE(second->isUnLocked());
    EXPECT_FALSE(first->isUnLocked());
    EXPECT_EQ(completions, QList<bool>{true});
}

TEST_F(EnterPasswordTest, CompletionMayRemoveTheView)
{
    pins = {"7777"};
    auto *overlay = new LNEnterPasswordView;
    QPointer<LNEnterPasswordView> alive(overlay);
    const auto document = lockedDocument(QStringLiteral("7777"));
    overlay->setDocumentAndCompletion(document, [overlay](bool) { delete overlay; });
    for (int i = 0; i < 4; ++i)
        press(*overlay, QStringLiteral("7"));
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(document->isUnLocked());
}

TEST_F(EnterPasswordTest, OverlayInBothStyles)
{
    pins = {"3141"};
    lock(lockedDocument(QStringLiteral("3141")));
    press(view, QStringLiteral("3"));
    press(view, QStringLiteral("1"));
    EXPECT_FALSE(view.lockIcon()->pixmap().isNull());
    EXPECT_EQ(view.first()->displayText().size(), 1);
    EXPECT_NE(view.first()->displayText(), QStringLiteral("3"));
    EXPECT_EQ(pinShownIn(&view, {"31"}), QString()) << "entered digits show as bullets only";
    saveScreenshot(&view, QStringLiteral("pin_overlay_light"));
    for (const char *key : {"4", "2"})
        press(view, QString::fromLatin1(key));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(view.palette().color(QPalette::Window), QColor(0x4A, 0x54, 0x5C));
    saveScreenshot(&view, QStringLiteral("pin_overlay_error_dark"));
}
