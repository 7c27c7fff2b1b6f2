/*
 * Shows the document store's tree as an outline and turns user commands into changes of that tree.
 * Creation, deletion and import go through the store, whose news comes back as signals and tree
 * reports; these refresh the rows, reach the delegate and the editor, or enter the list's undo
 * history. Two steps of work can wait: an OPML address that arrives before the store has a tree is
 * held until a reload ends, and the selection of an imported document runs from a timer. Undo and
 * redo compare the documents before and after the step, because files must follow what the tree
 * gains or loses. The handlers of store and sync news assert that they run on the main thread.
 */
#include "LNFileManagerViewModel.h"

#include "LNFileManagerViewModelDelegate.h"

#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"
#include "store/KSDocumentManager.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSRunLoop.h"
#include "platform/KSUndoManager.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceFactory.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

const QString LNFileManagerViewModel::DidFinishLoadingNotification =
    u"LNFileManagerViewModelDidFinishLoadingNotification"_s;
const QString LNFileManagerViewModel::ServiceStateChangedNotification = u"LNServiceStateChangedNotification"_s;
const QString LNFileManagerViewModel::DidExportDocumentNotification =
    u"LNFileManagerViewModelDidExportDocumentNotification"_s;
const QString LNFileManagerViewModel::DocumentIDKey = u"documentID"_s;

namespace {

const QString kShowModificationDateKey = u"showModificationDate"_s;
// A type of the program's own, so other programs' text or files on the clipboard are never taken
// for a cut; the token inside it then tells this list's cuts from another instance's.
const QString kCutDocumentsType = u"application/x-lintavo-cut-documents"_s;
constexpr int kSelectImportedDelayMilliseconds = 100;
constexpr qsizetype kDocumentFileNameLength = 36;

// Null for a null item and for a row inside a document, so callers test the result instead of the
// item's kind.
KSDocumentInfoPtr asDocInfo(const KSTreeItemPtr &item)
{
    return std::dynamic_pointer_cast<KSDocumentInfo>(item);
}

// Folders, documents and the settings item are the list's own rows; anything else the store
// reports is a row inside a document.
bool isListItem(const KSTreeItemPtr &item)
{
    return dynamic_cast<const KSDocumentInfo *>(item.get()) != nullptr;
}

// Q_ASSERT_X is compiled out of builds without debug checks, so this catches a wrong thread during
// development but does not stop the call in a release build.
void assertMainThread()
{
    Q_ASSERT_X(KSRunLoop::isMainThread(), "LNFileManagerViewModel", "called off the main thread");
}

}  // namespace

LNFileManagerViewModel::LNFileManagerViewModel(KSOutlineViewModelDelegate *delegate, QObject *parent)
    : LNFileManagerViewModel(delegate, KSDocumentManager::instance(), parent)
{
}

