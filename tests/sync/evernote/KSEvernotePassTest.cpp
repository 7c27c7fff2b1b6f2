// Passes of the Evernote service between the real store on a documents folder of its own and an
// in-memory account: linking, paging, deletions and restores on either side, copies and moves
// in Evernote, two computers on one account, changes on both sides, faults at every request, and
// hostile notes.
#include "sync/evernote/KSEvernoteService.h"

#include "evernote/KSMemoryEvernoteAccount.h"
#include "evernote/KSMemoryEvernoteSession.h"

#include "SyncTestSupport.h"
#include "support/FileThreadMark.h"

#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "platform/KSMemorySecretStore.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using DocPtr = std::shared_ptr<DMDocument>;
using RowPtr = std::shared_ptr<DMDocumentInnerObject>;

// The service's name as it appears in the registry and in the journal lines that runPass waits
// for.
const QString kEvernote = u"Evernote"_s;
// Ends with a line break, just as the content the service writes does before en-note. The length
// therefore also serves to cut the header off a written note.
const QString kPassHeader = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                        u"<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n"_s;

// \A and \z hold the pattern to the whole text, so neither a path around an ID nor a line break
// after it is accepted. The groups 8-4-4-4-12 with their hyphens make 36 characters.
bool isUUID(const QString &text)
{
    static const QRegularExpression uuid(u"\\A[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\z"_s);
    return uuid.match(text).hasMatch();
}

// One computer: a store on its own documents folder, its own registry and settings, and the
// service signed in to the shared account. Both computers live in one process, so the model's
// process-wide hooks (the registry, the documents folder) are pointed at the computer in use.
class Computer
{
public:
    // The session takes the secret store here, which works because members are built in the order
    // of their declaration and secrets stands before session.
    explicit Computer(const std::shared_ptr<KSMemoryEvernoteAccount> &account)
        : session(std::make_shared<KSMemoryEvernoteSession>(account, secrets))
    {
        QDir().mkpath(folder());
        // The hooks have to point at this computer before the store is made and loads its folder.
        use();
        // Intervals of an hour are longer than a test, so the store's timed work stays out of the
        // passes.
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        // A document's file is known by a name of 36 characters without a dot. Only the length is
        // tested here, not the digits; isUUID does the strict check where a test needs it.
        store->setFtValidationBlock([](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            return (name.size() == 36 && !name.contains(u'.')) || name == u".app.settings"_s || name == u"struct"_s;
        });
        store->setDocumentsFolder(folder());
        // Loading goes on in the background, and the helpers below use rawData() without checking
        // it, so the constructor waits for the tree.
        EXPECT_TRUE(settle([&] { return store->rawData() && !store->isLoading(); }));
        KSEvernoteService::Setup setup;
        setup.sync = withoutTimer(&defaults);
        setup.session = session;
        setup.registry = &registry;
        service = std::make_unique<KSEvernoteService>(setup);
        settle({}, 20);
        service->setDataSource(store.get());
        service->setDelegate(&delegate);
        session->authenticateWithWindow(nullptr, {});
        // Signing in answers later, and a pass needs the session, so the constructor does not
        // return before it is signed in.
        EXPECT_TRUE(settle([&] { return session->isAuthenticated(); }));
    }
    // The service goes before the store it was given as data source. The shared registry is then
    // pointed away from this computer's own, which is about to be destroyed.
    ~Computer()
    {
        service.reset();
        store.reset();
        KSSyncedItemsRegistry::setShared(&KSSynchronizedItems::instance());
    }

    // Lies inside home, beside the settings and the registry file, so a listing of this folder
    // does not show those two.
    QString folder() const { return home.filePath(u"Documents"_s); }
    // Needed before the model works for this computer, because a second one may have taken the
    // hooks since. addDocument, runPass and save call it themselves. The path is captured by
    // value, so the hook does not refer to this object.
    void use()
    {
        KSSyncedItemsRegistry::setShared(&registry);
        KSDocumentInfo::setDocumentsFolderSource([path = folder()] { return path; });
    }

