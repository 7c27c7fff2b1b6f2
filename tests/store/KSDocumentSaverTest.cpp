// The store's saving (KSDocumentSaver): save passes and what they write while rows are edited, the
// autosave and its copy in steps, the save after a pause, the base that a save leaves for the next
// merge, and files held or refused while they are written.
#include "StoreFixture.h"

namespace {

// Every case goes through the store that owns the saver, as the program does.
class DocumentSaverTest : public StoreTest
{
};

}  // namespace

// The ordinary case: a document written by an earlier run is opened, edited and saved. Once the
// file-processing thread has checked that the file's base version reads back into its own bytes
// (it does so when it has nothing else to do, after the load), the first save copies that base
// version instead of reading the file again; a save that comes before the check reads the base
// itself. Either way it writes the very bytes that a save of the process that wrote the file
// writes, whether the document's rows were read on the file-processing thread, as the window
// opens a document, or by a synchronous load.
TEST_F(DocumentSaverTest, TheFirstSaveAfterAReopenWritesWhatTheWritingProcessWouldHaveWritten)
{
    const auto copyFiles = [](const QString &from, const QString &to) {
        for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
    };
    // checkFirst: the save waits for the check of the base version (which the file of another
    // writer gets), or comes before it; none: no check comes (this process wrote the file).
    const auto openEditAndSave = [&](KSDocumentManager &store, const QString &docID, bool onFileThread,
                                     std::optional<bool> checkFirst) {
        // Held, the check cannot run before the save.
        if (checkFirst == false)
            KSArch::holdBaseChecks();
        load(store);
        const DocumentPtr doc = documentWithID(store, docID);
        EXPECT_TRUE(doc && (onFileThread ? readOnFileThread(doc) : doc->loadContent()));
        if (checkFirst == true) {
            EXPECT_TRUE(QTest::qWaitFor([] { return !KSArch::hasPendingBaseChecks(); }, 10000));
        }
        // What the save finds, seen on the file-processing thread right before it.
        const auto copied = std::make_shared<bool>(false);
        KSFileProcessingThread::instance().performBlock(
            [copied, path = doc->path()] { *copied = KSArch::copiesBaseVersionOf(path); });
        setRowTitle(doc, 1, u"b edited"_s);
        save(store);
        EXPECT_FALSE(store.needToSave());
        if (checkFirst == false) {
            KSArch::releaseBaseChecks();  // the check of the file the save replaced changes nothing
            drain();
        }
        return std::pair{TestFiles::contents(doc->path()), *copied};
    };
    const struct
    {
        const char *name;
        bool onFileThread;
        bool checkFirst;
    } cases[] = {
        {"read on the file thread, checked before the save", true, true},
        {"read by a synchronous load, checked before the save", false, true},
        {"read on the file thread, saved before the check", true, false},
        {"read by a synchronous load, saved before the check", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnDataFolder written;
        const QString docID = savedDocument(u"Kept"_s, {u"a"_s, u"b"_s, u"c"_s});
        // The folder as the earlier run left it, under paths this process has never read or written.
        QTemporaryDir earlierRun;
        QByteArray neverClosed;
        {
            auto store = makeStore();
            copyFiles(store->documentsFolder(), earlierRun.path());
            neverClosed = openEditAndSave(*store, docID, c.onFileThread, std::nullopt).first;
        }
        OwnDataFolder reopened;
        auto store = makeStore();
        copyFiles(earlierRun.path(), store->documentsFolder());
        const auto [afterReopen, copied] = openEditAndSave(*store, docID, c.onFileThread, c.checkFirst);
        EXPECT_EQ(copied, c.checkFirst);
        EXPECT_EQ(afterReopen, neverClosed);
    }
}

// The check of another computer's file (one this process has no record of) tells whether its
// base version reads back into its own bytes, so that the first save copies it. It tells so
// without building the rows where it can, and reads them as a save does where it cannot; both
// reach the same verdict, here on base versions as other writers may leave them.
TEST_F(DocumentSaverTest, TheCheckOfAnotherComputersBaseVersionReachesTheVerdictOfAReading)
{
    const QString docID = savedDocument(u"Checked"_s, {u"a"_s, u"b"_s, u"c"_s});
    QString path;
    {
        auto store = makeStore();
        load(*store);
        const DocumentPtr doc = documentWithID(*store, docID);
        ASSERT_TRUE(doc && doc->loadContent());
        // A second level, a note and a checked row, so that every kind of value is in the base.
        auto child = KSTreeItem::create<DMDocumentInnerObject>();
        child->setTitle(u"b1 <&> \"é\""_s);
        child->setNotes(u"two\nlines"_s);
        child->setCompletionState(DMCompletionStateChecked);
        doc->context()->childAtIndex(1)->addChild(child);
        doc->setModified(true);
        save(*store);
        path = doc->path();
    }
    // The base version as another computer writes it: its rows as they are now.
    const QByteArray written = TestFiles::contents(path);
    const qsizetype baseAt = written.indexOf("\t<BaseVersion>");
    ASSERT_GT(baseAt, 0);
    const QByteArray own = written.left(baseAt);
    const qsizetype nodeAt = own.indexOf("\t<VersionNumber>");
    QByteArray base = "\t<BaseVersion>\n";
    for (const QByteArray &line : own.mid(nodeAt).chopped(1).split('\n'))
        base += (line.startsWith('\t') ? "\t" : "") + line + "\n";
    base += "\t</BaseVersion>\n</Document>\n";
    // The base version's row of that title, from its "ChildItem" line to the end of its line.
    const auto rowOf = [&base](const QByteArray &title) {
        const qsizetype titleAt = base.indexOf(">" + title + "</title>");
        const qsizetype begin = base.lastIndexOf("<ChildItem ", titleAt);
        const qsizetype lineBegin = base.lastIndexOf('\n', begin) + 1;
        const QByteArray indent = base.mid(lineBegin, begin - lineBegin);
        const qsizetype end = base.indexOf("\n" + indent + "</ChildItem>\n", titleAt) + indent.size() + 14;
        return base.mid(lineBegin, end - lineBegin);
    };
    const QByteArray rowB = rowOf("b"), rowC = rowOf("c");
    ASSERT_TRUE(rowB.contains("b1") && !rowC.isEmpty());
    const auto idOf = [](const QByteArray &row) {
        const qsizetype at = row.lastIndexOf("<ID>", row.indexOf("<ChildItems"));
        return row.mid(at + 4, row.indexOf("</ID>", at) - at - 4);
    };
    const auto edited = [&base](const std::function<void(QByteArray &)> &edit) {
        QByteArray changed = base;
        edit(changed);
        return changed;
    };
    const auto swapped = [](QByteArray &text, const QByteArray &first, const QByteArray &second) {
        const qsizetype at = text.indexOf(first);
        text.replace(at, first.size() + second.size(), second + first);
    };
    const QByteArray idB = "<ID>" + idOf(rowB) + "</ID>", idC = "<ID>" + idOf(rowC) + "</ID>";
    const struct
    {
        const char *name;
        QByteArray base;
        bool readsBack;
    } cases[] = {
        {"as this program writes it", base, true},
        {"with a title changed", edited([](QByteArray &b) { b.replace(">c</title>", ">see</title>"); }), true},
        {"with a row moved, its parent's list too", edited([&](QByteArray &b) {
             swapped(b, rowB, rowC);
             b.replace(idB + "\n\t\t\t\t\t" + idC, idC + "\n\t\t\t\t\t" + idB);
         }), true},
        {"with a row moved, its parent's list not", edited([&](QByteArray &b) { swapped(b, rowB, rowC); }), false},
        {"with a key it does not know", edited([](QByteArray &b) {
             b.replace("</title>\n", "</title>\n\t\t\t\t\t<pinned className=\"NSNumber\">1</pinned>\n");
         }), false},
        {"with keys in another order", edited([&](QByteArray &b) {
             const qsizetype at = b.indexOf("<isGroup", b.indexOf(rowC.trimmed()));
             const qsizetype lineBegin = b.lastIndexOf('\n', at) + 1;
             const QByteArray isGroup = b.mid(lineBegin, b.indexOf('\n', at) + 1 - lineBegin);
             const QByteArray isExpanded = b.mid(b.lastIndexOf('\n', lineBegin - 2) + 1,
                                                 lineBegin - b.lastIndexOf('\n', lineBegin - 2) - 1);
             swapped(b, isExpanded, isGroup);
         }), false},
        {"with a number written another way", edited([](QByteArray &b) {
             b.replace("<completionState className=\"NSNumber\">3<", "<completionState className=\"NSNumber\">3.0<");
         }), false},
        {"with a character written as a reference", edited([](QByteArray &b) { b.replace(">a</title>", ">&#97;</title>"); }),
         false},
        {"with a child's ID repeated", edited([&](QByteArray &b) { b.replace(idC, idB); }), false},
        {"with the version of another program", edited([](QByteArray &b) {
             b.replace("<VersionNumber>", "<VersionNumber>0");
         }), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            ASSERT_NE(c.base, base) << "the edit found nothing to change";
        }
        for (const bool quick : {true, false}) {
            SCOPED_TRACE(quick ? "without rows" : "reading the rows");
            KSArch::setQuickBaseChecksForTesting(quick);
            const auto restore = qScopeGuard([] { KSArch::setQuickBaseChecksForTesting(true); });
            // The items the checks make on the file-processing thread.
            const auto itemsMade = std::make_shared<std::atomic<quint64>>(0);
            KSArch::setBaseCheckObserver([itemsMade, started = quint64(0)](KSArch::BaseCheckEvent event) mutable {
                if (event == KSArch::BaseCheckEvent::Started)
                    started = KSTreeItem::itemsMadeOnThisThread();
                else
                    *itemsMade += KSTreeItem::itemsMadeOnThisThread() - started;
            });
            const auto noObserver = qScopeGuard([] { KSArch::setBaseCheckObserver({}); });
            TestFiles::write(path, own + c.base);
            auto store = makeStore();
            load(*store);
            const DocumentPtr doc = documentWithID(*store, docID);
            ASSERT_TRUE(doc && readOnFileThread(doc));
            EXPECT_TRUE(QTest::qWaitFor([] { return !KSArch::hasPendingBaseChecks(); }, 10000));
            const auto copied = std::make_shared<bool>(false);
            KSFileProcessingThread::instance().performBlock([copied, path] { *copied = KSArch::copiesBaseVersionOf(path); });
            drain();
            EXPECT_EQ(*copied, c.readsBack);
            // Without rows: one item of each class at most, to take values in.
            if (quick && c.readsBack) {
                EXPECT_LE(itemsMade->load(), 2u);
            } else if (!quick) {
                EXPECT_GT(itemsMade->load(), 4u);
            }
        }
    }
}

// An edit is written a second after the changes and the typing stop: each change or key starts
// the second again, one pass runs at a time (a change during a pass is written by the one after
// it), and while typing goes on, the autosave still writes at its period.
TEST_F(DocumentSaverTest, AnEditIsSavedASecondAfterTheChangesAndTheTypingStop)
{
    KSManualClock clock;
    const QString docID = savedDocument(u"Typed"_s, {u"a"_s, u"b"_s});
    auto store = makeStore({1h, 1h, 1000ms});
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc && doc->loadContent());
    const auto written = [&doc] { return TestFiles::contents(doc->path()); };
    const auto saves = [this] { return delegate.count(u"saved"_s); };
    const qsizetype before = saves();

    setRowTitle(doc, 0, u"a typed"_s);
    clock.advance(600);
    store->noteTypingActivity();  // a key at 600
    clock.advance(999);
    drain();
    EXPECT_EQ(saves(), before) << "the typing went on";
    setRowTitle(doc, 1, u"b typed"_s);  // and a change at 1599
    clock.advance(999);
    drain();
    EXPECT_EQ(saves(), before);
    clock.advance(1);
    drain();
    EXPECT_EQ(saves(), before + 1);
    EXPECT_TRUE(written().contains("a typed") && written().contains("b typed"));

    // Quiet again: nothing more is written.
    clock.advance(5000);
    drain();
    EXPECT_EQ(saves(), before + 1);

    // A change while a pass is under way (the disk is slow) is written by one pass after it.
    QSemaphore held, release;
    KSFileProcessingThread::instance().performBlock([&] {
        held.release();
        release.acquire();
    });
    ASSERT_TRUE(held.tryAcquire(1, 10000));
    setRowTitle(doc, 0, u"a again"_s);
    clock.advance(1000);
    EXPECT_TRUE(store->isSaving());
    setRowTitle(doc, 1, u"b again"_s);
    clock.advance(1000);
    setRowTitle(doc, 0, u"a once more"_s);
    clock.advance(1000);
    release.release();
    drain();
    drain();
    EXPECT_EQ(saves(), before + 3);
    EXPECT_TRUE(written().contains("a once more") && written().contains("b again"));
}

