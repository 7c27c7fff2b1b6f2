/*
 * Checks the save type chooser at three levels: the extension lookup by raw number, the view alone
 * with row indexes passed straight to its handler, and the view inside a file dialog driven by key
 * presses. A recording delegate collects the types the view reports and, once it is given a
 * dialog, applies each of them to it. That link lets the last test compare the dialog's filter and
 * suffix with the picked type.
 */
#include "views/export/LNSavePanelView.h"

#include "support/Screenshots.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/KSPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : LNSavePanelViewDelegate
{
    // Null means record only. When set, it is a borrowed pointer, so the dialog has to live as
    // long as the view can report a change.
    QFileDialog *dialog = nullptr;
    QList<LNSaveType> types;
    void savePanelViewSaveTypeDidChangeTo(LNSavePanelView *, LNSaveType type) override
    {
        types << type;
        if (dialog)
            LNSavePanelView::applySaveType(*dialog, type);
    }
};

}  // namespace

TEST(LNSaveManagerTest, ExtensionsOfTheSaveTypes)
{
    // Raw numbers, not popup rows: 0 is pdf here, while row 0 of the popup is the document type.
    // Numbers outside 0 to 3 give "unknown".
    const struct
    {
        std::int32_t type;
        const char *extension;
    } cases[] = {{0, "pdf"}, {1, "opml"}, {2, "lnd"}, {3, "html"}, {4, "unknown"}, {-1, "unknown"}, {5, "unknown"}};
    for (const auto &c : cases)
        EXPECT_EQ(LNSaveManager::fileExtentionByType(c.type), QLatin1String(c.extension)) << c.type;
}

TEST(LNSavePanelViewTest, PopUpItemsMapToTypes)
{
    LNSavePanelView view;
    EXPECT_EQ(view.saveType(), LNSaveTypeDocument);
    ASSERT_EQ(view.saveTypeButton()->count(), 4);
    EXPECT_EQ(view.saveTypeButton()->currentIndex(), 0);
    EXPECT_EQ(view.saveTypeButton()->itemText(0), u"LND - Lintavo Document");
    EXPECT_EQ(view.saveTypeButton()->itemText(3), u"HTML - HyperText Markup Language");

    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    // Rows are visited out of order so that nearly every step changes the type. 7 and -1 lie
    // outside the four rows and are expected to give the document type.
    const struct
    {
        int index;
        LNSaveType type;
        const char *extension;
    } cases[] = {{2, LNSaveTypePDF, "pdf"},  {3, LNSaveTypeHTML, "html"},     {1, LNSaveTypeOPML, "opml"},
                 {0, LNSaveTypeDocument, "lnd"}, {7, LNSaveTypeDocument, "lnd"}, {-1, LNSaveTypeDocument, "lnd"}};
    for (const auto &c : cases) {
        view.saveTypeDidChange(c.index);
        EXPECT_EQ(view.saveType(), c.type) << c.index;
        EXPECT_EQ(delegate.types.last(), c.type) << c.index;
        EXPECT_EQ(LNSaveManager::fileExtentionByType(view.saveType()), QLatin1String(c.extension)) << c.index;
    }
}

// The accessory in a real save panel, driven from the keyboard: each type picked makes the
// panel offer that type's extension alone.
TEST(LNSavePanelViewTest, PickingATypeInThePanelSetsItsFilterAndSuffix)
{
    QFileDialog dialog(nullptr, QStringLiteral("Export"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(KSPaths::temporaryPath());
    dialog.setNameFilter(LNSavePanelView::allTypesNameFilter());
    LNSavePanelView *view = LNSavePanelView::addToDialog(dialog);
    // A widget can be inserted only into Qt's own dialog, and the key presses below need one too,
    // so the test stops here otherwise.
    ASSERT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    RecordingDelegate delegate;
    delegate.dialog = &dialog;
    view->setDelegate(&delegate);
    dialog.selectFile(QStringLiteral("My outline"));
    dialog.resize(640, 420);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(view->isVisible());
    // Adding the view leaves the combined filter in place; a single type's filter appears only
    // after a pick.
    EXPECT_EQ(dialog.nameFilters().join(u';'), u"Lintavo exports (*.lnd *.opml *.pdf *.html)");

    QComboBox *popUp = view->saveTypeButton();
    popUp->setFocus();
    // The popup starts at row 0, so two presses pass through row 1 and stop at row 2, reporting a
    // type each time.
    QTest::keyClick(popUp, Qt::Key_Down);  // OPML
    QTest::keyClick(popUp, Qt::Key_Down);  // PDF
    EXPECT_EQ(view->saveType(), LNSaveTypePDF);
    EXPECT_EQ(dialog.defaultSuffix(), u"pdf");
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
    QTest::keyClick(popUp, Qt::Key_Down);  // HTML
    EXPECT_EQ(dialog.defaultSuffix(), u"html");
    // Comparing the whole list shows that three presses gave exactly three reports, with none for
    // the initial type.
    EXPECT_EQ(delegate.types, (QList<LNSaveType>{LNSaveTypeOPML, LNSaveTypePDF, LNSaveTypeHTML}));

    saveScreenshot(&dialog, QStringLiteral("LNSavePanelView_in_save_panel-light"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    // Lets the queued restyling and repaint events run before the window is grabbed.
    QApplication::processEvents();
    saveScreenshot(&dialog, QStringLiteral("LNSavePanelView_in_save_panel-dark"));
    // The style manager is shared by the whole process, so the light style is put back for the
    // tests that follow.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