    DocPtr addDocument(const QString &title, const QStringList &rows = {})
    {
        use();
        const auto doc = std::dynamic_pointer_cast<DMDocument>(store->createDocWithIDAtPath(false, title, {}, {0}));
        for (const QString &row : rows)
            addRow(doc->context(), row);
        return doc;
    }
    static RowPtr addRow(const KSTreeItemPtr &parent, const QString &title)
    {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(title);
        parent->addChild(row);
        return row;
    }
    // Null when the ID is unknown or belongs to a node that is no document, so the tests assert
    // the result before they use it.
    DocPtr document(const QString &id) const { return std::dynamic_pointer_cast<DMDocument>(store->rawData()->itemByID(id)); }
    // Nodes that are not a DMDocument are left out, so the count is one of documents alone.
    QList<DocPtr> documents() const
    {
        QList<DocPtr> docs;
        for (const KSDocumentInfoPtr &node : store->rawData()->allDocuments()) {
            if (auto doc = std::dynamic_pointer_cast<DMDocument>(node))
                docs << doc;
        }
        return docs;
    }
    // The context itself is left out, and nested rows stand in the same flat list as the rows of
    // the top level.
    static QStringList rowTitles(const DocPtr &doc)
    {
        QStringList titles;
        for (const KSTreeItemPtr &row : doc->context()->allElementsArrayWithRoot(false))
            titles << std::static_pointer_cast<DMDocumentInnerObject>(row)->title();
        return titles;
    }
    // Sorted so that a test can compare it with a sorted list. A service without an entry yet
    // gives an empty list and not a null pointer.
    QStringList synced() const
    {
        const auto items = registry.synchronizedItems(kEvernote);
        QStringList guids = items ? items->keys() : QStringList();
        guids.sort();
        return guids;
    }

    // One pass that the manager asks for, to its end: whether it ended without a failure.
    bool runPass()
    {
        use();
        // Both are emptied first, or the "syncEnded" line of the last pass would end the wait
        // below at once.
        journal.clear();
        log.clear();
        KSLog::setSink([this](const QString &line) { log.add(line); });
        service->sync(nullptr);
        // A failed pass counts as ended too, so the wait stops on either line and the log decides
        // about success.
        const bool ended = settle([&] {
            return journal.lines().contains(u"syncEnded Evernote"_s) || journal.lines().contains(u"syncFailed Evernote"_s);
        }, 30000);  // a pass of many notes on a loaded machine
        EXPECT_TRUE(ended);
        settle({}, 30);  // the last answer, and the links recorded on the main thread
        // The sink holds a pointer to this computer, so it is removed before a later line could
        // reach it after its end.
        KSLog::setSink(nullptr);
        // True only if the pass ended and no failure was logged. Tests that provoke a fault ignore
        // the result.
        return ended && log.lines().filter(u"ERROR::Evernote sync failed"_s).isEmpty();
    }
    // Writes what the store holds, and every write before it.
    void save()
    {
        use();
        store->saveModifiedDocs();
        // Made after the store was asked to write. A mark set earlier could be reached while those
        // writes are still waiting.
        const FileThreadMark written;
        EXPECT_TRUE(settle([&written] { return written.isReached(); }));
    }

    // Stands first because the settings and the registry are built from its path. It is also
    // destroyed last, and so removes the folder after its users are gone.
    QTemporaryDir home;
    KSUserDefaults defaults{home.filePath(u"defaults.ini"_s)};
    KSSynchronizedItems registry{home.filePath(u".synchronized"_s)};
    KSMemorySecretStore secrets;
    std::shared_ptr<KSMemoryEvernoteSession> session;
    Journal journal;
    Journal log;
    // Holds the address of the journal, which is therefore declared above it.
    RecordingServiceDelegate delegate{&journal};
    std::unique_ptr<KSDocumentManager> store;
    std::unique_ptr<KSEvernoteService> service;
};

class EvernotePassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Passes then do not depend on the network of the machine that runs the tests. TearDown
        // gives the real state back.
        Reachability::overrideInternetAvailable(true);
        KSSynchronizedItems::instance();
    }
    void TearDown() override { Reachability::overrideInternetAvailable(std::nullopt); }

    // Makes the notebook when there is none, although the method is const. A test that expects the
    // pass itself to create "Outlines" must not call this, or a helper that uses it, before the
    // pass.
    QString outlinesGuid() const
    {
        for (const KSEvernoteNotebook &notebook : account->notebooks()) {
            if (notebook.name == u"Outlines"_s)
                return notebook.guid;
        }
        return account->createNotebook(u"Outlines"_s).guid;
    }
    // Deleted notes and notes moved to another notebook are left out.
    QList<KSEvernoteNote> outlinesNotes() const
    {
        QList<KSEvernoteNote> notes;
        for (const KSEvernoteNote &note : account->allNotes()) {
            if (note.active && note.notebookGuid == outlinesGuid())
                notes << note;
        }
        return notes;
    }
    // A note written in Evernote.
    KSEvernoteNote noteInEvernote(const QString &title, const QString &body, const QString &notebook = {},
                                  const QString &guid = {})
    {
        // An empty guid leaves the choice to the account. The test of hostile notes passes one of
        // its own.
        KSEvernoteNote note;
        note.guid = guid;
        note.title = title;
        note.notebookGuid = notebook.isEmpty() ? outlinesGuid() : notebook;
        note.content = kPassHeader + body;
        KSError error;
        const KSEvernoteNote made = account->createNote(note, &error);
        EXPECT_FALSE(error) << error.localizedDescription.toStdString();
        return made;
    }
    // Changes a copy and sends it through updateNote, so the account sees a client's edit. The
    // note has to exist, since the optional is used unchecked.
    void editInEvernote(const QString &guid, const std::function<void(KSEvernoteNote &)> &edit)
    {
        KSEvernoteNote note = *account->note(guid);
        edit(note);
        KSError error;
        account->updateNote(note, &error);
        EXPECT_FALSE(error) << error.localizedDescription.toStdString();
    }
    // The prefix is part of a pattern anchored at the start of the line. The blank in "createNote
    // " matters: without it the requests for createNotebook would be counted too.
    QStringList requests(const QString &prefix) const { return account->requests().filter(QRegularExpression(u"^"_s + prefix)); }

    // Once passes have settled: every syncing document has exactly one note and every note in
    // "Outlines" exactly one document.
    void expectOneToOne(const Computer &computer)
    {
        QHash<QString, int> documentsOfNote;
        for (const DocPtr &doc : computer.documents()) {
            // A document whose note was deleted in Evernote carries this marker in place of a
            // GUID, so there is no note to look for.
            if (doc->evernoteGUID() == KSEvernoteService::kNoteRemovedMarker)
                continue;
            // Looked up in the whole account and not just in "Outlines", because a document stays
            // linked when its note moves to another notebook.
            const std::optional<KSEvernoteNote> note = account->note(doc->evernoteGUID());
            EXPECT_TRUE(note && note->active) << doc->title().toStdString();
            ++documentsOfNote[doc->evernoteGUID()];
        }
        // value() gives 0 for a note no document is linked to, so this finds orphans as well as
        // notes with two documents.
        for (const KSEvernoteNote &note : outlinesNotes())
            EXPECT_EQ(documentsOfNote.value(note.guid), 1) << note.title.toStdString();
        // Also covers linked notes outside "Outlines", which the loop above does not see.
        for (auto count = documentsOfNote.cbegin(); count != documentsOfNote.cend(); ++count)
            EXPECT_EQ(count.value(), 1) << count.key().toStdString();
    }

    // Some tests put a new account here for each case, always before they make the Computer that
    // signs in to it.
    std::shared_ptr<KSMemoryEvernoteAccount> account = std::make_shared<KSMemoryEvernoteAccount>();
};

}  // namespace

