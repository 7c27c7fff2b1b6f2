// The sign-in sheet: window-modal over its opener; its cancel button, Escape and closing each end it
// once, telling the delegate first.
#include "sync/account/KSAuthorizationControllerDataSource.h"
#include "accountui/LNLoginWindowController.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Leaves a newly opened sheet in three ways and expects the same two events each time. The
// delegate and the dialog's finished signal write to one list, so its order shows which came first
// and its length that neither came twice.
struct Recorder : LNLoginWindowControllerDelegate
{
    QStringList events;
    LNLoginWindowController *sheet = nullptr;
    void loginWindowControllerWillDismiss(LNLoginWindowController *controller) override
    {
        // The "(open)" note needs both the expected sheet and one still visible, so a delegate
        // told after hiding fails the comparison.
        events << (controller == sheet && controller->isVisible() ? "will dismiss (open)" : "will dismiss");
    }
};

}  // namespace

TEST(LNLoginWindowControllerTest, EachWayOutTellsTheDelegateThenEndsTheSheet)
{
    const std::function<void(LNLoginWindowController &)> ways[] = {
        [](LNLoginWindowController &sheet) { QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); },
        [](LNLoginWindowController &sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); },
        [](LNLoginWindowController &sheet) { sheet.close(); },
    };
    for (const auto &leave : ways) {
        QWidget opener;
        opener.show();
        Recorder recorder;
        // Declared last and so destroyed first: the opener never deletes this stack object as its
        // child, and the recorder outlives it.
        LNLoginWindowController sheet(&opener);
        recorder.sheet = &sheet;
        sheet.setDelegate(&recorder);
        QObject::connect(&sheet, &QDialog::finished, [&] { recorder.events << "finished"; });
        sheet.open();
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        leave(sheet);
        EXPECT_EQ(recorder.events, (QStringList{"will dismiss (open)", "finished"}));
        EXPECT_FALSE(sheet.isVisible());
    }
}
