// A document's content read from its file without holding up the main thread. The file is read on
// the file-processing thread, under the file locker's rules (a file another thread holds is
// waited for there, without holding that thread up), into a copy of the node, where its rows are
// made ready to be taken in at once (KSDocumentInfo::readContentInto); the main thread then takes
// them into the document in one step.
//
// Whoever needs the content holds the reading. When the last holder lets go of it before it is
// done, the reading stops at its next slice of the file, and so does every reading once the
// workers stop (KSWorkerThread::stopAll). Those who ask for the content of one document share its
// reading. Main thread only, but for progress().
#pragma once

#include "KSDocumentInfo.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

class KSContentReading
{
public:
    // The reading under way of the document's content, or a new one; none for a folder or a
    // document whose content is there already. A reading ahead of the document's file is taken
    // over; the readings ahead of other files are dropped.
    static std::shared_ptr<KSContentReading> of(const KSDocumentInfoPtr &document);
    // A reading started before the document's node is there (at start, of the document that opens
    // first, while the folder is read and the window made): the file at the path, read into a new
    // node of the class, ready for a node observed `observation` deep. It is kept until the first
    // of() takes it over or drops it, or until dropReadingsAhead().
    static void readAhead(const QString &path, const KSTreeItemClassInfo &documentClass, int observation);
    static void dropReadingsAhead();
    // Stops the reading unless it is done.
    ~KSContentReading();

    KSContentReading(const KSContentReading &) = delete;
    KSContentReading &operator=(const KSContentReading &) = delete;

    // None for a reading ahead, until it is taken over.
    const KSDocumentInfoPtr &document() const { return m_document; }

    // How far the file has been read, in bytes of those to read; both 0 until the reading starts.
    // Any thread.
    struct Progress
    {
        qint64 read = 0;
        qint64 toRead = 0;
    };
    Progress progress() const;

    // Whether it is over: the content is in the document, or it could not be read.
    bool isDone() const { return m_done; }
    bool wasRead() const { return m_read; }
    // Told once it is over, whether the content is in the document; at once when it is over
    // already. Nothing is told once the context object is gone.
    void whenDone(QObject *context, std::function<void(bool read)> done);

    // Readings that have been asked for and are not over, of any document.
    static int readingsUnderWay();

private:
    struct Shared;
    KSContentReading();
    void start(KSDocumentInfoPtr copy, const QString &path, int observation);
    // File-processing thread: reads once the file is free, trying again every tenth of a second.
    static void readWhenFree(const std::shared_ptr<Shared> &shared);
    // Main thread, once the file thread is done with it.
    static void finish(const std::shared_ptr<Shared> &shared);
    // Main thread: takes the rows read into the document; then it is over.
    void takeIn(KSDocumentInfoPtr copy);
    void end(bool read);

    KSDocumentInfoPtr m_document;
    std::shared_ptr<Shared> m_shared;  // Shared with the file thread's work.
    KSDocumentInfoPtr m_readAhead;     // The copy read ahead, until its document takes it.
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(bool read)> done;
    };
    QList<Waiter> m_waiters;
    bool m_done = false;
    bool m_read = false;
};