TEST_F(EvernotePassTest, TheFirstPassGivesEveryDocumentANoteAndLaterPassesSendOnlyWhatChanged)
{
    Computer computer(account);
    const DocPtr spaced = computer.addDocument(u"  Spaced title\t"_s, {u"one"_s, u"two"_s});
    const DocPtr plain = computer.addDocument(u"Plain"_s);
    // Drops the requests made while signing in, so the lists below hold those of the pass alone.
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());

    EXPECT_EQ(requests(u"createNotebook"_s), QStringList{u"createNotebook Outlines"_s});
    EXPECT_EQ(requests(u"createNote "_s).size(), 2);
    ASSERT_EQ(outlinesNotes().size(), 2);
    QStringList guids;
    for (const KSEvernoteNote &note : outlinesNotes()) {
        // The way from a note to its document goes through the lang of its root, the same ID a
        // second computer would use.
        const DocPtr doc = computer.document(KSEvernoteService::docIDFromNoteContent(note.content));
        ASSERT_TRUE(doc) << note.content.toStdString();
        EXPECT_EQ(doc->evernoteGUID(), note.guid);
        EXPECT_EQ(doc->updatedInEvernote(), note.updated);
        EXPECT_FALSE(doc->needToSyncWithEvernote());
        guids << note.guid;
    }
    guids.sort();
    EXPECT_EQ(computer.synced(), guids);
    // The title goes out trimmed on both sides, while the document keeps its own.
    EXPECT_EQ(account->note(spaced->evernoteGUID())->title, u"Spaced title"_s);
    EXPECT_TRUE(account->note(spaced->evernoteGUID())->content.contains(u">one</li>"_s));
    // The count is kept in the settings. The next pass compares it with the account's and can stop
    // after one request when they are equal.
    EXPECT_EQ(computer.defaults.integerForKey(KSEvernoteService::kUpdateCountKey), account->updateCount());

    // Nothing changed: one request.
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());
    EXPECT_EQ(account->requests(), QStringList{u"getSyncState"_s});

    // A row changed: the note is rewritten, with the title as it stands.
    std::static_pointer_cast<DMDocumentInnerObject>(spaced->context()->childAtIndex(0))->setTitle(u"uno"_s);
    // Editing a row marks its document by itself; the test sets no mark here.
    ASSERT_TRUE(spaced->needToSyncWithEvernote());
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());
    EXPECT_EQ(requests(u"updateNote"_s), QStringList{u"updateNote "_s + spaced->evernoteGUID()});
    ASSERT_EQ(spaced->title(), u"Spaced title "_s);  // a title keeps a trailing tab, as a space
    EXPECT_EQ(account->note(spaced->evernoteGUID())->title, spaced->title());
    EXPECT_TRUE(account->note(spaced->evernoteGUID())->content.contains(u">uno</li>"_s));

    // Marked but with nothing new, or with a stamp above the note's: nothing is sent, and the
    // link's stamp is recorded.
    plain->setNeedsEvernoteSync(true);
    // Puts the document's stamp 1000 above the note's without marking it as changed, while plain
    // is marked with its stamp left alone. Each is a case for skipping the update.
    spaced->setUpdatedInEvernote(spaced->updatedInEvernote() + 1000);
    spaced->setNeedsEvernoteSync(false);
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());
    EXPECT_TRUE(requests(u"updateNote"_s).isEmpty()) << account->requests().join(u'\n').toStdString();
    // One line for each of the two documents, so both took the path that skips and neither was
    // overlooked.
    EXPECT_EQ(computer.log.lines().filter(u"SYNC::Skip note updating"_s).size(), 2);
    EXPECT_EQ(spaced->updatedInEvernote(), account->note(spaced->evernoteGUID())->updated);
    EXPECT_FALSE(plain->needToSyncWithEvernote());
    expectOneToOne(computer);
}

TEST_F(EvernotePassTest, NotesMadeInEvernoteAreListedAPageAtATimeAndBecomeDocuments)
{
    struct Case
    {
        int notes;
        QList<int> offsets;
    };
    // Pages hold 50 notes: 120 notes need the offsets 0, 50 and 100. Exactly 50 need one request,
    // with no empty page asked for at offset 50, and an empty notebook is still asked once.
    for (const Case &c : {Case{120, {0, 50, 100}}, Case{50, {0}}, Case{0, {0}}}) {
        // The account is replaced before the Computer is made, so each case counts its own notes
        // and requests.
        account = std::make_shared<KSMemoryEvernoteAccount>();
        for (int index = 0; index < c.notes; ++index)
            noteInEvernote(u"Note %1"_s.arg(index), u"<en-note><ul><li>row %1</li></ul></en-note>"_s.arg(index));
        Computer computer(account);
        account->clearRequests();
        ASSERT_TRUE(computer.runPass());
        QStringList expected;
        for (const int offset : c.offsets)
            expected << u"findNotes %1 %2 50"_s.arg(outlinesGuid()).arg(offset);
        EXPECT_EQ(requests(u"findNotes"_s), expected) << c.notes;
        ASSERT_EQ(computer.documents().size(), c.notes);
        // A note without a document ID in its content: the note's GUID becomes the ID, and the
        // document is filled from the note in the same pass, at the top of the tree.
        for (const KSEvernoteNote &note : outlinesNotes()) {
            const DocPtr doc = computer.document(note.guid);
            ASSERT_TRUE(doc) << note.title.toStdString();
            EXPECT_EQ(doc->title(), note.title);
            // mid(5) cuts "Note " off the title, so "Note 7" belongs with "row 7".
            EXPECT_EQ(Computer::rowTitles(doc), QStringList{u"row "_s + note.title.mid(5)});
            EXPECT_EQ(doc->indexPath().length(), 1);
        }
        expectOneToOne(computer);
        // Filling a document from its note must not mark it as changed, or the pass would send the
        // same rows back.
        EXPECT_TRUE(requests(u"updateNote"_s).isEmpty());
    }
}

