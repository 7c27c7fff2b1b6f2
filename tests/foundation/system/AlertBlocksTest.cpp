#include "foundation/system/AlertBlocks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace AlertBlocks;

namespace {

// Presses the button titled `title` of the next alert (of the next one saying `message`, when
// given), once it shows (its loop runs the timer).
void pressWhenShown(const QString &title, const QString &message = {})
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title, message] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!alert || (!message.isEmpty() && alert->text() != message))
            return;
        timer->deleteLater();
        timer->stop();
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == title)
                button->click();
        }
    });
    timer->start(5);
}

struct PressCase
{
    const char *cancelTitle;
    const char *pressed;
    const char *expected;
};

}  // namespace

TEST(AlertBlocksTest, TheCallbacksLearnWhichButtonWasPressed)
{
    const PressCase cases[] = {
        {"Cancel", "Second", "dismiss 1"},
        {"Cancel", "First", "dismiss 0"},
        {"Cancel", "Cancel", "cancel"},
        {"", "Second", "dismiss 1"},
    };
    for (const PressCase &c : cases) {
        QString result;
        pressWhenShown(c.pressed);
        const QPointer<QMessageBox> alert =
            showTitledAlert(
                nullptr, "Title", "Message", "Details", AlertStyle::Warning, c.cancelTitle, {"First", "Second"},
                [&](int index) { result = QStringLiteral("dismiss %1").arg(index); }, [&] { result = "cancel"; });
        EXPECT_EQ(result, c.expected) << c.cancelTitle << " / " << c.pressed;
        EXPECT_TRUE(alert) << "the alert stays until the event loop removes it";
    }
}

TEST(AlertBlocksTest, EachAlertKeepsItsOwnCallbacks)
{
    QStringList calls;
    const QPointer<QMessageBox> later =
        showAlertSoon(
            false, "Later", "", AlertStyle::Informational, "Cancel", {"OK"}, [&](int) { calls << "later dismiss"; },
            [&] { calls << "later cancel"; });
    // On a loaded machine the first alert's delay may end while the second one's loop still runs,
    // and it shows over it: each is pressed wherever it shows.
    pressWhenShown("OK", "Now");
    pressWhenShown("Cancel", "Later");
    showAlertSoon(
        true, "Now", "", AlertStyle::Critical, "", {"OK"}, [&](int) { calls << "now dismiss"; },
        [&] { calls << "now cancel"; });
    EXPECT_TRUE(calls.contains("now dismiss")) << calls.join(", ").toStdString();

    // The first alert shows after its delay and still calls its own blocks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 5000));
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"later cancel", "now dismiss"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !later; }, 5000));
}

TEST(AlertBlocksTest, ABuiltAlertShowsItsTextsPlainAndItsButtonsInOrder)
{
    const auto alert = makeAlert(
        "<b>Save?</b>", "Title", "<a href=\"x\">Info</a>", AlertStyle::Critical, "Cancel",
        {"Save & Close", "Discard"});
    // QMessageBox's text format leaves the informative label on rich text with links opening.
    for (const QLabel *label : alert->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            EXPECT_FALSE(label->openExternalLinks()) << label->text().toStdString();
        }
    }
    EXPECT_EQ(alert->windowTitle(), "Title");
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    ASSERT_EQ(alert->buttons().size(), 3);
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    EXPECT_EQ(alert->defaultButton()->text(), "Save && Close");
}
