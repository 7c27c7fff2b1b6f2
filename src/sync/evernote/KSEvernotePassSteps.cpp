// Steps 1 to 8 of a pass, which compare the local documents with the notes of the account and
// change both sides: documents, notebook, notes, deletions, new notes, new documents, the
// registry, changes. Each answers true when its work is done, or sends off one request or hop and
// answers false (see continueSync).
//
// A note is matched with its document both ways: the document names its note by GUID, and the
// note names its document by the ID in its content's root. Nothing a step meets with one note or
// document loses what the user wrote on either side: a note is deleted in the account only when
// its document is gone from the store, and a note that cannot be read is left alone for the pass.

#include "KSEvernoteNoteStore.h"
#include "KSEvernoteService.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "platform/KSRunLoop.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kNotesPerPage = 50;

// An ID from a note becomes a file name: only a canonical UUID may.
bool isCanonicalUUID(const QString &id)
{
    // Compiled once, on first use. \A and \z tie the pattern to the whole string, where $ would
    // still accept a trailing newline. Upper and lower case hex pass; braces, slashes, dots and an
    // empty string do not, so an accepted ID holds no path characters.
    static const QRegularExpression uuid(
        u"\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"_s);
    return uuid.match(id).hasMatch();
}

}  // namespace

// ---- step 1: documents -------------------------------------------------------------------------------

bool KSEvernoteService::getDocsInfo()
{
    // An engaged map means the documents were already read in this pass, so a repeated call is
    // free. Later steps edit that map, and reading the tree again would undo their edits.
    if (m_docsInfo)
        return true;
    hopToMainThread([this] { getDocsInfoMainThread(); });
    return false;
}

void KSEvernoteService::getDocsInfoMainThread()
{
    QMap<QString, DocEntry> entries;
    KSSyncServiceDataSource *source = dataSource();
    const auto tree = std::dynamic_pointer_cast<KSDocumentInfo>(source ? source->docsTreeToSyncWithEvernote() : nullptr);
    if (tree) {
        for (const KSDocumentInfoPtr &node : tree->allDocuments()) {
            const auto document = std::dynamic_pointer_cast<DMDocument>(node);
            if (!document)
                continue;
            // The GUID goes into m_linkedGUIDs before the filter below, so a document that the
            // pass leaves out still protects its note from deletion in step 4.
            const QString guid = document->evernoteGUID();
            if (!guid.isEmpty())
                m_linkedGUIDs.insert(guid);
            // The marker is what stopSyncingDocWithENID writes into a document whose note is gone.
            // Leaving such documents out here keeps them from being uploaded as new notes or
            // fetched again in later passes.
            if (guid == kNoteRemovedMarker || document->ID().isEmpty() || document->title().isNull())
                continue;
            DocEntry entry;
            entry.ID = document->ID();
            entry.needToSync = document->needToSyncWithEvernote();
            entry.isDownloading = document->isDownloading();
            entry.ENID = guid;
            // A stamp of 0 leaves `updated` unset, which later steps read as "no exchange yet":
            // nextDocInfoToSync then picks the entry whatever its note's stamp, and
            // exchangeChanges lets the note win.
            if (document->updatedInEvernote() != 0)
                entry.updated = document->updatedInEvernote();
            entries.insert(entry.ID, entry);
        }
    }
    m_docsInfo = entries;
    passGoesOn();
}

// ---- step 2: notebook --------------------------------------------------------------------------------

bool KSEvernoteService::getNotebook()
{
    // m_notebook is set by either the listing or the creation below; until then each call sends a
    // new listing.
    if (m_notebook)
        return true;
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return false;
    const PassLink link = sendOff();
    store->listNotebooks(
        [this, link](const QList<KSEvernoteNotebook> &notebooks) {
            link.run([this, notebooks] {
                for (const KSEvernoteNotebook &notebook : notebooks) {
                    // The name must match exactly, including case, and the first match wins. Only
                    // when the whole list has no match is a notebook created, from inside this
                    // answer, so the step goes on without a passGoesOn in between.
                    if (notebook.name == kNotebookName) {
                        m_notebook = notebook;
                        passGoesOn();
                        return;
                    }
                }
                createNotebook();
            });
        },
        failsPassOn(link));
    return false;
}