TEST_F(EvernotePassTest, DeletionsMovesCopiesAndRestoresOnEitherSide)
{
    Computer computer(account);
    const DocPtr kept = computer.addDocument(u"Kept"_s, {u"a"_s});
    const DocPtr deletedLocally = computer.addDocument(u"Deleted locally"_s, {u"b"_s});
    const DocPtr deletedThere = computer.addDocument(u"Deleted in Evernote"_s, {u"c"_s});
    const DocPtr moved = computer.addDocument(u"Moved"_s, {u"d"_s});
    ASSERT_TRUE(computer.runPass());
    // The GUIDs are kept now, because one document is about to go and another will lose its GUID
    // to the removal marker.
    const QString deletedLocallyGuid = deletedLocally->evernoteGUID();
    const QString deletedThereGuid = deletedThere->evernoteGUID();
    const QString movedGuid = moved->evernoteGUID();

    // A local deletion; a deletion, a move with an edit and a copy in Evernote.
    computer.store->deleteDocWithID(deletedLocally->ID());
    account->deleteNote(deletedThereGuid);
    const QString other = account->createNotebook(u"Other"_s).guid;
    // The move and the edit reach the pass together: the note is no longer in "Outlines", yet its
    // new rows still have to be read.
    editInEvernote(movedGuid, [&](KSEvernoteNote &note) {
        note.notebookGuid = other;
        note.content.replace(u">d</li>"_s, u">d moved</li>"_s);
    });
    // The header is cut off because noteInEvernote adds it again. The copied body keeps the lang
    // of Kept, so two notes now name the same document.
    const KSEvernoteNote copy = noteInEvernote(u"Copy"_s, account->note(kept->evernoteGUID())->content.mid(kPassHeader.size()));
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());

    EXPECT_EQ(requests(u"deleteNote"_s), QStringList{u"deleteNote "_s + deletedLocallyGuid});
    EXPECT_NE(account->note(deletedLocallyGuid)->deleted, 0);
    EXPECT_FALSE(computer.synced().contains(deletedLocallyGuid));
    EXPECT_FALSE(computer.synced().contains(deletedThereGuid));
    // A deletion in Evernote ends the syncing but keeps the document, which is still found under
    // its ID on the next line.
    EXPECT_EQ(deletedThere->evernoteGUID(), KSEvernoteService::kNoteRemovedMarker);
    EXPECT_EQ(computer.document(deletedThere->ID()), deletedThere);
    EXPECT_EQ(moved->evernoteGUID(), movedGuid);
    EXPECT_EQ(Computer::rowTitles(moved), QStringList{u"d moved"_s});
    // The ID in the copy's lang already belongs to Kept, so the new document takes the copy's GUID
    // as its ID and Kept keeps its own note.
    const DocPtr copied = computer.document(copy.guid);
    ASSERT_TRUE(copied);
    EXPECT_EQ(Computer::rowTitles(copied), QStringList{u"a"_s});
    EXPECT_EQ(kept->evernoteGUID(), account->note(kept->evernoteGUID())->guid);
    // Four documents, less the one deleted locally, plus the one made from the copy.
    EXPECT_EQ(computer.documents().size(), 4);  // the locally deleted one is not made again

    // A document that stopped syncing never syncs again, until its note comes back.
    std::static_pointer_cast<DMDocumentInnerObject>(deletedThere->context()->childAtIndex(0))->setTitle(u"changed"_s);
    account->clearRequests();
    ASSERT_TRUE(computer.runPass());
    // The edited document has no note any more, and the marker stops the pass from writing to the
    // old note or making a new one.
    EXPECT_TRUE(requests(u"updateNote"_s).isEmpty());
    EXPECT_TRUE(requests(u"createNote "_s).isEmpty());
    account->restoreNote(deletedThereGuid);
    editInEvernote(deletedThereGuid, [](KSEvernoteNote &note) { note.content.replace(u">c</li>"_s, u">c restored</li>"_s); });
    ASSERT_TRUE(computer.runPass());
    // The restored note carries the document's ID, so it is linked to the old document again. The
    // row changed in the meantime gives way to the note's row.
    EXPECT_EQ(deletedThere->evernoteGUID(), deletedThereGuid);
    EXPECT_EQ(Computer::rowTitles(deletedThere), QStringList{u"c restored"_s});
    expectOneToOne(computer);
}

