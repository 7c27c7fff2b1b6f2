/*
 * Tests the shortcut cell from both sides: what it shows from its data source, and what it reports
 * to its delegate when a combination is recorded, refused or cleared. ShortcutList plays both
 * roles, answering with the identifier as title and the manager's combination, and collecting
 * reports in a list. A second test pictures a column of cells in the light and the dark style.
 */
#include "views/kit/KSShortcutTableCellView.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "views/kit/KSShortcutTableCellViewDataSource.h"
#include "views/kit/KSShortcutTableCellViewDelegate.h"
#include "views/kit/LNShortcutsManager.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Titles and shortcuts as the preferences give them: the identifier is the title, the combination
// the manager's; the delegate records each change.
class ShortcutList : public KSShortcutTableCellViewDataSource, public KSShortcutTableCellViewDelegate
{
public:
    QString shortcutTableCell_Title(KSShortcutTableCellView *cell) override
    {
        return cell->recorderControlIdentifier().isEmpty() ? QString() : cell->recorderControlIdentifier();
    }
    KSKeyCombo shortcutTableCell_KeyCombo(KSShortcutTableCellView *cell) override
    {
        return LNShortcutsManager::keyComboForIdentifier(cell->recorderControlIdentifier());
    }
    void keyComboDidChange(KSShortcutTableCellView *cell, KSKeyCombo combo) override
    {
        // Only appends: the manager is not told, so keyComboForIdentifier gets nothing from this
        // delegate.
        changes.append({cell->recorderControlIdentifier(), combo});
    }

    QList<std::pair<QString, KSKeyCombo>> changes;
};

}  // namespace

TEST(KSShortcutTableCellViewTest, ShowsItsDataSourceAndReportsRecordedCombinations)
{
    // Declared before the cell and so destroyed after it, which keeps the cell's two pointers to
    // it valid.
    ShortcutList list;
    KSShortcutTableCellView cell;
    cell.setDelegate(&list);
    cell.setDataSource(&list);
    // With no identifier set yet, both the title and the combination come out empty.
    EXPECT_EQ(cell.mainTitleLabel()->text(), "");
    EXPECT_TRUE(cell.recorderControl()->keySequence().isEmpty());

    // A new identifier is enough to refresh the cell; the data source is not set again.
    cell.setRecorderControlIdentifier("Move up");
    EXPECT_EQ(cell.mainTitleLabel()->text(), "Move up");
    EXPECT_EQ(cell.recorderControl()->keySequence(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up));
    EXPECT_TRUE(list.changes.isEmpty()) << "showing is no change";

    cell.show();
    QApplication::setActiveWindow(&cell);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cell));
    cell.recorderControl()->setFocus();
    // Ctrl arrives as Command and Alt as Option, so Ctrl+Alt+B is reported as {Command | Option,
    // 11}, once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(list.changes.size(), 1);
    EXPECT_EQ(list.changes.last().first, "Move up");
    EXPECT_EQ(list.changes.last().second, KSKeyCombo({KSKeyCombo::Command | KSKeyCombo::Option, 11}));
    EXPECT_EQ(cell.recorderControl()->keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));

    // A key without a code is refused; the row keeps its combination.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Eacute);
    EXPECT_EQ(list.changes.size(), 1);
    EXPECT_EQ(cell.recorderControl()->keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));

    // Clearing counts as a change too: the second report carries none() instead of being dropped
    // like the refused key.
    cell.recorderControl()->clear();
    ASSERT_EQ(list.changes.size(), 2);
    EXPECT_EQ(list.changes.last().second, KSKeyCombo::none());
}

TEST(KSShortcutTableCellViewTest, ScreenshotsInBothStyles)
{
    ShortcutList list;
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const char *identifier : {"Add new row", "Move up", "Switch focus between manager and editor",
                                   "Show all rows", "Sync", "Edit note"}) {
        // The panel owns the cells. They get no delegate, since nothing is recorded here.
        auto *cell = new KSShortcutTableCellView(&panel);
        cell->setDataSource(&list);
        cell->setRecorderControlIdentifier(identifier);
        layout->addWidget(cell);
    }
    panel.resize(520, panel.sizeHint().height());
    panel.show();
    ReadableScreenshot::expectReadableWindow(&panel, QStringLiteral("shortcut-cells-light"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    // Handles the events queued by the style change before the second picture is taken.
    QApplication::processEvents();
    ReadableScreenshot::expectReadableWindow(&panel, QStringLiteral("shortcut-cells-dark"));
}
