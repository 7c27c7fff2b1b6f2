// Fixtures of the folder row tests: a tree stand-in that answers the row's questions from its
// fields and logs every command as one line, items of each kind, and a shown window holding a
// row view with its cell.
#pragma once

#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "platform/KSSharingService.h"
#include "views/folders/LNFileCell.h"
#include "views/folders/LNFileCellDataSource.h"
#include "views/folders/LNFileCellDelegate.h"
#include "views/folders/LNFileRowView.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Answers come straight from the fields, which a test sets beforehand, and commands are appended
// to the log in the order they arrive. A command never changes a field: after "lock", for example,
// unlocked keeps its value until the test changes it.
class RecordingFileTree : public LNFileCellDelegate, public LNFileCellDataSource
{
public:
    bool folder = false;
    bool havePassword = false;
    bool unlocked = true;
    bool canSetPassword = true;
    bool downloading = false;
    bool showDate = true;
    bool expandAll = false;
    // What the expand/collapse command returns. It is not toggled, so two clicks in a row get the
    // same answer unless the test changes it in between.
    bool expandedAfterClick = true;
    qint64 markColor = -1;
    QStringList log;

    void tableCellViewDidStartEditing(KSCellView *cell) override { log << "start editing " + cell->ID(); }
    void cellViewDidEndEditing(KSCellView *cell, const QString &title) override
    {
        log << QStringLiteral("end editing %1: %2").arg(cell->ID(), title);
    }
    void fileCellMarkColorChanged(LNFileCell *, qint64 index) override
    {
        log << QStringLiteral("mark %1").arg(index);
    }
    bool fileCellExpandCollapse(LNFileCell *) override
    {
        log << "expand/collapse";
        return expandedAfterClick;
    }
    void fileCellLock(LNFileCell *) override { log << "lock"; }
    void fileCellShouldChangePassword(LNFileCell *) override { log << "change password"; }
    void fileCellSetPassword(LNFileCell *) override { log << "set password"; }
    void fileCellResetPassword(LNFileCell *) override { log << "reset password"; }
    void fileCellMoveToTrash(LNFileCell *) override { log << "trash"; }
    // The service's title becomes part of the log line, so the pointer must not be null.
    void fileCellShare(LNFileCell *, KSSharingService *service) override
    {
        log << "share by " + service->title();
    }
    void fileCellDuplicate(LNFileCell *) override { log << "duplicate"; }
    void fileCellAddNewItemGroup(LNFileCell *, bool group) override
    {
        log << (group ? "new folder" : "new outline");
    }

    bool tableViewCellShouldExpandAll(KSCellView *) override { return expandAll; }
    bool fileCellHavePassword(LNFileCell *) override { return havePassword; }
    qint64 markColorCell(LNFileCell *) override { return markColor; }
    bool fileCellISUnlocked(LNFileCell *) override { return unlocked; }
    bool fileCellISFolder(LNFileCell *) override { return folder; }
    bool fileCellCanSetPassword(LNFileCell *) override { return canSetPassword; }
    bool fileCellISDownloading(LNFileCell *) override { return downloading; }
    bool fileCellShouldShowModificationDate() override { return showDate; }
};

inline std::shared_ptr<DMFolder> makeFolder(const QString &title, bool expanded = true)
{
    auto folder = KSTreeItem::create<DMFolder>();
    folder->setTitle(title);
    folder->setIsGroup(true);
    folder->setIsExpanded(expanded);
    return folder;
}

// A document changed at 14:07 on 5 March 2026 (local time).
inline std::shared_ptr<DMDocument> makeDocument(const QString &title, const QString &pin = {}, bool unlocked = false,
                                                bool downloading = false)
{
    auto document = KSTreeItem::create<DMDocument>();
    document->setTitle(title);
    document->setPassword(pin);
    document->setIsUnLocked(unlocked);
    document->setIsDownloading(downloading);
    // The time is built as local time and stored as seconds since the epoch. The number therefore
    // differs between time zones, but turned back into local time it is 14:07 everywhere.
    document->setLastModificationTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toSecsSinceEpoch());
    return document;
}

// A row view holding a cell, the tree stand-in as the cell's delegate and data source.
struct FileRow
{
    // The cell is built with the row as its argument, so the row must exist first. The tree is
    // kept by address in the cell and has to outlive it.
    explicit FileRow(RecordingFileTree &tree, QWidget *parent = nullptr)
        : row(new LNFileRowView(parent))
        , cell(new LNFileCell(row))
    {
        cell->setFileCellDelegate(&tree);
        cell->setFileCellDataSource(&tree);
        // The fixed size keeps a layout from stretching the row, so the cell's geometry, set once
        // by hand, goes on filling it.
        row->setFixedSize(300, 40);
        cell->setGeometry(0, 0, 300, 40);
    }

    // Row and cell are told separately, so a test that changes only one of them would leave the
    // two out of step. The same goes for the active state below.
    void setSelected(bool selected)
    {
        row->setSelected(selected);
        cell->setBackgroundStyle(selected);
    }
    void setActive(bool active)
    {
        row->setIsActive(active);
        cell->setIsActive(active);
    }

    // Must stay declared before the cell, because members are initialised in declaration order.
    // Neither pointer is deleted by this struct.
    LNFileRowView *row;
    LNFileCell *cell;
};

// A shown, active window of rows.
struct FileRowsWindow
{
    FileRowsWindow()
    {
        // Fixes the default locale so that dates and times formatted with it do not depend on the
        // machine. It applies to the whole process and stays set after the window is gone.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        window.setAutoFillBackground(true);
    }

    // Whatever the cell asks the tree while it is being configured is answered from the fields as
    // they stand at this call, so set them first. The returned reference stays valid when more
    // rows are added, because the vector holds pointers and only those move when it grows.
    FileRow &addRow(const KSTreeItemWithTitle &item)
    {
        rows.push_back(std::make_unique<FileRow>(tree, &window));
        layout->addWidget(rows.back()->row);
        rows.back()->cell->configureViewWithItem(&item);
        return *rows.back();
    }

    // The window can be activated only once it is shown, and activation arrives through the event
    // loop, hence the wait. A timeout marks the test as failed but lets it continue.
    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared first and so destroyed last: the cells hold its address and are still alive while
    // the window is being torn down.
    RecordingFileTree tree;
    QWidget window;
    // Built on the window, which therefore has to be declared before it and which owns it.
    QVBoxLayout *layout = new QVBoxLayout(&window);
    std::vector<std::unique_ptr<FileRow>> rows;
};

// The menu's items in order: titles, "-" for a separator, "(off)" after a disabled item, the
// submenu's titles in brackets.
inline QStringList menuLayout(const QMenu *menu)
{
    // A disabled item "Share" with a submenu of "Mail" and "Print" comes out as "Share
    // [Mail,Print] (off)". Submenus go through the same function, so their separators and disabled
    // items are marked in the same way. Hidden actions are listed too.
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        QString text = action->text();
        if (action->menu())
            text += QStringLiteral(" [") + menuLayout(action->menu()).join(QLatin1Char(',')) + QLatin1Char(']');
        if (!action->isEnabled())
            text += QStringLiteral(" (off)");
        items << text;
    }
    return items;
}

// Searches depth first and returns the first match: an item's own text is compared before its
// submenu is entered, and that submenu is finished before the next item. The text must match
// exactly, including any "&" that marks a shortcut letter. Without a match the result is null, so
// callers have to check it before triggering.
inline QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = menuAction(action->menu(), text))
                return inner;
    }
    return nullptr;
}
