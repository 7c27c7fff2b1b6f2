/*
 * Takes in outline files from disk and the answers of another edition, and hands both to the
 * document store. Files that arrive before the store holds its data wait in a queue, which the
 * load notification works off. Refusals from the file check, the store or its callbacks go to one
 * reporter, which by default logs them and gathers them for a single alert. Incoming URLs are
 * tried as transfer answers while a request is outstanding; the others go to the sync side's
 * handler. The environment can replace the store, the sync calls and the reporter.
 */
#include "LNExportManager.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/core/SharedInstance.h"
#include "foundation/system/AlertBlocks.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/document/DMDocumentOPML.h"
#include "model/document/OPMLTextDecoder.h"
#include "store/KSDocumentManager.h"
#include "platform/KSNotificationCenter.h"
#include "sync/KSSyncManager.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

LNExportManager &LNExportManager::instance()
{
    return SharedInstance<LNExportManager>::get();
}

void LNExportManager::setInstance(LNExportManager *manager)
{
    SharedInstance<LNExportManager>::setDouble(manager);
}

// The base is initialised first, so it reads the store pointer before the environment is moved
// into the member.
LNExportManager::LNExportManager(Environment environment)
    : KSExportManager(environment.store)
    , m_environment(std::move(environment))
{
    // Only handlers left empty get a default. These lambdas fetch the sync manager when called, so
    // building this object does not touch it.
    if (!m_environment.hasDocsWithCompletion) {
        m_environment.hasDocsWithCompletion = [](std::function<void(bool)> completion) {
            KSSyncManager::instance().hasDocsWithCompletion(std::move(completion));
        };
    }
    if (!m_environment.handleOpenURL)
        m_environment.handleOpenURL = [](const QUrl &url) { return KSSyncManager::instance().handleOpenURL(url); };
    if (!m_environment.reportImportError)
        m_environment.reportImportError = [this](const KSError &error) { reportImportError(error); };
    KSNotificationCenter::defaultCenter().addObserver(static_cast<const void *>(this),
                                                      LNFileManagerViewModel::DidFinishLoadingNotification,
                                                      [this](const KSNotification &) { tryToExportAllFiles(); });
}