TEST_F(EvernotePassTest, TwoComputersShareTheirDocumentsAndBothSidesChangedKeepsTheLocalRows)
{
    Computer first(account);
    const DocPtr original = first.addDocument(u"Shared"_s, {u"from the first"_s});
    // A row's notes are what the note in Evernote cannot bring back, so they show whether a read
    // keeps the row or replaces it.
    const RowPtr noted = std::static_pointer_cast<DMDocumentInnerObject>(original->context()->childAtIndex(0));
    noted->setNotes(u"row note"_s);
    ASSERT_TRUE(first.runPass());

    // Made after the first pass, so the note is already in the account. From here the process-wide
    // hooks point at the second computer until the first runs again.
    Computer second(account);
    ASSERT_TRUE(second.runPass());
    // Found under the original's ID, which reached this computer in the lang of the note.
    const DocPtr mirror = second.document(original->ID());
    ASSERT_TRUE(mirror) << "the same document ID on the second computer";
    EXPECT_EQ(mirror->title(), u"Shared"_s);
    EXPECT_EQ(Computer::rowTitles(mirror), QStringList{u"from the first"_s});
    EXPECT_EQ(mirror->evernoteGUID(), original->evernoteGUID());

    // The second edits; the first reads it in and keeps its row's note.
    std::static_pointer_cast<DMDocumentInnerObject>(mirror->context()->childAtIndex(0))->setTitle(u"from the second"_s);
    Computer::addRow(mirror->context(), u"added on the second"_s);
    ASSERT_TRUE(second.runPass());
    // The order matters: the second computer has to write its edit before the first can read it.
    ASSERT_TRUE(first.runPass());
    EXPECT_EQ(Computer::rowTitles(original), (QStringList{u"from the second"_s, u"added on the second"_s}));
    // The row was matched by its ID, so it took the new title and kept its notes.
    EXPECT_EQ(std::static_pointer_cast<DMDocumentInnerObject>(original->context()->childAtIndex(0))->notes(),
              u"row note"_s);
    EXPECT_TRUE(original->modified());
    // The document is to be saved but not sent, or the two computers would keep passing the same
    // change back and forth.
    EXPECT_FALSE(original->needToSyncWithEvernote());

    // Both sides change: the local rows win, and the note takes them.
    Computer::addRow(original->context(), u"local"_s);
    // Both row titles end in "second", so both lines of the note now say "remote". None of this
    // survives, because the first computer writes its own rows over it.
    editInEvernote(original->evernoteGUID(), [](KSEvernoteNote &note) { note.content.replace(u"second</li>"_s, u"remote</li>"_s); });
    ASSERT_TRUE(first.runPass());
    EXPECT_EQ(Computer::rowTitles(original).last(), u"local"_s);
    EXPECT_TRUE(account->note(original->evernoteGUID())->content.contains(u">local</li>"_s));
    // The second computer changed nothing since its last pass, so it simply takes the note,
    // including the row "local".
    ASSERT_TRUE(second.runPass());
    EXPECT_EQ(Computer::rowTitles(mirror), Computer::rowTitles(original));
    expectOneToOne(first);
    expectOneToOne(second);
}

// A fault at each request in turn ends the pass; the next passes finish the work, and no note is
// deleted but the one whose document was deleted locally.
TEST_F(EvernotePassTest, AFaultAtAnyRequestEndsThePassAndTheNextPassesFinishTheWork)
{
    // The not-found answer is the delicate one, since it could be taken for a note that was
    // deleted. No document or note may be lost over it.
    for (const KSError &fault : {KSMemoryEvernoteAccount::rateLimitError(), KSMemoryEvernoteAccount::notFoundError(u"Note.guid"_s)}) {
        // No end is given because the number of requests is not known in advance. The fault moves
        // one request further each time until it lies beyond the last one.
        for (int index = 0;; ++index) {
            SCOPED_TRACE(index);
            account = std::make_shared<KSMemoryEvernoteAccount>();
            Computer computer(account);
            // The three documents, with the edits below, give the pass one of each kind of work:
            // an update, a deletion, a moved note, a new document and a new note.
            const DocPtr changed = computer.addDocument(u"Changed"_s, {u"a"_s});
            const DocPtr deleted = computer.addDocument(u"Deleted"_s, {u"b"_s});
            const DocPtr elsewhere = computer.addDocument(u"Elsewhere"_s, {u"c"_s});
            ASSERT_TRUE(computer.runPass());
            const QString deletedGuid = deleted->evernoteGUID();
            editInEvernote(elsewhere->evernoteGUID(), [&](KSEvernoteNote &note) {
                note.notebookGuid = account->createNotebook(u"Other"_s).guid;
            });
            computer.store->deleteDocWithID(deleted->ID());
            Computer::addRow(changed->context(), u"more"_s);
            computer.addDocument(u"New"_s, {u"d"_s});
            noteInEvernote(u"From Evernote"_s, u"<en-note><ul><li>e</li></ul></en-note>"_s);

            account->clearRequests();
            // Set right after the list is cleared, so index 0 is the first request of the pass.
            account->failRequest(index, fault);
            // The result is ignored, because the last round has no fault and the others need not
            // all end in the same way.
            computer.runPass();
            // With four requests made, index 3 was reached and index 4 was not. This is read
            // before the later passes add requests of their own.
            const bool faultReached = account->requests().size() > index;
            account->clearFaults();
            for (int pass = 0; pass < 3; ++pass)
                ASSERT_TRUE(computer.runPass());

            // The only note that may be inactive is that of the document deleted locally.
            for (const KSEvernoteNote &note : account->allNotes())
                EXPECT_TRUE(note.active || note.guid == deletedGuid) << note.title.toStdString();
            // Three documents, less the deleted one, plus "New" and the one made from the note
            // "From Evernote".
            EXPECT_EQ(computer.documents().size(), 4);
            expectOneToOne(computer);
            EXPECT_TRUE(account->note(changed->evernoteGUID())->content.contains(u">more</li>"_s));
            if (!faultReached)
                break;  // the fault came after the last request
        }
    }
}