void KSEvernoteService::createNotebook()
{
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    KSEvernoteNotebook notebook;
    notebook.name = kNotebookName;
    const PassLink link = sendOff();
    store->createNotebook(
        notebook,
        [this, link](const KSEvernoteNotebook &created) {
            link.run([this, created] {
                m_notebook = created;
                passGoesOn();
            });
        },
        failsPassOn(link));
}

// ---- step 3: notes -----------------------------------------------------------------------------------

bool KSEvernoteService::getNotes()
{
    // This step needs several calls: one lists the notebook page by page, then each further call
    // fetches one linked note from elsewhere. The flags m_defaultNBNotesLoaded and
    // m_allNotesLoaded record how far it got, and m_notes gathers the results across the calls.
    if (m_allNotesLoaded)
        return true;
    if (!m_notes)
        m_notes.emplace();
    if (!m_defaultNBNotesLoaded) {
        allNotesFromIndex(0);
        return false;
    }
    return getNotesFromOtherNotebooks();
}

// Needs m_notebook and m_notes to be set, which step 2 and getNotes see to. Each answer asks for
// the next page itself; passGoesOn is called only after the last one.
void KSEvernoteService::allNotesFromIndex(qint32 offset)
{
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    KSEvernoteNoteFilter filter;
    filter.notebookGuid = m_notebook->guid;
    const PassLink link = sendOff();
    store->findNotes(
        filter, std::max(offset, 0), kNotesPerPage,
        [this, link](const KSEvernoteNoteList &page) {
            link.run([this, page] {
                for (const KSEvernoteNote &note : page.notes) {
                    // Pages are fetched one after another, so a note may turn up on two of them;
                    // the first copy is kept. Notes with a deletion stamp are left out, and so
                    // cannot become documents in step 6.
                    if (!note.guid.isEmpty() && note.deleted == 0 && !m_notes->contains(note.guid))
                        m_notes->insert(note.guid, note);
                }
                // The next offset follows from what the answer really held, not from the page
                // size. With 120 notes the offsets are 0, 50 and 100; the last page brings 20,
                // next becomes 120, which is not below the total, and the listing ends.
                const qint32 next = page.startIndex + qint32(page.notes.size());
                // A page that brings nothing ends the listing whatever the total says.
                if (!page.notes.isEmpty() && next < page.totalNotes) {
                    allNotesFromIndex(next);
                    return;
                }
                m_defaultNBNotesLoaded = true;
                passGoesOn();
            });
        },
        failsPassOn(link));
}

bool KSEvernoteService::getNotesFromOtherNotebooks()
{
    // Built once per pass from documents whose linked note was not in the notebook's listing. With
    // documents linked to A, B, B and C and only A listed, the queue is B, C: two calls fetch one
    // each, and a third finds the queue empty and ends the step.
    if (!m_otherNBNotesToLoad) {
        QStringList guids;
        for (const DocEntry &entry : std::as_const(*m_docsInfo)) {
            if (!entry.ENID.isEmpty() && !entry.isDownloading && !m_notes->contains(entry.ENID)
                && entry.ENID != kNoteRemovedMarker && !guids.contains(entry.ENID))
                guids << entry.ENID;
        }
        m_otherNBNotesToLoad = guids;
    }
    if (m_otherNBNotesToLoad->isEmpty()) {
        m_allNotesLoaded = true;
        return true;
    }
    const QString guid = m_otherNBNotesToLoad->takeFirst();
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return false;
    const PassLink link = sendOff();
    store->getNote(
        guid, KSEvernoteNoteStore::NoteParts::none(),
        [this, link](const KSEvernoteNote &note) {
            link.run([this, note] {
                // A fetch by GUID also answers deleted notes, so the stamp has to be checked here
                // as well as the NotFound error below. Either way the document stays in the store
                // and only its link ends.
                if (note.deleted != 0)
                    stopSyncingDocWithENID(note.guid);
                else
                    m_notes->insert(note.guid, note);
                passGoesOn();
            });
        },
        [this, link, guid](const KSError &error) {
            link.run([this, guid, error] {
                KSLog::log(u"WARNING::!!!Unable to get note with GUID: %1"_s.arg(guid));
                // Only a note the account no longer has ends its document's syncing; any other
                // failure (a rate limit, the network) ends the pass, and the next one asks again.
                if (error.code != KSEvernoteError::NotFound) {
                    syncFailedWithError(error.localizedDescription);
                    return;
                }
                stopSyncingDocWithENID(guid);
                passGoesOn();
            });
        });
    return false;
}

