/*
 * Ties the save types to their file extensions, their places in the pop-up and the file dialog
 * that holds it. LNSaveManager is checked with tables: from type number to extension, from typed
 * name to type, and the name as completed. The view is first driven alone through its change
 * handler, then inside a dialog by key presses, where a choice reaches the delegate and the
 * delegate applies it to the dialog's filter and name field. Pop-up positions and type numbers
 * differ in order, so one can't stand in for the other.
 */
#include "shell/export/LNSavePanel.h"
#include "shell/export/LNSavePanelView.h"

#include "support/Screenshots.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/KSPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Logs the reported types in order. With a dialog set it also applies the type there, and that
// call is what changes the filter and the typed name.
struct RecordingDelegate : LNSavePanelViewDelegate
{
    QFileDialog *dialog = nullptr;
    QList<LNSaveType> types;
    void saveTypeChanged(LNSavePanelView *, LNSaveType type) override
    {
        types << type;
        if (dialog)
            LNSavePanelView::applySaveType(*dialog, type);
    }
};

}  // namespace

TEST(LNSaveManagerTest, ExtensionsOfTheSaveTypes)
{
    const struct
    {
        std::int32_t type;
        // Numbers on either side of 0 to 3 give "unknown" rather than an empty extension.
        const char *extension;
    } cases[] = {{0, "pdf"}, {1, "opml"}, {2, "lnd"}, {3, "html"}, {4, "unknown"}, {-1, "unknown"}, {5, "unknown"}};
    for (const auto &c : cases)
        EXPECT_EQ(LNSaveManager::fileExtensionByType(c.type), QLatin1String(c.extension)) << c.type;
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
    const struct
    {
        int index;
        LNSaveType type;
        // Position 2 gives PDF although PDF is type 0. Positions off the list, 7 and -1, fall back
        // to the document type.
        const char *extension;
    } cases[] = {{2, LNSaveTypePDF, "pdf"},  {3, LNSaveTypeHTML, "html"},     {1, LNSaveTypeOPML, "opml"},
                 {0, LNSaveTypeDocument, "lnd"}, {7, LNSaveTypeDocument, "lnd"}, {-1, LNSaveTypeDocument, "lnd"}};
    for (const auto &c : cases) {
        // Called directly, because a box of four items can't be moved to position 7 by a user.
        view.saveTypeDidChange(c.index);
        EXPECT_EQ(view.saveType(), c.type) << c.index;
        EXPECT_EQ(delegate.types.last(), c.type) << c.index;
        EXPECT_EQ(LNSaveManager::fileExtensionByType(view.saveType()), QLatin1String(c.extension)) << c.index;
    }
}

TEST(LNSaveManagerTest, TypedExtensionsChooseTheType)
{
    const struct
    {
        const char *name;
        std::optional<LNSaveType> type;  // of the typed extension
        // A known extension is kept as typed even when it isn't PDF's, so "Plan.OPML" stays.
        // Otherwise ".pdf" is appended: the ".0" of "Plan 2.0" is no known extension, and a dot in
        // a folder name doesn't count.
        const char *completed;           // with PDF chosen in the pop-up
    } cases[] = {
        {"Plan.lnd", LNSaveTypeDocument, "Plan.lnd"},
        {"Plan.OPML", LNSaveTypeOPML, "Plan.OPML"},
        {"Plan.Pdf", LNSaveTypePDF, "Plan.Pdf"},
        {"v1.2.html", LNSaveTypeHTML, "v1.2.html"},
        {"Plan", std::nullopt, "Plan.pdf"},
        {"Plan 2.0", std::nullopt, "Plan 2.0.pdf"},
        {"Plan.htm", std::nullopt, "Plan.htm.pdf"},
        {"Plan.html.txt", std::nullopt, "Plan.html.txt.pdf"},
        {"old.opml/Plan", std::nullopt, "old.opml/Plan.pdf"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(LNSaveManager::saveTypeByFileExtension(name), c.type) << c.name;
        EXPECT_EQ(LNSaveManager::fileNameWithExtension(name, LNSaveTypePDF), QString::fromUtf8(c.completed)) << c.name;
    }
}

// The accessory in the real save panel, driven from the keyboard: each type picked makes the
// panel offer that type's extension alone, and puts it in place of another type's extension
// in the typed name; any other name is left as typed.
TEST(LNSavePanelViewTest, PickingATypeInThePanelSetsItsFilter)
{
    LNSavePanel dialog(nullptr, QStringLiteral("Export"));
    dialog.setDirectory(KSPaths::temporaryPath());
    LNSavePanelView *view = dialog.accessory();
    // The name field is looked up below as a child widget, which exists only in Qt's own dialog,
    // not in a native one.
    ASSERT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    RecordingDelegate delegate;
    delegate.dialog = &dialog;
    view->setDelegate(&delegate);
    // Starts with another type's extension, so that picking PDF has something to replace.
    dialog.selectFile(QStringLiteral("My outline.opml"));
    dialog.resize(640, 420);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(dialog.nameFilters().join(u';'), u"Lintavo exports (*.lnd *.opml *.pdf *.html)");
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);

    QComboBox *popUp = view->saveTypeButton();
    popUp->setFocus();
    // On a closed box each Down moves one item and reports it, so the delegate also sees OPML on
    // the way to PDF.
    QTest::keyClick(popUp, Qt::Key_Down);  // OPML
    QTest::keyClick(popUp, Qt::Key_Down);  // PDF
    EXPECT_EQ(view->saveType(), LNSaveTypePDF);
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
    EXPECT_EQ(name->text(), u"My outline.pdf");
    name->setText(QStringLiteral("Plan 2.0"));
    QTest::keyClick(popUp, Qt::Key_Down);  // HTML
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("HTML (*.html)")});
    EXPECT_EQ(name->text(), u"Plan 2.0");
    EXPECT_EQ(delegate.types, (QList<LNSaveType>{LNSaveTypeOPML, LNSaveTypePDF, LNSaveTypeHTML}));

    saveScreenshot(&dialog, QStringLiteral("LNSavePanelView_in_save_panel-light"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    QApplication::processEvents();
    saveScreenshot(&dialog, QStringLiteral("LNSavePanelView_in_save_panel-dark"));
    // The style manager is one shared instance; left dark, it would carry over into later tests.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