TEST_F(EvernotePassTest, ANoteThatCannotBeReadOrADocumentThatCannotBeLoadedIsLeftAloneAndNeverDeleted)
{
    Computer computer(account);
    const DocPtr unreadable = computer.addDocument(u"Unreadable note"_s, {u"mine"_s});
    const DocPtr unloadable = computer.addDocument(u"Unloadable document"_s, {u"kept"_s});
    ASSERT_TRUE(computer.runPass());
    // The document needs a file on disk, or there would be nothing to damage and its content could
    // not be unloaded and loaded again.
    computer.save();
    const QString unreadableGuid = unreadable->evernoteGUID();
    const QString unloadableGuid = unloadable->evernoteGUID();

    // A note damaged in the account; a document whose file is damaged and not loaded.
    account->setContentUnchecked(unreadableGuid, kPassHeader + u"<en-note><ul><li>half"_s);
    // Gives the pass a reason to read this note, and with it to load the document.
    editInEvernote(unloadableGuid, [](KSEvernoteNote &note) { note.content.replace(u">kept<"_s, u">new<"_s); });
    const QString path = unloadable->path();
    // Unloaded before the file is damaged, so the next use has to go to the file and cannot rely
    // on rows still in memory.
    unloadable->unloadContentDeep(true);
    {
        // The inner block closes the file, so its new content is written out before the passes
        // start.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<damaged");
    }
    // And a note made in Evernote that names the unloadable document.
    const KSEvernoteNote naming =
        noteInEvernote(u"Names it"_s, u"<en-note lang=\""_s + unloadable->ID() + u"\"><ul><li>x</li></ul></en-note>"_s);

    // The second pass runs on what the first one recorded, so a wrong entry left by the first
    // would show here as a deletion or a new note.
    for (int pass = 0; pass < 2; ++pass) {
        account->clearRequests();
        computer.runPass();
        EXPECT_TRUE(requests(u"deleteNote"_s).isEmpty());
        EXPECT_TRUE(requests(u"createNote "_s).isEmpty());
        EXPECT_EQ(Computer::rowTitles(unreadable), QStringList{u"mine"_s});
        EXPECT_TRUE(computer.synced().contains(unreadableGuid));
        EXPECT_TRUE(computer.synced().contains(unloadableGuid));
        // The note names a document that cannot be loaded, so it is neither linked nor entered in
        // the registry, and no other document is made for it.
        EXPECT_FALSE(computer.synced().contains(naming.guid));
        EXPECT_EQ(computer.documents().size(), 2);
        EXPECT_EQ(unreadable->evernoteGUID(), unreadableGuid);
        EXPECT_EQ(unloadable->evernoteGUID(), unloadableGuid);
    }
    // "<damaged" has eight characters, so this size means that no pass wrote over the file.
    EXPECT_EQ(QFile(path).size(), 8);  // the damaged file as it was
}