// Ends the syncing of the first entry linked to this GUID and returns. Does nothing off the main
// thread, because docWithID needs it. If the document cannot be loaded, the entry is still dropped
// for this pass but the document keeps its old GUID, so the next pass looks for the note again.
void KSEvernoteService::stopSyncingDocWithENID(const QString &guid)
{
    if (!KSRunLoop::isMainThread() || guid.isEmpty())
        return;
    for (auto entry = m_docsInfo->begin(); entry != m_docsInfo->end(); ++entry) {
        if (entry->ENID != guid)
            continue;
        // Copied before the erase, which destroys the entry and makes the iterator unusable.
        const QString docID = entry->ID;
        m_docsInfo->erase(entry);
        if (const std::shared_ptr<DMDocument> doc = docWithID(docID)) {
            doc->setEvernoteGUID(kNoteRemovedMarker);
            KSLog::log(u"SYNC::Doc stopped syncing with Evernote: %1 (%2)"_s.arg(docID, docID));
        }
        return;
    }
}

// ---- step 4: deletions -------------------------------------------------------------------------------

std::optional<QString> KSEvernoteService::nextNoteToRemove() const
{
    const std::optional<KSSynchronizedItems::ItemList> synced = registry().synchronizedItems(serviceID());
    if (!synced)
        return std::nullopt;
    QSet<QString> candidates;
    for (const QString &guid : synced->keys())
        candidates.insert(guid);
    for (const DocEntry &entry : std::as_const(*m_docsInfo))
        candidates.remove(entry.ENID);
    // A note is deleted only when its document is gone from the store, never for a document the
    // pass leaves out or a note it could not read.
    candidates -= m_linkedGUIDs;
    // skipNoteForPass can drop a document's entry from m_docsInfo, which would make its note look
    // orphaned if this step is asked again; the skip list prevents that.
    candidates -= m_skippedNotes;
    for (auto note = m_notes->cbegin(); note != m_notes->cend(); ++note) {
        if (candidates.contains(note.key()))
            return note.key();
    }
    return std::nullopt;
}

bool KSEvernoteService::removeNotesFromEvernote()
{
    const std::optional<QString> guid = nextNoteToRemove();
    if (!guid)
        return true;
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return false;
    const PassLink link = sendOff();
    store->deleteNote(
        *guid,
        [this, link, guid = *guid](qint32) {
            link.run([this, guid] {
                // The GUID must leave both places. In the registry it would stay a candidate, and
                // left in m_notes without a document it would be turned into a new document by
                // step 6.
                registry().deleteItemForService(guid, serviceID());
                m_notes->remove(guid);
                passGoesOn();
            });
        },
        [this, link, guid = *guid](const KSError &) {
            // The registry entry is kept on failure, so a later pass finds the same note as a
            // candidate again.
            link.run([this, guid] { syncFailedWithError(u"Unable to remove note from Evernote: %1"_s.arg(guid)); });
        });
    return false;
}

// ---- step 5: new notes -------------------------------------------------------------------------------

