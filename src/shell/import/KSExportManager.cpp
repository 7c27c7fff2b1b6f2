/*
 * Carries a one-time document transfer between editions: find another installed edition, ask the
 * user, open a request URL, then read documents out of the URL that comes back. The request fixes
 * the answer mode, and the later import reads it to choose between writing files and creating
 * documents. Recognising an incoming URL as an answer and clearing the outstanding mark are left
 * to subclasses, since the base takes no URL. Callbacks of the offer hold a weak reference to the
 * manager and do nothing once it is gone.
 */
#include "KSExportManager.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/core/ObjectCompleteOnce.h"
#include "foundation/core/ObjectPlus.h"
#include "foundation/system/AlertBlocks.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "model/archive/KSAtomicFile.h"
#include "store/KSDocumentManager.h"
#include "services/analytics/KSAnalytics.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kAnswerPath = u"/post"_s;
constexpr qsizetype kDocumentIDLength = 36;

// The query as it came, escapes kept: the values are split out before they are decoded, so an
// encoded "&" or "=" inside a text never splits it.
QString rawQuery(const QUrl &url)
{
    return url.query(QUrl::FullyEncoded);
}

bool isAnswer(const QUrl &url)
{
    return url.isValid() && url.path() == kAnswerPath;
}

// "key=value" with both sides non-empty.
std::optional<std::pair<QString, QString>> keyValue(QStringView field)
{
    // A second "=" gives three sides and refuses the field, so a value must have its own "="
    // encoded: "title=a%3Db" passes, "title=a=b" does not.
    const QList<QStringView> sides = field.split(u'=');
    if (sides.size() != 2 || sides[0].isEmpty() || sides[1].isEmpty())
        return std::nullopt;
    return std::pair{sides[0].toString(), sides[1].toString()};
}

// Decodes percent escapes only; a "+" stays a plus sign.
QString percentDecoded(const QString &value)
{
    return QUrl::fromPercentEncoding(value.toUtf8());
}

QString translated(const char *text)
{
    return QCoreApplication::translate("KSOSXExportManager", text);
}

}  // namespace

const QString KSExportManager::ImportedFromPreviousVersionKey = u"ImportedFromPreviousVersion"_s;

KSExportManager::KSExportManager(KSDocumentManager *store)
    : m_store(store)
{
}

KSExportManager::~KSExportManager() = default;

KSDocumentManager &KSExportManager::store() const
{
    return m_store ? *m_store : KSDocumentManager::instance();
}

// ---- forms ---------------------------------------------------------------------------------------

QString KSExportManager::eventUrlForScheme(const QString &scheme)
{
    return u"%1:///post?GetEvents_BackUrl=%2"_s.arg(scheme, BundleAppParameters::appUrlScheme());
}

bool KSExportManager::isEmptyAnswer(const QUrl &url)
{
    if (!isAnswer(url))
        return false;
    // "NoEvents" alone gives one part with one component. "NoEvents=1" gives two components and
    // "NoEvents&a" two parts, so both are refused.
    const QStringList parts = rawQuery(url).split(u'&');
    if (parts.size() != 1)
        return false;
    const QStringList components = parts.first().split(u'=');
    return components.size() == 1 && components.first() == u"NoEvents"_s;
}

bool KSExportManager::isDocsFromFirstVersion(const QUrl &url)
{
    if (!isAnswer(url))
        return false;
    const QString query = rawQuery(url);
    // "&&title=a&message=b" splits into an empty part, which is skipped, and "title=a&message=b".
    // One malformed part refuses the whole URL.
    for (const QStringView part : QStringView(query).split(u"&&"_s)) {
        if (part.isEmpty())
            continue;
        const QList<QStringView> fields = part.split(u'&');
        if (fields.size() != 2)
            return false;
        const auto title = keyValue(fields[0]);
        const auto message = keyValue(fields[1]);
        if (!title || title->first != u"title"_s || !message || message->first != u"message"_s)
            return false;
    }
    return true;
}

QList<KSExportManager::AnswerDocument> KSExportManager::documentsOfAnswer(const QUrl &url)
{
    QList<AnswerDocument> documents;
    if (!isAnswer(url))
        return documents;
    const QString query = rawQuery(url);
    // Looser than isDocsFromFirstVersion: the fields may come in either order, unknown or
    // malformed ones are passed over, and a repeated key keeps its last value.
    for (const QStringView part : QStringView(query).split(u"&&"_s, Qt::SkipEmptyParts)) {
        AnswerDocument document;
        for (const QStringView field : part.split(u'&')) {
            const auto pair = keyValue(field);
            if (!pair)
                continue;
            if (pair->first == u"message"_s)
                document.message = percentDecoded(pair->second);
            else if (pair->first == u"title"_s)
                document.title = percentDecoded(pair->second);
        }
        if (!document.title.isEmpty() && !document.message.isEmpty())
            documents << document;
    }
    return documents;
}

bool KSExportManager::isDocumentFileName(const QString &name)
{
    if (name.size() != kDocumentIDLength)
        return false;
    // Barring separators keeps the path inside the folder, and barring the dot rules out
    // extensions. The form of an ID is not checked further, so 36 letters pass.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return c != u'/' && c != u'.' && c != u'\\' && c.isPrint();
    });
}

// ---- the offer -----------------------------------------------------------------------------------

