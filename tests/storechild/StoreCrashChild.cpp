// Helper of the store's crash test: edits and saves the documents folder in a loop until it is
// killed. It prints, one line each and flushed at once:
//   "ready"            the folder has been loaded and every document opened
//   "doc <ID>"         a document was added (it is written by the next save)
//   "saving <n>"       every row of every document now holds n; a save pass starts
//   "saved <n>"        that pass (and every one before it) has ended
// Usage: lintavo_store_crash_child <first n>
#include "support/FileThreadMark.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace {

constexpr int kRowsPerDocument = 100;
constexpr int kMaxDocuments = 6;

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void waitFor(const bool &flag)
{
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Until every pass queued so far has been written and reported: the file-processing thread runs
// its work in order and reports to the main thread in order.
void waitForFileThread()
{
    const FileThreadMark mark;
    while (!mark.isReached())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QList<std::shared_ptr<DMDocument>> documents(const KSDocumentInfoPtr &root)
{
    QList<std::shared_ptr<DMDocument>> docs;
    for (const KSDocumentInfoPtr &doc : root->allDocuments()) {
        auto document = std::dynamic_pointer_cast<DMDocument>(doc);
        if (document && document->isContentLoaded())
            docs << document;
    }
    return docs;
}

void fillRows(DMDocument &doc, qint64 n)
{
    const KSTreeItemPtr root = doc.context();
    while (root->totalChildCount() < kRowsPerDocument)
        root->addChild(KSTreeItem::create<DMDocumentInnerObject>());
    for (const KSTreeItemPtr &row : root->childItems())
        std::static_pointer_cast<DMDocumentInnerObject>(row)->setTitle(QString::number(n));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 n = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1;

    const auto factory = std::make_shared<DMDocumentsFactory>();
    KSDocumentManager store({std::chrono::hours(1), std::chrono::hours(1)});
    bool loaded = false;
    QObject::connect(&store, &KSDocumentManager::reloadingEnded, [&loaded] { loaded = true; });
    store.setDocumentFactory(factory);
    store.scanDocumentsFolder();
    waitFor(loaded);
    const KSDocumentInfoPtr root = store.rawData();
    for (const KSDocumentInfoPtr &doc : root->allDocuments())
        doc->loadContent();
    say(QStringLiteral("ready"));

    for (;; ++n) {
        QList<std::shared_ptr<DMDocument>> docs = documents(root);
        if (docs.size() < kMaxDocuments && n % 3 == 0) {
            auto doc = std::dynamic_pointer_cast<DMDocument>(factory->createDocument());
            doc->setTitle(QStringLiteral("Document %1").arg(n));
            doc->setModified(true);
            root->addChild(doc);
            root->setModified(true);
            docs << doc;
            say(QStringLiteral("doc %1").arg(doc->ID()));
        }
        for (const auto &doc : std::as_const(docs))
            fillRows(*doc, n);
        say(QStringLiteral("saving %1").arg(n));
        store.saveModifiedDocs();
        waitForFileThread();
        say(QStringLiteral("saved %1").arg(n));
    }
}