// The cut token is a fresh UUID for each model, so a cut left on the clipboard by an earlier run
// or another process does not match and cannot be pasted here.
LNFileManagerViewModel::LNFileManagerViewModel(KSOutlineViewModelDelegate *delegate, KSDocumentManager &store,
                                               QObject *parent)
    : KSOutlineViewModel(delegate, parent)
    , m_store(store)
    , m_cutToken(QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
{
    // The factory is set before the signals are connected, so the store can already make this
    // program's node types when its news starts to arrive.
    m_store.setDocumentFactory(documentFactory());
    m_store.setTreeListener(this);
    using Store = KSDocumentManager;
    using Model = LNFileManagerViewModel;
    connect(&m_store, &Store::reloadingStarted, this, &Model::storeReloadingStarted);
    connect(&m_store, &Store::reloadingEnded, this, &Model::storeReloadingEnded);
    connect(&m_store, &Store::dataWillLoad, this, &Model::storeDataWillLoad);
    connect(&m_store, &Store::dataDidLoad, this, &Model::storeDataDidLoad);
    connect(&m_store, &Store::docsTreeChanged, this, &Model::storeTreeChanged);
    connect(&m_store, &Store::appSettingsChanged, this, &Model::storeSettingsChanged);
    connect(&m_store, &Store::documentImported, this, &Model::storeImportedDoc);
    // A static function that captures nothing, so it may stay with the store after this model is
    // gone; the destructor does not take it back.
    m_store.setFtValidationBlock(&LNFileManagerViewModel::isStoreFile);
    KSSyncManager::instance().addDelegate(this);
    // The observer is identified by this address. The destructor passes the same cast of the same
    // pointer; with several base classes, a pointer to another base could differ and would not
    // find the registration.
    KSNotificationCenter::defaultCenter().addObserver(
        static_cast<const void *>(this), DidExportDocumentNotification,
        [this](const KSNotification &notification) { documentDidExport(notification); });

    // Starting a running single-shot timer restarts it, so two imports ending within 100 ms lead
    // to one selection. It selects row 0 because the import places its document at path {0}, and
    // it looks up the delegate when it fires, not when it is started.
    m_selectImportedTimer.setSingleShot(true);
    m_selectImportedTimer.setInterval(kSelectImportedDelayMilliseconds);
    connect(&m_selectImportedTimer, &QTimer::timeout, this, [this] {
        if (KSOutlineViewModelDelegate *target = this->delegate())
            target->modelShouldSelectRows({0});
    });
}

LNFileManagerViewModel::~LNFileManagerViewModel()
{
    m_store.disconnect(this);
    // Cleared only while this model is still the listener, so one set later by someone else stays.
    // The cast matters: the listener is held as that base class, whose address inside the object
    // may differ from the object's own.
    if (m_store.treeListener().get() == static_cast<KSTreeItemEventsNotifier *>(this))
        m_store.setTreeListener(nullptr);
    KSSyncManager::instance().removeDelegate(this);
    KSNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

std::shared_ptr<KSDocumentFactory> LNFileManagerViewModel::documentFactory()
{
    // Built on first use and then shared; the language makes the initialisation of a local static
    // happen once even when several threads arrive together.
    static const std::shared_ptr<KSDocumentFactory> factory = std::make_shared<DMDocumentsFactory>();
    return factory;
}

bool LNFileManagerViewModel::isStoreFile(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the whole string is the name; "docs/struct" gives
    // "struct", and a path ending in a slash gives an empty name, which is refused.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return false;
    if (name == u".app.settings"_s || name == u"struct"_s)
        return true;
    // Length alone is not enough: a 31-character name with the extension ".opml" also has 36
    // characters, and the test for a dot rejects it.
    return name.size() == kDocumentFileNameLength && !name.contains(u'.');
}

LNFileManagerViewModelDelegate *LNFileManagerViewModel::fileManagerDelegate() const
{
    // The cast of a null delegate is null too, so one check by the caller covers both no delegate
    // and a delegate without the list side.
    return dynamic_cast<LNFileManagerViewModelDelegate *>(delegate());
}

bool LNFileManagerViewModel::hasDocumentWithRows(const QString &rootID) const
{
    const KSTreeItemPtr data = m_store.data();
    if (!data)
        return false;
    for (const KSTreeItemPtr &item : data->allElementsArray()) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(item);
        // Compares the ID of the rows' root, not the document's own ID. A document without a
        // context cannot match.
        if (document && document->context() && document->context()->ID() == rootID)
            return true;
    }
    return false;
}

bool LNFileManagerViewModel::showModificationDate() const
{
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_store.appSettings());
    // Dates are shown until the store has settings that say otherwise.
    return settings ? settings->showModificationDate() : true;
}

// ---- the tree ----------------------------------------------------------------------------------

KSTreeItemPtr LNFileManagerViewModel::taskTree() const
{
    const KSTreeItemPtr data = m_store.data();
    return data ? data : KSOutlineViewModel::taskTree();
}

const KSTreeItemClassInfo &LNFileManagerViewModel::itemClass() const
{
    return DMDocument::staticClassInfo();
}

const KSTreeItemClassInfo &LNFileManagerViewModel::folderClass() const
{
    return DMFolder::staticClassInfo();
}

bool LNFileManagerViewModel::_shouldReorderIntoItem(const KSTreeItem &item) const
{
    // A collapsed folder is passed over as a whole, since its children are not in view; an
    // expanded one takes the row in.
    return item.isGroup() && item.isExpanded();
}