QList<KSExportAppStructure> KSExportManager::exportStructuresArray() const
{
    return {};
}

void KSExportManager::checkHasAppAnyContent(std::function<void(bool)> completion)
{
    completion(false);
}

QString KSExportManager::exportViewTitle() const
{
    return u"Export"_s;
}

QString KSExportManager::previousVersionSchemeWord() const
{
    return {};
}

std::optional<KSExportAppStructure> KSExportManager::exportAppStructure() const
{
    const QString own = BundleAppParameters::bundleIdentifier();
    const QList<KSExportAppStructure> editions = exportStructuresArray();
    const auto ownEntry = std::find_if(editions.begin(), editions.end(),
                                       [&](const KSExportAppStructure &app) { return app.bundleIdentifier == own; });
    if (ownEntry == editions.end())
        return std::nullopt;
    // The list order sets the preference: with A, own, B, C this tries B, then C, and never A. An
    // own entry in last place leaves none to try.
    for (auto app = std::next(ownEntry); app != editions.end(); ++app) {
        if (app->canOpen())
            return *app;
    }
    return std::nullopt;
}

void KSExportManager::importFromOtherVersions(QWidget *window)
{
    // The edition is chosen first, so without a candidate the content check is not started. The
    // window is held in a QPointer because it may close before the answer comes.
    ObjectCompleteOnce::completeBlockOnce(
        [this, window = QPointer(window)] {
            const std::optional<KSExportAppStructure> app = exportAppStructure();
            if (!app)
                return;
            // The answer may come on the sync thread; the alert and the request belong to the main one.
            checkHasAppAnyContent([this, alive = std::weak_ptr(m_alive), window, app = *app](bool hasContent) {
                // m_alive is tested only after the hop to the main thread, where the manager
                // lives. A test made on the sync thread could be out of date by the time this
                // block runs.
                ObjectPlus::performBlockOnMainThread([this, alive, window, app, hasContent] {
                    if (!hasContent && !alive.expired())
                        offerImport(window, app);
                });
            });
        },
        ImportedFromPreviousVersionKey);
}

void KSExportManager::offerImport(QWidget *window, const KSExportAppStructure &app)
{
    AlertBlocks::showTitledAlert(
        window, exportViewTitle(), translated("Would you like to import your existing data?"), QString(),
        AlertBlocks::AlertStyle::Informational, QString(), {translated("No"), translated("Import")},
        [this, alive = std::weak_ptr(m_alive), app](int button) {
            // Buttons count from 0 in list order, so 1 is "Import".
            if (button == 1 && !alive.expired())
                requestToApp(app);
        },
        [] {});
}

void KSExportManager::requestToApp(const KSExportAppStructure &app)
{
    const QString word = previousVersionSchemeWord();
    // The empty word has to be ruled out first: every string contains the empty string, so the
    // base's word would put each edition in document mode.
    m_answerMode = !word.isEmpty() && app.urlScheme.contains(word) ? AnswerMode::Documents : AnswerMode::Files;
    // Mode and mark are set before the URL is opened, so both are in place whenever the answer
    // arrives.
    m_requestOutstanding = true;
    openURLInWorkspace(QUrl(eventUrlForScheme(app.urlScheme)));
}

// ---- answers -------------------------------------------------------------------------------------

bool KSExportManager::handleOpenURL(const QUrl &)
{
    return false;
}

void KSExportManager::reportImportedCount(qsizetype count)
{
    KSAnalytics::instance().sendEvent(u"Upgrade"_s, u"Imported docs"_s, u"Docs count"_s,
                                      double(count));
}

bool KSExportManager::importDocsFromOtherVersion(const QUrl &url)
{
    qsizetype count = 0;
    const bool files = m_answerMode == AnswerMode::Files;
    // Only documents really written or created are counted; a failed one is passed over and the
    // rest go on.
    for (const AnswerDocument &document : documentsOfAnswer(url)) {
        if (files) {
            if (writeDocumentFile(document.title, document.message))
                ++count;
        } else if (store().importDocumentText(document.title, document.message, QString(),
                                              0)) {
            ++count;
        }
    }
    // The files were written without going through the store, so one scan after the last of them
    // lets it find them all. Document mode creates its documents in the store itself.
    if (files)
        store().scanDocumentsFolder();
    reportImportedCount(count);
    return true;
}

bool KSExportManager::writeDocumentFile(const QString &name, const QString &content) const
{
    // Only a document's own file: the store's "struct" and ".app.settings" and anything else the
    // other edition names stay as they are, and nothing lands outside the folder.
    if (!isDocumentFileName(name)) {
        // The name comes from the other edition and may have any length, so the log takes at most
        // 80 characters of it.
        KSLog::log(u"WARNING::Transferred document skipped, not a document file name: %1"_s.arg(name.left(80)));
        return false;
    }
    const QString folder = store().documentsFolder();
    // An empty folder would make QDir use the current directory, and the file would land there.
    if (folder.isEmpty())
        return false;
    KSAtomicFile file(QDir(folder).filePath(name));
    // Keeps a document already stored under this ID from being overwritten by the transferred one.
    file.setReplacesExisting(false);
    if (!file.write(content.toUtf8())) {
        KSLog::log(u"WARNING::Transferred document not written: %1"_s.arg(file.errorString()));
        return false;
    }
    return true;
}