std::optional<QString> KSEvernoteService::nextDocInfoToAddToEvernote()
{
    for (auto entry = m_docsInfo->begin(); entry != m_docsInfo->end(); ++entry) {
        if (entry->isDownloading)
            continue;
        if (entry->ENID.isEmpty())
            return entry->ID;
        // Linked to a note that no listing holds and no fetch found.
        if (!m_notes->contains(entry->ENID))
            excludeFromSyncDocWithENID(entry->ENID);
    }
    return std::nullopt;
}

bool KSEvernoteService::addNotesToEvernote()
{
    const std::optional<QString> docID = nextDocInfoToAddToEvernote();
    if (!docID)
        return true;
    createNoteForDoc(*docID);
    return false;
}

// Work alternates between threads: configureNoteWithDoc needs the main thread to read the
// document, and addNoteToEvernote is then run on the sync thread to send the finished note.
void KSEvernoteService::createNoteForDoc(const QString &docID)
{
    KSEvernoteNote note;
    note.notebookGuid = m_notebook->guid;
    hopToMainThread([this, docID, note] { configureNoteWithDoc(docID, note); });
}

void KSEvernoteService::configureNoteWithDoc(const QString &docID, KSEvernoteNote note)
{
    const std::shared_ptr<DMDocument> doc = docWithID(docID);
    // Checked again because the document may have changed since step 1 read it; one linked
    // meanwhile must not get a second note. The entry is then marked as left out, otherwise
    // nextDocInfoToAddToEvernote would answer the same ID on every call.
    if (!doc || !doc->context() || !doc->evernoteGUID().isEmpty()) {
        KSLog::log(u"WARNING::!!!Unable to configure Note with Document: %1"_s.arg(docID));
        excludeFromSyncDocWithID(docID);
        passGoesOn();
        return;
    }
    note.title = StringPlus::validateStringForSpaces(doc->title());
    note.content = buildNoteContent(doc, {});
    hopToSyncThread([this, docID, note] { addNoteToEvernote(docID, note); });
}

void KSEvernoteService::addNoteToEvernote(const QString &docID, const KSEvernoteNote &note)
{
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    const PassLink link = sendOff();
    store->createNote(
        note,
        [this, link, docID](const KSEvernoteNote &created) {
            link.run([this, docID, created] {
                // Without a GUID the link cannot be kept, and every later pass would create
                // another note.
                if (created.guid.isEmpty()) {
                    syncFailedWithError(u"Created note for doc without GUID: %1"_s.arg(docID));
                    return;
                }
                KSLog::log(u"SYNC::Created note for doc: %1"_s.arg(docID));
                updateDocENParams(docID, created);
                passGoesOn();
            });
        },
        failsPassOn(link));
}

// Uses isDownloading as a "leave out" mark for the pass, whether or not the document is being
// downloaded. The entry stays in m_docsInfo, so its note still counts as linked in steps 4, 6 and
// 7, while steps 5 and 8 pass over it.
void KSEvernoteService::excludeFromSyncDocWithID(const QString &docID)
{
    if (const auto entry = m_docsInfo->find(docID); entry != m_docsInfo->end())
        entry->isDownloading = true;
}

void KSEvernoteService::excludeFromSyncDocWithENID(const QString &guid)
{
    for (DocEntry &entry : *m_docsInfo) {
        if (entry.ENID == guid)
            entry.isDownloading = true;
    }
}

// Records a finished exchange in three places: the document, its entry and m_notes. With equal
// stamps in the entry and the note and needToSync false, nextDocInfoToSync no longer picks the
// document; the filled ENID likewise ends step 5 for it.
void KSEvernoteService::updateDocENParams(const QString &docID, const KSEvernoteNote &note)
{
    // Captures the values by copy, since it may be run on another thread than the caller's, where
    // docWithID is allowed to look up the document.
    const auto linkDocument = [this, docID, guid = note.guid, updated = note.updated] {
        if (const std::shared_ptr<DMDocument> doc = docWithID(docID)) {
            doc->setEvernoteGUID(guid);
            doc->setUpdatedInEvernote(updated);
            // Last: the store marks a changed document for Evernote again.
            doc->setNeedsEvernoteSync(false);
        }
    };
    if (KSRunLoop::isMainThread())
        linkDocument();
    else
        KSRunLoop::perform(KSRunLoop::mainThread(), linkDocument);
    if (m_docsInfo) {
        if (const auto entry = m_docsInfo->find(docID); entry != m_docsInfo->end()) {
            entry->ENID = note.guid;
            entry->updated = note.updated;
            entry->needToSync = false;
        }
    }
    if (m_notes)
        m_notes->insert(note.guid, note);
}