// ---- new rows ----------------------------------------------------------------------------------

KSIndexPath LNFileManagerViewModel::newRowPath() const
{
    // The root when there is no current row.
    const KSTreeItemPtr current = itemAtIndex(selectedIndex_manager());
    // Path {0} is the first place at the top level.
    if (!current || current == taskTree())
        return {0};
    // Into a folder as its first child, whether it is expanded or not; otherwise right after the
    // row in its parent.
    const KSIndexPath path = current->indexPath();
    // With the folder at {2}, the new row goes to {2, 0}.
    if (current->isGroup())
        return path.indexPathByAddingIndex(0);
    // With a document at {2, 4}, the parent path is {2} and the new row goes to {2, 5}, pushing
    // later siblings down.
    return path.indexPathByRemovingLastIndex().indexPathByAddingIndex(path.lastIndex() + 1);
}

KSTreeItemPtr LNFileManagerViewModel::withDocumentDefaults(const KSDocumentInfoPtr &node) const
{
    const auto document = std::dynamic_pointer_cast<DMDocument>(node);
    if (!document)
        return {};
    // With no settings loaded yet, the document is still returned, just without the defaults
    // applied.
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_store.appSettings()))
        document->configureWithDefaultParams(*settings);
    return document;
}

KSTreeItemPtr LNFileManagerViewModel::addItem()
{
    return withDocumentDefaults(createNewDoc(false));
}

KSTreeItemPtr LNFileManagerViewModel::addItemAtIndexPath(const KSIndexPath &path)
{
    return withDocumentDefaults(createNewDocAtPath(false, path));
}

KSTreeItemPtr LNFileManagerViewModel::addGroup()
{
    return createNewDoc(true);
}

KSDocumentInfoPtr LNFileManagerViewModel::createNewDoc(bool isGroup)
{
    return createNewDocAtPath(isGroup, newRowPath());
}

KSDocumentInfoPtr LNFileManagerViewModel::createNewDocAtPath(bool isGroup, const KSIndexPath &path)
{
    return m_store.createNewDocAtPath(isGroup, path);
}

// ---- delete, duplicate, selection --------------------------------------------------------------

void LNFileManagerViewModel::removeItem(const KSTreeItemPtr &row)
{
    // A copy: the argument may be an element of the rows, which the store's deletion recomputes.
    const KSTreeItemPtr item = row;
    // The root and detached nodes have no parent, and rows inside a document are no document
    // nodes; none of these reach the store's deletion.
    if (const KSDocumentInfoPtr node = asDocInfo(item); node && item->parent()) {
        // The undo of the deletion keeps the node: with its content read now, it brings the
        // documents back whole, not as empty nodes whose files are gone.
        node->loadContent();
        m_store.deleteDocsWithIDs({node->ID()});
    }
    // Runs in both cases, after the store's deletion, so the base class must cope with an item
    // that has already left the tree.
    KSOutlineViewModel::removeItem(item);
}

qsizetype LNFileManagerViewModel::selectedIndex_manager() const
{
    // The data source's index may be out of step with the rows, for example 5 when five rows are
    // left; the range check turns that into KSNotFound, so callers can index with the result.
    const qsizetype row = dataSource() ? dataSource()->outlineViewModelSelectedItemRowIndex(this) : KSNotFound;
    return row >= 0 && row < totalItemsCount() ? row : KSNotFound;
}

bool LNFileManagerViewModel::canDuplicate() const
{
    const qsizetype row = selectedIndex_manager();
    return row != KSNotFound && !itemAtIndex(row)->isGroup();
}

void LNFileManagerViewModel::duplicateSelected()
{
    if (canDuplicate())
        duplicateItemAtIndex(selectedIndex_manager());
}