TEST_F(EvernotePassTest, HostileNotesNeverNameAFileOutsideTheDocumentsFolder)
{
    Computer computer(account);
    // As it has no UUID form, it must not become the document's ID, although a note without a lang
    // normally lends its GUID for that.
    const QString guidNotUUID = u"../../escape-guid"_s;
    // This lang is long enough to count as an ID by its length, so it has to be refused by its
    // form. "/tmp/x" below has six characters and is already too short.
    noteInEvernote(u"Climbing"_s, u"<en-note lang=\"../../../../../etc/passwd\"><ul><li>a</li></ul></en-note>"_s);
    noteInEvernote(u"Odd GUID"_s, u"<en-note><ul><li>b&nbsp;&bogus;&#169;</li></ul></en-note>"_s, {}, guidNotUUID);
    noteInEvernote(u"Short lang"_s, u"<en-note lang=\"/tmp/x\"><ul><li>c</li></ul></en-note>"_s);
    QString deep = u"<en-note>"_s;
    for (int level = 0; level < 500; ++level)
        deep += u"<ul><li>level"_s;
    noteInEvernote(u"Deep"_s, deep + QString(u"</li></ul>"_s).repeated(500) + u"</en-note>"_s);
    ASSERT_TRUE(computer.runPass());
    // Writes the documents to disk, since the checks below look at the names of real files.
    computer.save();

    ASSERT_EQ(computer.documents().size(), 4);
    for (const DocPtr &doc : computer.documents())
        EXPECT_TRUE(isUUID(doc->ID())) << doc->ID().toStdString();
    const QDir folder(computer.folder());
    // Hidden files are listed as well, because .app.settings would otherwise be left out, and with
    // it any other name that starts with a dot.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(isUUID(name) || name == u"struct"_s || name == u".app.settings"_s) << name.toStdString();
    }
    // One file for each of the four notes, so none was written under another name or somewhere
    // else.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(u"^[0-9A-Fa-f]{8}-"_s)).size(), 4);
    EXPECT_FALSE(QFileInfo::exists(computer.home.filePath(u"etc"_s)));
    // Makes sure the note was found at all; otherwise the checks inside the loop could be passed
    // over in silence.
    bool odd = false;
    for (const DocPtr &doc : computer.documents()) {
        if (doc->title() == u"Odd GUID"_s) {
            odd = true;
            // The odd GUID stays as the link to the note, since requests need it, while the
            // document has an ID of its own.
            EXPECT_EQ(doc->evernoteGUID(), guidNotUUID);
            EXPECT_EQ(Computer::rowTitles(doc), QStringList{u"b\u00A0\u00A9"_s});
        }
    }
    EXPECT_TRUE(odd);
    expectOneToOne(computer);
}

// Random documents and notes with edits on both sides between passes: once passes settle, every
// syncing document has one note and every note one document, and only notes of documents
// deleted locally are ever deleted.
TEST_F(EvernotePassTest, RandomEditsOnBothSidesSettleOneToOne)
{
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    QRandomGenerator random(4411);
    Computer computer(account);
    QSet<QString> deletedLocally;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // One to five edits between two checks.
        const int edits = 1 + int(random.bounded(5));
        for (int edit = 0; edit < edits; ++edit) {
            // Both lists are taken anew for each edit, because the edit before may have added or
            // deleted something.
            const QList<DocPtr> docs = computer.documents();
            const QList<KSEvernoteNote> notes = outlinesNotes();
            switch (random.bounded(6)) {
            case 0:
                computer.addDocument(u"Doc %1.%2"_s.arg(round).arg(edit), {u"r"_s});
                break;
            case 1:
                noteInEvernote(u"Note %1.%2"_s.arg(round).arg(edit), u"<en-note><ul><li>n</li></ul></en-note>"_s);
                break;
            case 2:
                if (!docs.isEmpty()) {
                    const DocPtr doc = docs[random.bounded(int(docs.size()))];
                    Computer::addRow(doc->context(), u"local %1"_s.arg(round));
                }
                break;
            case 3:
                if (!notes.isEmpty()) {
                    // The note may belong to a document also edited in this round, which makes a
                    // change on both sides.
                    editInEvernote(notes[random.bounded(int(notes.size()))].guid, [&](KSEvernoteNote &note) {
                        note.content.replace(u"</ul>"_s, u"<li>remote %1</li></ul>"_s.arg(round));
                    });
                }
                break;
            case 4:
                if (!docs.isEmpty()) {
                    const DocPtr doc = docs[random.bounded(int(docs.size()))];
                    // Noted before the deletion. A document that no pass has reached yet has no
                    // GUID and so no note that could be deleted.
                    if (!doc->evernoteGUID().isEmpty())
                        deletedLocally.insert(doc->evernoteGUID());
                    computer.store->deleteDocWithID(doc->ID());
                }
                break;
            default:
                // A registry entry of a note this computer never had.
                computer.registry.addItemForService(u"A1B2C3D4-0000-4000-8000-%1"_s.arg(round, 12, 10, QChar(u'0')), kEvernote);
                break;
            }
        }
        ASSERT_TRUE(computer.runPass());
        // A second pass, so that work the first one left for later is done before the links are
        // counted.
        ASSERT_TRUE(computer.runPass());
        expectOneToOne(computer);
        // The GUIDs are collected over all rounds, because a note deleted early stays in the
        // account as inactive.
        for (const KSEvernoteNote &note : account->allNotes())
            EXPECT_TRUE(note.active || deletedLocally.contains(note.guid)) << note.title.toStdString();
    }
}
