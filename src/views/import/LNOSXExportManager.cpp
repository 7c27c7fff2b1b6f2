/*
 * Brings outline and document files into the store and handles the URLs that answer a transfer
 * request. A file is first judged by its name, then imported at once or, while the store has no
 * data, queued until the folder tree reports that it has finished loading. Outline files become a
 * new document filled by the OPML reader, whose completion announces the document and may remove
 * the source; the other kind is handed to the store. URLs that answer no outstanding request go on
 * to the environment's handler.
 */
#include "LNOSXExportManager.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentOPML.h"
#include "model/document/OPMLTextDecoder.h"
#include "model/store/KSDocumentManager.h"
#include "platform/KSNotificationCenter.h"
#include "sync/KSSyncManager.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

LNOSXExportManager *s_instance = nullptr;

}  // namespace

LNOSXExportManager &LNOSXExportManager::instance()
{
    // A manager set through setInstance wins, and the shared one is not even built until a call
    // finds none set. The pointer is not owned, so whoever sets it passes null before destroying
    // that manager.
    if (s_instance)
        return *s_instance;
    static LNOSXExportManager shared;
    return shared;
}

void LNOSXExportManager::setInstance(LNOSXExportManager *manager)
{
    s_instance = manager;
}

// The base is initialised before the members, so it reads environment.store before the environment
// is moved from.
LNOSXExportManager::LNOSXExportManager(Environment environment)
    : KSOSXExportManager(environment.store)
    , m_environment(std::move(environment))
{
    if (!m_environment.hasDocsWithCompletion) {
        m_environment.hasDocsWithCompletion = [](std::function<void(bool)> completion) {
            KSSyncManager::instance().hasDocsWithCompletion(std::move(completion));
        };
    }
    if (!m_environment.handleOpenURL)
        m_environment.handleOpenURL = [](const QUrl &url) { return KSSyncManager::instance().handleOpenURL(url); };
    // Works off the files queued before the store had its data. The block captures this, so the
    // destructor has to remove the observer.
    KSNotificationCenter::defaultCenter().addObserver(static_cast<const void *>(this),
                                                      LNFileManagerViewModel::DidFinishLoadingNotification,
                                                      [this](const KSNotification &) { tryToExportAllFiles(); });
}

LNOSXExportManager::~LNOSXExportManager()
{
    KSNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

// ---- file import ---------------------------------------------------------------------------------

bool LNOSXExportManager::importFileAtPath(const QString &path, bool deleteSource)
{
    // The one-element path 0 is the first place at the top level.
    return importFileAtPathToPathDeleteSource(path, KSIndexPath{0}, deleteSource);
}

bool LNOSXExportManager::importFileAtPathToPathDeleteSource(const QString &path, const KSIndexPath &indexPath,
                                                            bool deleteSource)
{
    const LNExportStructure structure{path, indexPath, deleteSource};
    // True means only that the name was accepted: the file may still be waiting in the queue, and
    // a later failure is logged, not returned.
    if (!canExportUsingExportStructure(structure))
        return false;
    exportUsingExportStructure(structure);
    return true;
}

bool LNOSXExportManager::canExportUsingExportStructure(const LNExportStructure &structure)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole string.
    const QString name = structure.filePath.mid(structure.filePath.lastIndexOf(u'/') + 1);
    const QStringList parts = name.split(u'.');
    // The name must have exactly one dot and a lower-case extension: "plan.opml" gives two parts
    // and passes, "plan.v2.opml" gives three and is refused.
    return parts.size() == 2 && (parts[1] == u"opml"_s || parts[1] == u"lnd"_s);
}

bool LNOSXExportManager::hasBeenDocumentManagerLoaded() const
{
    return store().data() != nullptr;
}

void LNOSXExportManager::exportUsingExportStructure(const LNExportStructure &structure)
{
    if (!hasBeenDocumentManagerLoaded()) {
        m_filesArrayForImport << structure;
        return;
    }
    const QString extension = QFileInfo(structure.filePath).suffix();
    if (extension == u"opml"_s) {
        if (!addOPMLDocumentToPathUsingFileDeleteSource(structure.path, structure.filePath,
                                                        structure.deleteAfterImport))
            KSLog::log(u"WARNING::Failed to import opml file"_s);
    } else if (extension == u"lnd"_s) {
        store().importDocAtURLToIndexPathDeleteSource(QUrl::fromLocalFile(structure.filePath), structure.path, false);
    }
}