void LNFileManagerViewModel::duplicateItemAtIndex(qsizetype row)
{
    if (row < 0 || row >= totalItemsCount())
        return;
    const auto source = std::dynamic_pointer_cast<DMDocumentInfo>(itemAtIndex(row));
    const KSTreeItemPtr parent = source ? source->parent() : nullptr;
    // The content is read last, after the cheap checks, and must succeed: a deep copy of an unread
    // document would lack its rows.
    if (!source || !parent || source->isGroup() || !source->loadContent())
        return;
    const auto copy = std::dynamic_pointer_cast<DMDocumentInfo>(source->copyDeep(true));
    if (!copy)
        return;
    // The two-argument form of arg fills both places in one pass, so a title that itself contains
    // "%2" is kept as typed.
    copy->setTitle(u"%1 %2"_s.arg(source->title(), QCoreApplication::translate("LNFileManagerViewModel", "(copy)")));
    // New IDs come before the insertion, so the tree never holds the source and its copy under the
    // same ID.
    copy->fixIDsDeepWithProps(true, true);
    // Otherwise the copy and its source would both carry the identity of the same Evernote note.
    if (const auto document = std::dynamic_pointer_cast<DMDocument>(copy))
        document->setEvernoteGUID({});
    // After the source's raw position: rows that the list does not show count too.
    parent->addChildAtIndex(copy, parent->totalIndexOfChild(*source) + 1);
    // Has to follow the insertion, since a node's path depends on its parent; marking the subtree
    // modified then makes the next save write it.
    copy->rebuildPathDeep(true);
    copy->setModifiedDeep(true, true);
}

void LNFileManagerViewModel::markReinsertedForSaving(const KSTreeItemPtr &item)
{
    const KSDocumentInfoPtr node = asDocInfo(item);
    // Ordinary additions pass through the same tree reports and are left alone; outside an undo or
    // redo nothing is marked here.
    if (!node || !isUndoingOrRedoing())
        return;
    node->rebuildPathDeep(true);
    node->setModifiedDeep(true, true);
}

// ---- cut and paste -----------------------------------------------------------------------------

bool LNFileManagerViewModel::canCutDocuments() const
{
    // Cutting is off while the list is filtered, as pasting is.
    return !rootSelectedItems().isEmpty() && filteredString().isEmpty();
}

void LNFileManagerViewModel::cutSelectedDocuments()
{
    if (!canCutDocuments())
        return;
    // The payload is the token and then one ID per line: cutting A and B gives "token\nA\nB".
    // cutDocumentIDs reads this form back, so the two must change together.
    QByteArray ids;
    for (const KSTreeItemPtr &item : rootSelectedItems())
        ids += '\n' + item->ID().toUtf8();
    auto *data = new QMimeData;
    data->setData(kCutDocumentsType, m_cutToken + ids);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

QStringList LNFileManagerViewModel::cutDocumentIDs() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QList<QByteArray> lines = data ? data->data(kCutDocumentsType).split('\n') : QList<QByteArray>();
    // Splitting an empty byte array gives one empty piece, so a clipboard without this type fails
    // the size test; a foreign cut fails the token test.
    if (lines.size() < 2 || lines.first() != m_cutToken)
        return {};
    QStringList ids;
    for (qsizetype i = 1; i < lines.size(); ++i)
        ids << QString::fromUtf8(lines.at(i));
    return ids;
}

KSOutlineViewReorderHelperObject LNFileManagerViewModel::pasteReorder() const
{
    // An empty target ID stands for the top level, and index 0 for the first place in the target.
    KSOutlineViewReorderHelperObject reorder{cutDocumentIDs(), {}, 0};
    // As a new document goes: first into a folder, right after a document, else to the top.
    const KSTreeItemPtr current = itemAtIndex(selectedIndex_manager());
    if (!current || current == taskTree())
        return reorder;
    if (current->isGroup()) {
        reorder.targetItemID = current->ID();
        return reorder;
    }
    const KSTreeItemPtr parent = current->parent();
    if (parent && parent != taskTree())
        reorder.targetItemID = parent->ID();
    // Counts the rows the list does not show as well: after B in A, B, C the index is 2. An item
    // at the top level leaves the target ID empty but still gets its index.
    reorder.targetIndex = parent ? parent->totalIndexOfChild(*current) + 1 : 0;
    return reorder;
}

bool LNFileManagerViewModel::canPasteDocuments() const
{
    return canPasteUsingReorder(pasteReorder());
}