// A row of 50 MB (an OPML file's line, say, well under the size caps) is written and read back
// whole: only the window shows a bounded part of it.
TEST_F(DocumentSaverTest, AHugeRowIsSavedAndReadBackWhole)
{
    const QString huge = u"start "_s + QString(50'000'000, u'x') + u" end"_s;
    QString docID;
    {
        auto store = makeStore();
        load(*store);
        docID = addDocument(store->rawData(), u"Huge"_s, {huge, u"after"_s})->ID();
        save(*store);
        EXPECT_FALSE(store->saveFailure());
    }
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc && doc->loadContent());
    const QStringList titles = rowTitles(doc);
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.first().size(), huge.size());
    EXPECT_TRUE(titles.first() == huge);
    EXPECT_EQ(titles.last(), u"after"_s);
}

// A local save changes the file's size and date; a newer file that a sync service writes after it
// changes them again. That is no conflict of the file's facts (the base knows the saved file): the
// newer file's rows are merged, and the next save keeps them instead of writing over them.
TEST_F(DocumentSaverTest, ANewerFileAfterALocalSaveIsMergedAndNotWrittenOver)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    setRowTitle(doc, 0, u"a saved"_s);
    save(*store);
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 2, u"c remote"_s); });
    setRowTitle(doc, 0, u"a local"_s);
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a local"_s, u"b"_s, u"c remote"_s}));

    save(*store);
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), (QStringList{u"a local"_s, u"b"_s, u"c remote"_s}));
}