void LNOSXExportManager::tryToExportAllFiles()
{
    // Leaves the queue untouched when the notification comes before the store has data, so a later
    // one can still work it off.
    if (!hasBeenDocumentManagerLoaded())
        return;
    // Taken first: an import may run the event loop, and a request arriving meanwhile goes
    // straight in rather than into a queue that is being worked off.
    const QList<LNExportStructure> queued = std::exchange(m_filesArrayForImport, {});
    for (const LNExportStructure &structure : queued)
        exportUsingExportStructure(structure);
}

std::optional<QString> LNOSXExportManager::encodeStringAtPath(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The bytes go to the decoder as they are, since the text's encoding is not known beforehand.
    // A file that cannot be opened and one that cannot be decoded both come back as nullopt.
    const std::optional<OPMLTextDecoder::Text> decoded = OPMLTextDecoder::decode(file.readAll());
    if (!decoded)
        return std::nullopt;
    return decoded->text;
}

bool LNOSXExportManager::addOPMLDocumentToPathUsingFileDeleteSource(const KSIndexPath &indexPath,
                                                                   const QString &filePath, bool deleteSource)
{
    // The document is created before the file is read, so its place in the tree is taken even if
    // the file turns out to give no text.
    const auto document = std::dynamic_pointer_cast<DMDocument>(store().createNewDocAtPath(false, indexPath));
    if (!document)
        return false;
    if (const auto settings = std::dynamic_pointer_cast<DMAppSettings>(store().appSettings()))
        document->configureWithDefaultParams(*settings);

    const std::optional<QString> text = encodeStringAtPath(filePath);
    // Still a success for the caller, as the document exists. Returning before the reader starts
    // also means the source file is kept, whatever deleteSource says.
    if (!text || text->isEmpty()) {
        KSLog::log(u"WARNING::OPML file gave no text, its document stays empty: %1"_s.arg(filePath));
        return true;
    }
    // The completion holds the document by shared pointer and its own copy of the path, so both
    // last until it has run.
    DMDocumentOPML::configureDocumentWithOPMLStringCompletionBlock(
        document, *text, [document, filePath, deleteSource](const KSError &error) {
            // Posted on an error too, so observers also learn of a document that was filled only
            // in part.
            KSNotificationCenter::defaultCenter().postNotification(
                LNFileManagerViewModel::DidExportDocumentNotification, nullptr,
                {{LNFileManagerViewModel::DocumentIDKey, document->ID()}});
            if (!deleteSource)
                return;
            // The source goes only when its outline is in the document whole.
            if (!error.isNull()) {
                KSLog::log(u"WARNING::OPML file kept, it could not be read whole: %1\n%2"_s.arg(
                    filePath, error.localizedDescription));
                return;
            }
            // A failed removal is logged only if the file is still there; one that has already
            // gone needs no message.
            if (!QFile::remove(filePath) && QFile::exists(filePath))
                KSLog::log(u"ERROR::Unable to remove imported file %1"_s.arg(filePath));
        });
    return true;
}

// ---- transfer ------------------------------------------------------------------------------------

void LNOSXExportManager::importDocsFromOtherVersions()
{
    importDocsFromOtherVersionsWithWindow(QApplication::activeWindow());
}

void LNOSXExportManager::checkHasAppAnyContent(std::function<void(bool)> completion)
{
    m_environment.hasDocsWithCompletion(std::move(completion));
}

bool LNOSXExportManager::handleOpenURL(const QUrl &url)
{
    // Both kinds of answer count only while a request is outstanding. The flag is cleared before
    // the answer is acted on, so the same URL arriving again goes to the environment's handler
    // instead of being imported twice.
    if (isRequestOutstanding() && isEmptyAnswer(url)) {
        setRequestOutstanding(false);
        reportImportedCount(0);
        return true;
    }
    if (isRequestOutstanding() && isDocsFromFirstVersion(url)) {
        setRequestOutstanding(false);
        importDocsFromOtherVersion(url);
        return true;
    }
    return m_environment.handleOpenURL(url);
}
