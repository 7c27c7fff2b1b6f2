// Fixtures of the folder row tests: a tree stand-in that answers the row's questions from its
// fields and logs every command as one line, items of each kind, and a shown window holding a
// row view with its cell.
#pragma once

#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "platform/KSSharingService.h"
#include "views/folders/LNOSXFileCell.h"
#include "views/folders/LNOSXFileCellDataSource.h"
#include "views/folders/LNOSXFileCellDelegate.h"
#include "views/folders/LNOSXFileRowView.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

class RecordingFileTree : public LNOSXFileCellDelegate, public LNOSXFileCellDataSource
{
public:
    bool folder = false;
    bool havePassword = false;
    bool unlocked = true;
    bool canSetPassword = true;
    bool downloading = false;
    bool showDate = true;
    bool expandAll = false;
    bool expandedAfterClick = true;
    qint64 markColor = -1;
    QStringList log;

    void tableCellViewDidStartEditing(KSNSTableCellView *cell) override { log << "start editing " + cell->ID(); }
    void tableCellViewDidEndEditingNewTitle(KSNSTableCellView *cell, const QString &title) override
    {
        log << QStringLiteral("end editing %1: %2").arg(cell->ID(), title);
    }
    void osxFileCellDidChangeMarkColorIndex(LNOSXFileCell *, qint64 index) override
    {
        log << QStringLiteral("mark %1").arg(index);
    }
    bool osxFileCellExpandCollapse(LNOSXFileCell *) override
    {
        log << "expand/collapse";
        return expandedAfterClick;
    }
    void osxFileCellLock(LNOSXFileCell *) override { log << "lock"; }
    void osxFileCellShouldChangePassword(LNOSXFileCell *) override { log << "change password"; }
    void osxFileCellSetPassword(LNOSXFileCell *) override { log << "set password"; }
    void osxFileCellResetPassword(LNOSXFileCell *) override { log << "reset password"; }
    void osxFileCellMoveToTrash(LNOSXFileCell *) override { log << "trash"; }
    void osxFileCellShareUsingService(LNOSXFileCell *, KSSharingService *service) override
    {
        log << "share by " + service->title();
    }
    void osxFileCellDuplicate(LNOSXFileCell *) override { log << "duplicate"; }
    void osxFileCellAddNewItemGroup(LNOSXFileCell *, bool group) override
    {
        log << (group ? "new folder" : "new outline");
    }

    bool tableViewCellShouldExpandAll(KSNSTableCellView *) override { return expandAll; }
    bool osxFileCellHavePassword(LNOSXFileCell *) override { return havePassword; }
    qint64 markColorCell(LNOSXFileCell *) override { return markColor; }
    bool osxFileCellISUnlocked(LNOSXFileCell *) override { return unlocked; }
    bool osxFileCellISFolder(LNOSXFileCell *) override { return folder; }
    bool osxFileCellCanSetPassword(LNOSXFileCell *) override { return canSetPassword; }
    bool osxFileCellISDownloading(LNOSXFileCell *) override { return downloading; }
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
    document->setLastModificationTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toSecsSinceEpoch());
    return document;
}

// A row view holding a cell, the tree stand-in as the cell's delegate and data source.
struct FileRow
{
    explicit FileRow(RecordingFileTree &tree, QWidget *parent = nullptr)
        : row(new LNOSXFileRowView(parent))
        , cell(new LNOSXFileCell(row))
    {
        cell->setFileCellDelegate(&tree);
        cell->setFileCellDataSource(&tree);
        row->setFixedSize(300, 40);
        cell->setGeometry(0, 0, 300, 40);
    }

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

    LNOSXFileRowView *row;
    LNOSXFileCell *cell;
};

// A shown, active window of rows.
struct FileRowsWindow
{
    FileRowsWindow()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        window.setAutoFillBackground(true);
    }

    FileRow &addRow(const KSTreeItemWithTitle &item)
    {
        rows.push_back(std::make_unique<FileRow>(tree, &window));
        layout->addWidget(rows.back()->row);
        rows.back()->cell->configureViewWithItem(&item);
        return *rows.back();
    }

    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    RecordingFileTree tree;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    std::vector<std::unique_ptr<FileRow>> rows;
};

// The menu's items in order: titles, "-" for a separator, "(off)" after a disabled item, the
// submenu's titles in brackets.
inline QStringList menuLayout(const QMenu *menu)
{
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