// What this side saved is what the next merge starts from: a row added and saved here is known
// to both sides once another writer's file holds it. Deleted here, it stays deleted though the
// other writer's newer file (made before the deletion reached it) still holds it; deleted there,
// it goes here too. Either way the deletion wins, whether a scan or the next save finds the file,
// and also for a document made in this run that no scan has read yet.
TEST_F(DocumentSaverTest, ADeletionOfARowSavedSinceTheLastReadWinsOverTheOtherWritersUnchangedRow)
{
    const auto deleteRow = [](const DocumentPtr &doc, const QString &title) {
        for (const KSTreeItemPtr &row : doc->context()->childItems()) {
            if (std::static_pointer_cast<KSTreeItemWithTitle>(row)->title() == title)
                return doc->context()->deleteChild(row);
        }
        return false;
    };
    for (const bool madeHere : {false, true}) {
        for (const bool deletedHere : {true, false}) {
            for (const bool scanFirst : {true, false}) {
                SCOPED_TRACE(madeHere ? "a document made in this run" : "a document read at the start");
                SCOPED_TRACE(deletedHere ? "deleted here" : "deleted by the other writer");
                SCOPED_TRACE(scanFirst ? "a scan finds the newer file" : "the save finds the newer file");
                std::unique_ptr<KSDocumentManager> store;
                DocumentPtr doc;
                if (madeHere) {
                    store = makeStore();
                    load(*store);
                    doc = addDocument(store->rawData(), u"Shared"_s, {u"a"_s, u"b"_s, u"x"_s});
                } else {
                    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s});
                    store = makeStore();
                    load(*store);
                    doc = documentWithID(*store, docID);
                    ASSERT_TRUE(doc->loadContent());
                    auto added = KSTreeItem::create<DMDocumentInnerObject>();
                    added->setTitle(u"x"_s);
                    doc->context()->addChild(added);
                }
                save(*store);

                writeNewerVersion(*store, doc->path(), [&](const DocumentPtr &onDisk) {
                    setRowTitle(onDisk, 0, u"a remote"_s);
                    if (!deletedHere) {
                        ASSERT_TRUE(deleteRow(onDisk, u"x"_s));
                    }
                });
                setRowTitle(doc, 1, u"b local"_s);
                if (deletedHere) {
                    ASSERT_TRUE(deleteRow(doc, u"x"_s));
                }
                if (scanFirst)
                    load(*store);
                save(*store);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !store->needToSave() && !store->isLoading(); }, 5000));
                drain();

                const QStringList both{u"a remote"_s, u"b local"_s};
                EXPECT_EQ(rowTitles(doc), both);
                EXPECT_EQ(fileTitles(*store, doc), both);
            }
        }
    }
}

