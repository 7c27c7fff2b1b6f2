// The documents that the benchmarks which run the program work on, written through a store of
// their own into the documents folder of the home the benchmark runs in, before the program starts.
#pragma once

#include "BenchRows.h"
#include "FileThreadWait.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"

#include <QTest>

#include <functional>
#include <memory>

namespace BenchDocuments {

constexpr int kFanOut = 10;

// A row count as the figures name it: "1k", "100k", "1M".
inline QString sizeName(int rows)
{
    return rows >= 1000000 && rows % 1000000 == 0 ? QStringLiteral("%1M").arg(rows / 1000000)
           : rows >= 1000 && rows % 1000 == 0     ? QStringLiteral("%1k").arg(rows / 1000)
                                                  : QString::number(rows);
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

}  // namespace BenchDocuments