// Answers a document only with its content loaded. Null can therefore mean a call off the main
// thread, an empty ID, no tree, an unknown ID, an item that is no DMDocument, or content that
// failed to load. Callers that must tell absent from unreadable also ask isDocExistsWithID.
std::shared_ptr<DMDocument> KSEvernoteService::docWithID(const QString &docID) const
{
    KSSyncServiceDataSource *source = dataSource();
    if (!KSRunLoop::isMainThread() || docID.isEmpty() || !source)
        return nullptr;
    const KSTreeItemPtr tree = source->docsTreeToSyncWithEvernote();
    const auto doc = std::dynamic_pointer_cast<DMDocument>(tree ? tree->itemByID(docID) : nullptr);
    return doc && doc->loadContent() ? doc : nullptr;
}

// Looks up the ID without loading content, so an ID taken by an unreadable document, or by a tree
// item of another kind, still counts as existing.
bool KSEvernoteService::isDocExistsWithID(const QString &docID) const
{
    KSSyncServiceDataSource *source = dataSource();
    if (!KSRunLoop::isMainThread() || docID.isEmpty() || !source)
        return false;
    const KSTreeItemPtr tree = source->docsTreeToSyncWithEvernote();
    return tree && tree->itemByID(docID);
}

// ---- step 6: new documents ---------------------------------------------------------------------------

std::optional<QString> KSEvernoteService::nextNoteToAddDoc() const
{
    QSet<QString> linked;
    for (const DocEntry &entry : std::as_const(*m_docsInfo))
        linked.insert(entry.ENID);
    for (auto note = m_notes->cbegin(); note != m_notes->cend(); ++note) {
        if (!linked.contains(note.key()) && !m_skippedNotes.contains(note.key()))
            return note.key();
    }
    return std::nullopt;
}

bool KSEvernoteService::addDocsFromEvernote()
{
    const std::optional<QString> guid = nextNoteToAddDoc();
    if (!guid)
        return true;
    createDocForNote(m_notes->value(*guid));
    return false;
}

void KSEvernoteService::createDocForNote(const KSEvernoteNote &listed)
{
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    const PassLink link = sendOff();
    // The listed note has no content, and the document's ID stands in the content, so the note is
    // fetched in full before it can be matched.
    store->getNote(
        listed.guid, KSEvernoteNoteStore::NoteParts::all(),
        [this, link](const KSEvernoteNote &note) {
            link.run([this, note] {
                linkNoteToDocument(note);
                passGoesOn();
            });
        },
        [this, link, guid = listed.guid](const KSError &error) {
            link.run([this, guid, error] {
                KSLog::log(u"WARNING::!!!Unable to get note with content and resources: %1"_s.arg(guid));
                syncFailedWithError(error.localizedDescription);
            });
        });
}