// A save never writes the model's rows over a file that changed since the model took it in: the
// store reads the file, merges it into the model (this side's value stays where both sides
// changed a row, as on screen) and then writes both sides' rows.
TEST_F(DocumentSaverTest, ASaveOverANewerFileMergesItIntoTheModelFirstAndThenWritesBothSides)
{
    const QString docID = savedDocument(u"Contested"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    const qint64 localVersion = doc->versionNumber();
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) {
        setRowTitle(onDisk, 0, u"a remote"_s);
        setRowTitle(onDisk, 1, u"b remote"_s);
    });
    setRowTitle(doc, 0, u"a local"_s);
    setRowTitle(doc, 2, u"c local"_s);
    save(*store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->needToSave() && !store->isLoading(); }, 5000));
    drain();

    const QStringList both{u"a local"_s, u"b remote"_s, u"c local"_s};
    EXPECT_EQ(rowTitles(doc), both);
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), both);
    EXPECT_EQ(written->versionNumber(), localVersion + 1);
    EXPECT_FALSE(doc->modified());
}

// The save takes its copy when it starts: rows edited, added and deleted on the main thread
// while the file-processing thread writes never reach that file, and the next pass writes them.
TEST_F(DocumentSaverTest, ASaveWritesTheRowsAsTheyWereWhenItStartedWhileTheyAreEdited)
{
    QStringList titles = numberedRows(5000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Busy"_s, titles);
    save(*store);

    setRowTitle(doc, 0, u"saved"_s);
    titles[0] = u"saved"_s;
    // Set on the file thread, read here while its save runs.
    std::atomic<bool> written = false;
    store->saveModifiedDocs();
    KSFileProcessingThread::instance().performBlock([&written] { written = true; });
    // Edits until the write is done (and at least a few hundred).
    int edits = 0;
    for (; edits < 300 || !written; ++edits) {
        setRowTitle(doc, edits % 1000, u"edited %1"_s.arg(edits));
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(u"added %1"_s.arg(edits));
        doc->context()->addChildAtIndex(row, 1);
        doc->context()->deleteChild(doc->context()->childAtIndex(2));
        if (edits % 50 == 0)
            QCoreApplication::processEvents();
    }
    drain();
    EXPECT_EQ(fileTitles(*store, doc), titles);

    const QStringList edited = rowTitles(doc);
    ASSERT_NE(edited, titles);
    EXPECT_TRUE(doc->modified());
    save(*store);
    EXPECT_EQ(fileTitles(*store, doc), edited);
}

// The autosave copies a change of every row of a large outline in steps between the main
// thread's events before its pass starts; an edit between the steps and a save asked for before
// they end (as a quit asks for one) are written too, and nothing is lost.
TEST_F(DocumentSaverTest, AnAutosaveOfABulkChangeWritesTheRowsAsTheyAreWhenItsCopyEnds)
{
    const QStringList titles = numberedRows(5000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Bulk"_s, titles);
    save(*store);
    const auto changeEveryRow = [&](const QString &change) {
        for (int i = 0; i < titles.size(); ++i)
            setRowTitle(doc, i, u"%1 %2"_s.arg(change).arg(i));
    };

    changeEveryRow(u"expanded"_s);
    store->autosave();
    setRowTitle(doc, 7, u"between the steps"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
    save(*store);
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));

    changeEveryRow(u"collapsed"_s);
    store->autosave();
    store->saveModifiedDocs();
    drain();
    EXPECT_FALSE(store->isSaving());
    EXPECT_FALSE(store->needToSave());
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));

    // An autosave asked for while a pass is under way (the disk is slow) comes after that pass
    // has reported: it takes the file that pass wrote for its own, and no scan reads it back.
    QSemaphore held, release;
    KSFileProcessingThread::instance().performBlock([&] {
        held.release();
        release.acquire();
    });
    ASSERT_TRUE(held.tryAcquire(1, 10000));
    const qsizetype scans = delegate.count(u"end"_s);
    setRowTitle(doc, 1, u"first pass"_s);
    store->saveModifiedDocs();
    setRowTitle(doc, 2, u"second pass"_s);
    store->autosave();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
    drain();
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));
    EXPECT_EQ(delegate.count(u"end"_s), scans);
}