bool LNFileManagerViewModel::canPasteUsingReorder(const KSOutlineViewReorderHelperObject &reorder) const
{
    // The cut rows may have been deleted since the cut, so their IDs are looked up again; with no
    // row left to move there is nothing to paste.
    return filteredString().isEmpty() && !rootItemsOf(reorder.reorderingItemsIDSArray).isEmpty()
        && canReorder(reorder);
}

bool LNFileManagerViewModel::pasteDocuments()
{
    return pasteDocuments(pasteReorder());
}

bool LNFileManagerViewModel::pasteDocuments(KSOutlineViewReorderHelperObject reorder)
{
    // Checked again here because a caller may have read the move earlier, and the tree, the filter
    // or the rows may have changed since.
    if (!canPasteUsingReorder(reorder))
        return false;
    reorderUsingHelperObject(reorder);
    // Like files cut in a file manager: the rows move once.
    QGuiApplication::clipboard()->clear();
    return true;
}

// ---- undo and redo -----------------------------------------------------------------------------

void LNFileManagerViewModel::undo()
{
    undoOrRedo(true);
}

void LNFileManagerViewModel::redo()
{
    undoOrRedo(false);
}

void LNFileManagerViewModel::undoOrRedo(bool undo)
{
    const auto root = asDocInfo(m_store.data());
    // Holding the nodes themselves, not just IDs, keeps documents alive when the step removes them
    // from the tree; their files could not be moved otherwise.
    const QList<KSDocumentInfoPtr> before = root ? root->allDocuments() : QList<KSDocumentInfoPtr>();
    if (undo)
        KSOutlineViewModel::undo();
    else
        KSOutlineViewModel::redo();
    if (!root)
        return;
    // Compared by ID, so a document that the step only moved to another folder still counts as
    // present and keeps its file.
    const QSet<QString> after = root->allDocumentsIDs();
    for (const KSDocumentInfoPtr &document : before) {
        if (document != root && !document->isGroup() && !after.contains(document->ID()))
            m_store.moveDocFilesToTrash(document);
    }
}

// ---- import ------------------------------------------------------------------------------------

void LNFileManagerViewModel::addDocumentAndConfigureWithOPML(const QUrl &url)
{
    // One address is held: a second call before the tree exists replaces the first.
    if (!m_store.data()) {
        m_documentForLoadURL = url;
        return;
    }
    // Taken at once: a load that ends while the rows are read must not start the import again.
    m_documentForLoadURL.clear();
    KSError refusal;
    // The callback can come after this model is destroyed, hence the guarded pointer instead of a
    // bare one; in that case nothing is reported and the source file stays.
    const bool taken = m_store.importOpml(
        url, {0},
        [self = QPointer(this), path = url.toLocalFile()](const QString &id, const KSError &error) {
            if (self)
                self->finishOPMLImport(id, path, error);
        },
        &refusal);
    if (!taken) {
        KSLog::log(u"ERROR:: reading file at %1\n%2"_s.arg(url.isLocalFile() ? url.toLocalFile() : url.fileName(),
                                                          refusal.localizedDescription));
        return;
    }
    // Sent only once the import is accepted, so a refused file does not leave the delegate waiting
    // for the matching did-load call.
    if (LNFileManagerViewModelDelegate *target = fileManagerDelegate())
        target->fileManagerWillLoadDocument();
}

// Ends an accepted import, whole or not. The document is proposed, the rows refreshed and the
// delegate released from waiting in either case; the error decides only what becomes of the source
// file.
void LNFileManagerViewModel::finishOPMLImport(const QString &documentID, const QString &sourcePath,
                                              const KSError &error)
{
    assertMainThread();
    LNFileManagerViewModelDelegate *target = fileManagerDelegate();
    // The user may have deleted the new document meanwhile.
    const auto document = std::dynamic_pointer_cast<DMDocument>(m_store.docByID(documentID));
    if (target && document)
        target->modelProposesDocument(this, document);
    emit updateFinished();
    dataUpdated();
    if (target)
        target->fileManagerDidLoadDocument();
    m_selectImportedTimer.start();

    // The source goes only when its outline is in the document whole; otherwise it stays for
    // the user to try again.
    if (!error.isNull()) {
        KSLog::log(u"ERROR::OPML file kept, it could not be read whole: %1\n%2"_s.arg(sourcePath,
                                                                                       error.localizedDescription));
        return;
    }
    // A file that is already gone is the wanted outcome, so a failed removal is logged only while
    // the file still exists.
    if (!QFile::remove(sourcePath) && QFile::exists(sourcePath))
        KSLog::log(u"ERROR::Unable to remove imported file %1"_s.arg(sourcePath));
}