LNExportManager::~LNExportManager()
{
    // The observer's block holds a plain this, so it must be removed, under the same key, before
    // the object goes.
    KSNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

// ---- file import ---------------------------------------------------------------------------------

bool LNExportManager::importFileAtPath(const QString &path, bool deleteSource)
{
    return importFile(path, KSIndexPath{0}, deleteSource);
}

bool LNExportManager::importFile(const QString &path, const KSIndexPath &indexPath,
                                                            bool deleteSource)
{
    // True means the file was accepted, perhaps only queued; it does not say that the import
    // succeeded. A name of the wrong form is refused without a report.
    const LNExportStructure structure{path, indexPath, deleteSource};
    if (!canExport(structure))
        return false;
    // Before anything waits on it or reads it: a pipe, a device, a folder or a file over the cap
    // is refused here, also before the first load.
    if (const KSError refusal = KSOutsideFile::check(path)) {
        m_environment.reportImportError(refusal);
        return false;
    }
    exportStructure(structure);
    return true;
}

bool LNExportManager::canExport(const LNExportStructure &structure)
{
    const QString name = structure.filePath.mid(structure.filePath.lastIndexOf(u'/') + 1);
    // The name must have exactly one dot and a lower-case ending: "notes.opml" gives two parts and
    // passes, "my.notes.opml" gives three, and "notes.OPML" does not match.
    const QStringList parts = name.split(u'.');
    return parts.size() == 2 && (parts[1] == u"opml"_s || parts[1] == u"lnd"_s);
}

bool LNExportManager::hasBeenDocumentManagerLoaded() const
{
    return store().data() != nullptr;
}

void LNExportManager::exportStructure(const LNExportStructure &structure)
{
    // Queued files come back through this method from tryToExportAllFiles, with their target path
    // and delete flag unchanged.
    if (!hasBeenDocumentManagerLoaded()) {
        m_filesArrayForImport << structure;
        return;
    }
    const QString extension = QFileInfo(structure.filePath).suffix();
    if (extension == u"opml"_s) {
        if (!addOPMLDocument(structure.path, structure.filePath,
                             structure.deleteAfterImport))
            KSLog::log(u"WARNING::Failed to import opml file"_s);
    } else if (extension == u"lnd"_s) {
        KSError refusal;
        // The refusal is read when the store does not take the file; the callback reports an error
        // of the import itself. Its QPointer turns null when m_context is destroyed, which keeps a
        // late callback off a dead manager.
        const bool taken = store().importDocument(
            QUrl::fromLocalFile(structure.filePath), structure.path, false,
            [this, alive = QPointer(&m_context)](const QString &, const KSError &error) {
                if (alive && error)
                    m_environment.reportImportError(error);
            },
            &refusal);
        if (!taken && refusal)
            m_environment.reportImportError(refusal);
    }
}

void LNExportManager::tryToExportAllFiles()
{
    // While the data is absent the queue stays for the next notification; going on would only put
    // each file back into it.
    if (!hasBeenDocumentManagerLoaded())
        return;
    // Taken first: an import may run the event loop, and a request arriving meanwhile goes
    // straight in rather than into a queue that is being worked off.
    const QList<LNExportStructure> queued = std::exchange(m_filesArrayForImport, {});
    for (const LNExportStructure &structure : queued)
        exportStructure(structure);
}

std::optional<QString> LNExportManager::encodeStringAtPath(const QString &path)
{
    // A read error skips the decoding. The caller gets no value either way and cannot tell an
    // unreadable file from one that does not decode.
    const KSOutsideFile::Contents contents = KSOutsideFile::read(path);
    const std::optional<OPMLTextDecoder::Text> decoded =
        contents.error ? std::nullopt : OPMLTextDecoder::decode(contents.data);
    if (!decoded)
        return std::nullopt;
    return decoded->text;
}

bool LNExportManager::addOPMLDocument(const KSIndexPath &indexPath,
                                                                   const QString &filePath, bool deleteSource)
{
    KSError refusal;
    const bool taken = store().importOpml(
        QUrl::fromLocalFile(filePath), indexPath,
        [this, alive = QPointer(&m_context), filePath, deleteSource](const QString &id, const KSError &error) {
            if (!alive)
                return;
            // Without an ID there is no document to announce, and the source file stays.
            if (id.isEmpty()) {
                m_environment.reportImportError(error);
                return;
            }
            // Here a document exists but is empty, so it is not announced and the source file is
            // kept.
            if (error.domain == QLatin1String(DMDocumentOPML::kOPMLErrorDomain)
                && error.code == DMDocumentOPML::OPMLErrorNotText) {
                KSLog::log(u"WARNING::OPML file gave no text, its document stays empty: %1"_s.arg(filePath));
                return;
            }
            // Posted even when an error came with the ID: the document exists, and only the
            // deletion below depends on a full read.
            KSNotificationCenter::defaultCenter().postNotification(
                LNFileManagerViewModel::DidExportDocumentNotification, nullptr,
                {{LNFileManagerViewModel::DocumentIDKey, id}});
            if (!deleteSource)
                return;
            // The source goes only when its outline is in the document whole.
            if (!error.isNull()) {
                KSLog::log(u"WARNING::OPML file kept, it could not be read whole: %1\n%2"_s.arg(
                    filePath, error.localizedDescription));
                return;
            }
            // Removing also fails when the file has already gone, so only a file that is still
            // there is logged.
            if (!QFile::remove(filePath) && QFile::exists(filePath))
                KSLog::log(u"ERROR::Unable to remove imported file %1"_s.arg(filePath));
        },
        &refusal);
    if (!taken && refusal)
        m_environment.reportImportError(refusal);
    return taken;
}

void LNExportManager::reportImportError(const KSError &error)
{
    KSLog::log(u"WARNING::Import not taken: %1"_s.arg(error.localizedDescription));
    // An error without text is only logged; in the alert it would be an empty line.
    if (error.localizedDescription.isEmpty())
        return;
    // The refusals of one drop or one pick come together, in one alert. Such a batch is handed
    // over last first (so that its files end up in order), and its refusals are listed in its
    // own order.
    if (m_importErrorsToShow.isEmpty())
        QTimer::singleShot(0, &m_context, [this] { showImportErrors(); });
    // Refusals arriving as c, b, a are each put in front and so read a, b, c. This must follow the
    // emptiness test above, or the timer would never start.
    m_importErrorsToShow.prepend(error.localizedDescription);
}

void LNExportManager::showImportErrors()
{
    // The list is emptied before the alert opens, so a refusal reported while it is up starts a
    // new batch with its own timer.
    const QStringList errors = std::exchange(m_importErrorsToShow, {});
    if (errors.isEmpty())
        return;
    AlertBlocks::showAlert(
        QApplication::activeWindow(),
        errors.size() == 1 ? QCoreApplication::translate("LNOSXExportManager", "The file could not be imported.")
                           : QCoreApplication::translate("LNOSXExportManager", "Some files could not be imported."),
        errors.join(u'\n'), AlertBlocks::AlertStyle::Warning, {},
        {QCoreApplication::translate("LNOSXExportManager", "OK")}, {}, {});
}

// ---- transfer ------------------------------------------------------------------------------------

void LNExportManager::importDocsFromOtherVersions()
{
    importFromOtherVersions(QApplication::activeWindow());
}

void LNExportManager::checkHasAppAnyContent(std::function<void(bool)> completion)
{
    m_environment.hasDocsWithCompletion(std::move(completion));
}

bool LNExportManager::handleOpenURL(const QUrl &url)
{
    if (isRequestOutstanding() && isEmptyAnswer(url)) {
        setRequestOutstanding(false);
        reportImportedCount(0);
        return true;
    }
    // A bare "/post" without a query also passes here: it imports nothing and ends the request
    // with a count of 0.
    if (isRequestOutstanding() && isDocsFromFirstVersion(url)) {
        // Cleared before the import, so a second answer arriving during or after it is not
        // imported again but goes on to the handler below.
        setRequestOutstanding(false);
        importDocsFromOtherVersion(url);
        return true;
    }
    return m_environment.handleOpenURL(url);
}