// A scan that comes in while the autosave copies a large outline's rows in steps is taken in once
// the copy is made (taking it in copies the open document's rows, which would make the rest of
// the copy in one go): the rows are written as they are and nothing is read back.
TEST_F(DocumentSaverTest, AScanDuringTheAutosavesCopyLosesNothingAndReadsNothingBack)
{
    const QStringList titles = numberedRows(20000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Large"_s, titles);
    save(*store);
    for (int i = 0; i < titles.size(); ++i)
        setRowTitle(doc, i, u"changed %1"_s.arg(i));
    const qsizetype scans = delegate.count(u"end"_s);
    const QString docLoaded = u"did load [%1]"_s.arg(doc->ID());
    const qsizetype loads = delegate.lines.count(docLoaded);

    store->autosave();
    store->scanDocumentsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > scans && !store->isSaving(); }, 30000));
    drain();
    EXPECT_FALSE(store->needToSave());
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));
    EXPECT_EQ(rowTitles(doc).value(9), u"changed 9"_s);
    EXPECT_EQ(delegate.lines.count(docLoaded), loads);
}

TEST_F(DocumentSaverTest, ADocumentHeldByAnotherThreadIsSkippedAndWrittenByTheNextPass)
{
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Busy"_s, {u"first"_s});
    save(*store);
    QFile file(doc->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    setRowTitle(doc, 0, u"second"_s);
    auto lock = std::make_unique<FileHeldElsewhere>(doc->path());
    save(*store);
    EXPECT_TRUE(doc->modified());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    lock.reset();
    save(*store);
    EXPECT_FALSE(doc->modified());
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), QStringList{u"second"_s});
}

TEST_F(DocumentSaverTest, AFailedWriteOfStructIsRetriedSoNewDocumentsStayInTheTree)
{
    QString docID;
    {
        auto store = makeStore();
        load(*store);
        save(*store);
        docID = addDocument(store->rawData(), u"New"_s, {u"row"_s})->ID();
        KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Rename);
        save(*store);
        KSAtomicFile::setFailingStepForTesting(std::nullopt);
        EXPECT_TRUE(store->rawData()->modified());
        save(*store);
        EXPECT_FALSE(store->needToSave());
    }
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->loadContent());
    EXPECT_EQ(rowTitles(doc), QStringList{u"row"_s});
}