void LNFileManagerViewModel::documentDidExport(const KSNotification &notification)
{
    const QVariant id = notification.userInfo.value(DocumentIDKey);
    // A missing key gives an invalid variant, which fails this test as well as an ID of another
    // type does.
    if (id.typeId() != QMetaType::QString)
        return;
    const auto document = std::dynamic_pointer_cast<DMDocument>(itemById(id.toString()));
    LNFileManagerViewModelDelegate *target = fileManagerDelegate();
    if (document && target)
        target->modelProposesDocument(this, document);
}

// ---- the store's news --------------------------------------------------------------------------

void LNFileManagerViewModel::storeReloadingStarted()
{
    assertMainThread();
    // exchange returns the old value: false on the first reload, which goes on to the delegate,
    // and true on each later one, which stops here.
    if (std::exchange(m_firstLoadStarted, true))
        return;
    if (LNFileManagerViewModelDelegate *target = fileManagerDelegate())
        target->outlineViewModelWillLoadDocuments(this);
}

void LNFileManagerViewModel::storeReloadingEnded()
{
    assertMainThread();
    // One model lives as long as the process, so its first load is the process's.
    if (!std::exchange(m_firstLoadEnded, true)) {
        if (LNFileManagerViewModelDelegate *target = fileManagerDelegate()) {
            target->outlineViewModelDidFinishFirstLoading(this);
            target->outlineViewModelDidFinishLoadDocuments(this);
        }
        // Posted even when there is no list delegate, since its observers are independent of it.
        KSNotificationCenter::defaultCenter().postNotification(DidFinishLoadingNotification);
    }
    // Tested after every reload, not just the first: if the store still has no tree, the call
    // stores the address again and the next reload retries it.
    if (!m_documentForLoadURL.isEmpty())
        addDocumentAndConfigureWithOPML(QUrl(m_documentForLoadURL));  // a copy: the import clears the field
}

void LNFileManagerViewModel::storeDataWillLoad(const QStringList &docIDs)
{
    assertMainThread();
    emit documentsWillLoad(docIDs);
    if (KSOutlineViewModelDelegate *target = delegate())
        target->outlineViewModelWillUpdate(this);
}

void LNFileManagerViewModel::storeDataDidLoad(const QStringList &docIDs)
{
    assertMainThread();
    // The editor reloads the document it shows, or lets it go when the load took it out.
    emit documentsDidLoad(docIDs);

    // Whether the editor shows one of them or not: an inverse recorded before the load would
    // write old values over the content the load brought.
    for (const QString &id : docIDs) {
        // IDs of folders and of documents no longer in the store fail the cast and are skipped.
        const auto document = std::dynamic_pointer_cast<DMDocument>(m_store.docByID(id));
        if (document && document->undoManager())
            document->undoManager()->removeAllActions();
    }
}

void LNFileManagerViewModel::storeTreeChanged()
{
    assertMainThread();
    // False because this refresh should not announce itself; storeDataWillLoad sends the
    // will-update call when a load begins.
    dataUpdatedWithWillEvent(false);
}

void LNFileManagerViewModel::storeSettingsChanged()
{
    assertMainThread();
    const auto settings = std::dynamic_pointer_cast<DMAppSettings>(m_store.appSettings());
    if (!settings)
        return;
    // The service may not exist, in which case the setting has nothing to switch, but observers
    // are still told below.
    if (KSSyncService *cloudFolder = KSSyncManager::instance().serviceByID(KSSyncServiceIDs::CloudFolder))
        cloudFolder->setEnabled(settings->useCloudFolder());
    postServiceStateChanged();
}