// Ends in one of three ways: links an existing document to the note, creates a document for it, or
// skips it for the pass. It copies no note content itself; the entry added at the end makes step 8
// do that.
void KSEvernoteService::linkNoteToDocument(const KSEvernoteNote &note)
{
    // The note names its document by the ID in its content, else by its own GUID; an ID that is
    // no UUID never becomes a file name.
    const QString contentID = docIDFromNoteContent(note.content);
    QString docID = isCanonicalUUID(contentID) ? contentID : isCanonicalUUID(note.guid) ? note.guid : QString();
    std::shared_ptr<DMDocument> doc;
    if (!docID.isEmpty()) {
        doc = docWithID(docID);
        if (doc) {
            const QString guid = doc->evernoteGUID();
            // Linked to another note that exists: this note is a copy of it.
            if (!guid.isEmpty() && guid != note.guid && m_notes->contains(guid)) {
                doc.reset();
                docID.clear();
            } else {
                KSLog::log(u"SYNC::Updated evernoteGUID for doc: %1 (%2), note: %3"_s.arg(doc->ID(), doc->ID(),
                                                                                         note.guid));
            }
        } else if (isDocExistsWithID(docID)) {
            KSLog::log(u"SYNC::Skip syncing doc (unable to load content): %1"_s.arg(docID));
            skipNoteForPass(note.guid, {});
            return;
        }
    }
    if (!doc) {
        KSSyncServiceDataSource *source = dataSource();
        // Reached with an empty ID when the note is a copy or neither ID was a UUID. The note's
        // own GUID is used if it is canonical and still free in the tree; otherwise the ID stays
        // empty.
        if (docID.isEmpty() && isCanonicalUUID(note.guid) && !isDocExistsWithID(note.guid))
            docID = note.guid;
        // At the top of the tree; an empty ID gets a fresh one.
        const KSDocumentInfoPtr made =
            source ? source->createDocWithIDAtPath(false, note.title, docID, KSIndexPath{0}) : nullptr;
        doc = std::dynamic_pointer_cast<DMDocument>(made);
        if (!doc) {
            KSLog::log(u"WARNING::!!!Unable to create doc for note: %1"_s.arg(note.guid));
            skipNoteForPass(note.guid, {});
            return;
        }
        if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(source->appSettings()))
            doc->configureWithDefaultParams(*settings);
        KSLog::log(u"SYNC::Created doc for note: %1 (%2)"_s.arg(note.guid, doc->ID()));
    }
    // The flag is set on the document too, so if the pass ends before step 8 the exchange is still
    // due in the next one.
    doc->setNeedsEvernoteSync(true);
    doc->setEvernoteGUID(note.guid);
    // `updated` is left unset on purpose: exchangeChanges uploads only when it is set, so despite
    // needToSync the note's content goes into the document and not the other way round. An earlier
    // entry with the same ID is replaced.
    DocEntry entry;
    entry.ID = doc->ID();
    entry.needToSync = true;
    entry.ENID = note.guid;
    m_docsInfo->insert(entry.ID, entry);
}

// ---- step 7: registry --------------------------------------------------------------------------------

bool KSEvernoteService::updateListOfSyncedItems()
{
    KSSynchronizedItems &items = registry();
    // Taken before the list is cleared, because the skipped notes below are looked up in the old
    // one.
    const std::optional<KSSynchronizedItems::ItemList> before = items.synchronizedItems(serviceID());
    items.deleteAllItemsForService(serviceID());
    for (const DocEntry &entry : std::as_const(*m_docsInfo)) {
        if (!entry.ENID.isEmpty())
            items.addItemForService(entry.ENID, serviceID());
    }
    // A note left alone in this pass keeps the entry it had.
    for (const QString &guid : std::as_const(m_skippedNotes)) {
        if (before && before->contains(guid))
            items.addItemForService(guid, serviceID());
    }
    items.save();
    return true;
}

// ---- step 8: changes ---------------------------------------------------------------------------------

std::optional<QString> KSEvernoteService::nextDocInfoToSync() const
{
    for (const DocEntry &entry : std::as_const(*m_docsInfo)) {
        // needToSync is optional: this test drops entries where it is unset, not those where it is
        // false. An unset value must be ruled out here because it is dereferenced below.
        if (entry.isDownloading || !entry.needToSync || entry.ENID.isEmpty() || !m_notes->contains(entry.ENID))
            continue;
        if (!entry.updated || m_notes->value(entry.ENID).updated != *entry.updated || *entry.needToSync)
            return entry.ID;
    }
    return std::nullopt;
}

