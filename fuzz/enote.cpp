// Fuzz target of the Evernote note reader: any note content must be read into a document (or
// refused) without a crash, leave a row tree whose IDs are all different, and be rewritten by
// replacing its list without a crash.
#include "sync/KSSyncServiceDataSource.h"
#include "sync/evernote/KSEvernoteService.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"
#include "platform/KSUserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Given to the document and passed to updateDocWithNote below; the two must agree for the note to
// reach that document.
const QString kDocID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

class TreeDataSource : public KSSyncServiceDataSource
{
public:
    // Stays the same object for the whole run; only its children change between inputs.
    std::shared_ptr<DMFolder> tree = KSTreeItem::create<DMFolder>();

    QString documentsFolder() override { return {}; }
    std::function<bool(const QString &)> ftValidationBlock() override
    {
        return [](const QString &) { return true; };
    }
    bool canMergeConflictVersionsForItem(const QString &) override { return true; }
    KSTreeItemPtr docsTreeToSyncWithEvernote() override { return tree; }
};

// Aborts rather than asserts, so the check also holds in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir home;
    // Set before the application object and any settings exist, so that paths derived from these
    // variables fall inside the temporary folder.
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(variable, QFile::encodeName(home.path()));
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // These statics are built at the first input and reused by later ones. The service keeps
    // pointers to defaults and source, so both must outlive each call.
    static QTemporaryDir folder;
    static KSUserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    static TreeDataSource source;
    static KSEvernoteService *service = [] {
        KSEvernoteService::Setup setup;
        setup.sync.userDefaults = &defaults;
        setup.sync.timerDelay = std::nullopt;
        auto *made = new KSEvernoteService(setup);
        made->setDataSource(&source);
        return made;
    }();
    // Without this, documents of earlier inputs would pile up in the tree, all with the same ID.
    source.tree->deleteAllChildren();
    const auto doc = std::static_pointer_cast<DMDocument>(DMDocumentsFactory().createDocument());
    doc->setID(kDocID);
    source.tree->addChild(doc);

    KSEvernoteNote note;
    note.guid = QStringLiteral("guid");
    // Invalid UTF-8 becomes replacement characters, so arbitrary bytes still give a usable string.
    note.content = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The result is dropped: only a crash while parsing matters here.
    KSEvernoteService::docIDFromNoteContent(note.content);
    service->updateDocWithNote(kDocID, note);
    QSet<QString> ids;
    const KSTreeItemList rows = doc->context()->allElementsArray();
    for (const KSTreeItemPtr &row : rows)
        ids.insert(row->ID());
    // The set folds duplicates: three rows with IDs A, B, B give 2 against 3 and abort.
    require(ids.size() == rows.size(), "a row ID stands twice");
    service->buildNoteContent(doc, note.content);
    return 0;
}
