// What the benchmarks that run the program share: the sizes they are given, the documents they
// work on (written through a store of their own into the documents folder of the home the benchmark
// runs in, before the program starts), and the commands they give it.
#pragma once

#include "BenchLoop.h"
#include "BenchRows.h"
#include "FileThreadWait.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutType.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <algorithm>

#include <functional>
#include <memory>

namespace BenchProgram {

constexpr int kFanOut = 10;

// A row count as the figures name it: "1k", "100k", "1M".
inline QString sizeName(int rows)
{
    return rows >= 1000000 && rows % 1000000 == 0 ? QStringLiteral("%1M").arg(rows / 1000000)
           : rows >= 1000 && rows % 1000 == 0     ? QStringLiteral("%1k").arg(rows / 1000)
                                                  : QString::number(rows);
}

// The sizes a comma-separated argument names (each at least `least`), else the defaults.
inline QList<int> sizesOf(const char *argument, const QList<int> &defaults, int least)
{
    if (!argument)
        return defaults;
    QList<int> sizes;
    for (const QByteArray &size : QByteArray(argument).split(','))
        sizes << std::max(least, size.toInt());
    return sizes;
}

// Rows ten to a parent, level by level, every one collapsed: the document opens on its first ten.
inline void fillRows(const KSTreeItemPtr &root, int rows)
{
    KSTreeItemList level{root};
    int made = 0;
    while (made < rows) {
        KSTreeItemList next;
        for (const KSTreeItemPtr &parent : std::as_const(level)) {
            for (int i = 0; i < kFanOut && made < rows; ++i, ++made) {
                auto row = KSTreeItem::create<DMDocumentInnerObject>();
                row->setTitle(BenchRows::title(made));
                row->setNotes(BenchRows::note(made));
                row->setIsGroup(true);
                row->setIsExpanded(false);
                parent->addChild(row);
                next << row;
            }
        }
        level = next;
    }
}

// One document per size, made by `fill`, written to the documents folder; their IDs.
inline QStringList write(const QList<int> &sizes, const std::function<void(DMDocument &, int size)> &fill)
{
    KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(std::make_shared<DMDocumentsFactory>());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&] { return !store.isLoading(); }, 60000))
        qFatal("the empty documents folder did not load");
    QStringList ids;
    for (const int size : sizes) {
        auto document = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
        fill(*document, size);
        document->setModified(true);
        store.rawData()->addChild(document);
        ids << document->ID();
    }
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    FileThreadWait::drain();
    return ids;
}

// Waits until the store has taken in its first load: before that the documents list is empty,
// and a document proposed to the editor is not found ("Can't open document"), so that it never
// opens. The window shows long before that when the start replays recovery journals, which a run
// ended by a signal or by _Exit leaves behind: their documents are read and replayed first.
inline void waitForDocuments()
{
    const KSDocumentManager &store = KSDocumentManager::instance();
    if (!BenchLoop::runUntil([&store] { return store.rawData() && !store.isLoading(); }, 600000))
        qFatal("the documents folder did not load");
}

// Waits for the program's window and its documents, and closes what the launch shows over it (the
// launch offer), so that the window has the keys.
inline void dismissLaunchOffer(QWidget &window)
{
    BenchLoop::runUntil([] { return QApplication::activeWindow() || QApplication::activeModalWidget(); }, 30000);
    waitForDocuments();
    BenchLoop::runFor(500);
    while (QWidget *sheet = QApplication::activeModalWidget()) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        BenchLoop::runFor(200);
    }
    window.activateWindow();
}

// The menu item of the command, as its keys find it.
inline ShortcutMenuItem *menuItem(QMenuBar *menuBar, LNShortcutType type)
{
    const QString identifier = LNShortcutsManager::identifierForType(type);
    ShortcutMenuItem *item = ShortcutMenuItem::firstInMenu(
        menuBar, [&](ShortcutMenuItem *candidate) { return candidate->itemIdentifier() == identifier; });
    if (!item)
        qFatal("no menu item for the command %s", qPrintable(identifier));
    return item;
}

// Carries out the command as its keys do; the benchmark ends when it is not available.
inline void perform(QMenuBar *menuBar, LNShortcutType type)
{
    ShortcutMenuItem *item = menuItem(menuBar, type);
    if (!KSCommandDispatcher::instance().performMenuItem(item))
        qFatal("the command %s is not available", qPrintable(item->itemIdentifier()));
}

}  // namespace BenchProgram