bool KSEvernoteService::syncChanges()
{
    const std::optional<QString> docID = nextDocInfoToSync();
    if (!docID)
        return true;
    // Copied, since the answer comes later and m_docsInfo may have changed by then;
    // exchangeChanges decides on the state at the time of the request.
    const DocEntry entry = m_docsInfo->value(*docID);
    const KSEvernoteNote listed = m_notes->value(entry.ENID);
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return false;
    const PassLink link = sendOff();
    store->getNote(
        entry.ENID, KSEvernoteNoteStore::NoteParts::all(),
        [this, link, entry](const KSEvernoteNote &note) { link.run([this, entry, note] { exchangeChanges(entry, note); }); },
        [this, link, guid = listed.guid](const KSError &error) {
            link.run([this, guid, error] {
                KSLog::log(u"WARNING::!!!Unable to get note with content and resources: %1"_s.arg(guid));
                syncFailedWithError(error.localizedDescription);
            });
        });
    return false;
}

// Decides the direction from the freshly fetched note, not the listed one. With a last exchange at
// 2000 and no local change, a note stamped 1500 is overwritten by the document, while one stamped
// 2500 goes into the document. Without a stamp the note wins even if needToSync is true.
void KSEvernoteService::exchangeChanges(const DocEntry &entry, const KSEvernoteNote &note)
{
    // The local change wins, also when the note changed in Evernote too; so does a note older
    // than the last exchange.
    if (entry.updated && (entry.needToSync.value_or(false) || (*entry.updated > 0 && note.updated < *entry.updated))) {
        updateNoteWithDoc(note, entry.ID);
        return;
    }
    // A note that could not be taken over loses its entry for this pass; left in place, the entry
    // could be picked again on the next call.
    if (!updateDocWithNote(entry.ID, note))
        skipNoteForPass(note.guid, entry.ID);
    passGoesOn();
}

// Takes the note by value and changes only title, content and stamp, so its other fields go back
// as they were fetched. The old content is handed to buildNoteContent together with the document.
void KSEvernoteService::updateNoteWithDoc(KSEvernoteNote note, const QString &docID)
{
    const std::shared_ptr<DMDocument> doc = docWithID(docID);
    if (!doc) {
        // Without this the entry would still need syncing and nextDocInfoToSync would answer it
        // again.
        m_docsInfo->remove(docID);
        passGoesOn();
        return;
    }
    const QString content = buildNoteContent(doc, note.content);
    if (note.title == doc->title() && note.content == content) {
        // Nothing is sent, but the exchange is still recorded: taking over the note's stamp and
        // clearing the flag stops the document from being picked again.
        updateDocENParams(docID, note);
        KSLog::log(u"SYNC::Skip note updating, content and title wasn't changed: %1"_s.arg(docID));
        passGoesOn();
        return;
    }
    note.content = content;
    note.title = doc->title();
    note.updated = 0;
    const std::shared_ptr<KSEvernoteNoteStore> store = noteStoreForRequest();
    if (!store)
        return;
    const PassLink link = sendOff();
    store->updateNote(
        note,
        [this, link, docID](const KSEvernoteNote &updated) {
            link.run([this, docID, updated] {
                updateDocENParams(docID, updated);
                KSLog::log(u"SYNC::Note updated with doc: %1"_s.arg(updated.guid));
                passGoesOn();
            });
        },
        [this, link, guid = note.guid](const KSError &error) {
            link.run([this, guid, error] {
                KSLog::log(u"WARNING::!!!Unable to update note with doc: %1"_s.arg(guid));
                syncFailedWithError(error.localizedDescription);
            });
        });
}

// Leaves a note alone until the pass ends. The skip mark keeps steps 4 and 6 from deleting it or
// making a document for it, and lets step 7 keep its registry entry. With a document ID the entry
// goes too, which takes the document out of step 8; an empty ID leaves m_docsInfo untouched.
void KSEvernoteService::skipNoteForPass(const QString &guid, const QString &docID)
{
    KSLog::log(u"WARNING::!!!Note skipped for this sync: %1"_s.arg(guid));
    m_skippedNotes.insert(guid);
    if (!docID.isEmpty())
        m_docsInfo->remove(docID);
}