void LNFileManagerViewModel::storeImportedDoc(const QString &docID)
{
    assertMainThread();
    if (docID.isEmpty())
        return;
    const auto document = std::dynamic_pointer_cast<DMDocument>(itemById(docID));
    LNFileManagerViewModelDelegate *target = fileManagerDelegate();
    if (!document || !target)
        return;
    target->modelProposesDocument(this, document);
    // The plain delegate needs no check of its own: the list side above was found by casting it,
    // so it exists.
    delegate()->modelShouldSelectRows({indexOfItem(document)});
}

// ---- the sync manager's news -------------------------------------------------------------------

void LNFileManagerViewModel::syncStarted()
{
    assertMainThread();
    if (LNFileManagerViewModelDelegate *target = fileManagerDelegate())
        target->outlineViewModelDidStartSync(this);
}

void LNFileManagerViewModel::syncEnded()
{
    assertMainThread();
    if (LNFileManagerViewModelDelegate *target = fileManagerDelegate())
        target->outlineViewModelDidFinishSync(this);
    emit updateFinished();
}

void LNFileManagerViewModel::syncFailed()
{
    assertMainThread();
    // The delegate gets the same call as after a success, so that what it began at the start of
    // the sync also ends on failure; the signal tells the two apart.
    if (LNFileManagerViewModelDelegate *target = fileManagerDelegate())
        target->outlineViewModelDidFinishSync(this);
    emit updateFailed();
}

void LNFileManagerViewModel::syncServiceLinked(const QString &)
{
    assertMainThread();
    postServiceStateChanged();
}

void LNFileManagerViewModel::syncServiceLinkFailed(const QString &)
{
    assertMainThread();
    postServiceStateChanged();
}

void LNFileManagerViewModel::syncServiceUnlinked(const QString &)
{
    assertMainThread();
    postServiceStateChanged();
}

// Carries no service ID or state, so observers have to ask for the current state themselves.
void LNFileManagerViewModel::postServiceStateChanged()
{
    KSNotificationCenter::defaultCenter().postNotification(ServiceStateChangedNotification);
}

// ---- the store's tree reports ------------------------------------------------------------------

void LNFileManagerViewModel::treeEvent(const KSTreeEvent &event)
{
    if (isListItem(event.item()))
        KSOutlineViewModel::treeEvent(event);
}

void LNFileManagerViewModel::treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event,
                                               const KSTreeItemList &items)
{
    if (event == KSTreeItemEventTypeAdd) {
        // Marked before the base class handles the report, so whatever reacts to it already finds
        // the nodes modified and with rebuilt paths.
        for (const KSTreeItemPtr &added : items)
            markReinsertedForSaving(added);
    }
    KSOutlineViewModel::treeItemsDidEvent(item, event, items);
}

void LNFileManagerViewModel::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (event == KSTreeItemEventTypeAdd)
        markReinsertedForSaving(item);
    KSOutlineViewModel::treeItemDidEvent(item, event);
}

// Also reached for each change of a batch, which may be a row's.
void LNFileManagerViewModel::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                       const QString &key,
                                                       const QVariant &oldValue,
                                                       const QVariant &newValue)
{
    // treeEvent's filter does not cover calls that arrive here directly, so the test is repeated;
    // without it, edits of rows inside a document would enter the list's undo history.
    if (!isListItem(item))
        return;
    // The modification time follows the edits inside a document: it is no change of the user's to
    // undo in the list.
    KSUndoManager *undo = key == DMDocument::lastModificationTimeKey().name ? undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    KSOutlineViewModel::treeItemPropertyDidChange(item, key, oldValue, newValue);
    // Must pair with the disabling above, on the same manager: one left out would keep later
    // changes, such as a new title, from being undoable.
    if (undo)
        undo->enableUndoRegistration();
    // The setting changes how all document rows look although none of them changed, so the
    // delegate is told to update the list as a whole.
    if (key == kShowModificationDateKey) {
        if (KSOutlineViewModelDelegate *target = delegate())
            target->outlineViewModelDidUpdate(this);
    }
}
