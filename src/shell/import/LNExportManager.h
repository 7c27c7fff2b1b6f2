// The import of outline files into the folder tree, and the transfer between this program's
// editions (see KSExportManager) with this program's edition list and checks.
//
// Files come from the desktop (opened with the program), the open panel and drops on the folder
// tree; each becomes one LNExportStructure. An OPML file becomes a new document filled from its
// text; a document file ("lnd") is imported by the store. A request made before the store's
// first load waits, in order, until the documents list reports that load.
//
// Every file is looked at when it is asked for: only a regular file within the program's size
// cap is taken (KSOutsideFile); anything else is refused at once with a message naming it, and
// changes nothing. The store reads the files taken on its file-processing thread, never here, and
// they land in the order they were asked for; one that fails there is reported the same way.
// One shared instance (instance()); main thread only.
#pragma once

#include "KSExportManager.h"
#include "LNExportStructure.h"
#include "foundation/core/KSError.h"

#include <QObject>
#include <QStringList>

#include <optional>

class LNExportManager : public KSExportManager
{
public:
    // What the manager works with; ofBuild() gives the program's.
    struct Environment
    {
        KSDocumentManager *store = nullptr;        // none: the program's store
        QList<KSExportAppStructure> editions;      // this program's own first, then the other
        QString previousVersionSchemeWord;
        QString productName;
        // The sync side: whether the user's cloud holds documents (the answer may come on any
        // thread), and the URL events that are not transfer answers.
        std::function<void(std::function<void(bool)>)> hasDocsWithCompletion;
        std::function<bool(const QUrl &)> handleOpenURL;
        // Tells the user why a file was not imported; none: an alert over the active window,
        // one for the refusals of one turn of the event loop.
        std::function<void(const KSError &)> reportImportError;

        static Environment ofBuild();
    };

    // The shared manager, made on first use with the build's environment.
    static LNExportManager &instance();
    // Tests put their own manager in place of the shared one; nullptr brings the shared one back.
    static void setInstance(LNExportManager *manager);

    explicit LNExportManager(Environment environment = Environment::ofBuild());
    ~LNExportManager() override;

    // ---- file import -------------------------------------------------------------------------
    // True when the file was taken (imported now or queued); a name other than "<name>.opml" or
    // "<name>.lnd" is refused without a word, a file that may not be read with its message.
    bool importFileAtPath(const QString &path, bool deleteSource = false);
    bool importFile(const QString &path, const KSIndexPath &indexPath, bool deleteSource);
    static bool canExport(const LNExportStructure &structure);
    void exportStructure(const LNExportStructure &structure);
    bool hasBeenDocumentManagerLoaded() const;
    // A new document at the index path with the defaults for new documents, filled from the
    // file's text in the background. False only when no document could be made.
    bool addOPMLDocument(const KSIndexPath &indexPath, const QString &filePath,
                         bool deleteSource);
    // The file's text, decoded by its byte-order mark or else the first encoding that reads it.
    // Reads the file (under KSOutsideFile's rules): not for the main thread.
    static std::optional<QString> encodeStringAtPath(const QString &path);
    // Works off the queue once the store has loaded.
    void tryToExportAllFiles();
    const QList<LNExportStructure> &filesArrayForImport() const { return m_filesArrayForImport; }

    // ---- transfer ----------------------------------------------------------------------------
    // The one-time offer over the application's active window.
    void importDocsFromOtherVersions();
    // A transfer answer while a request is outstanding (the first one only); every other URL goes
    // to the sync side, whose answer is returned.
    bool handleOpenURL(const QUrl &url) override;

protected:
    QList<KSExportAppStructure> exportStructuresArray() const override { return m_environment.editions; }
    void checkHasAppAnyContent(std::function<void(bool)> completion) override;
    QString exportViewTitle() const override { return m_environment.productName; }
    QString previousVersionSchemeWord() const override { return m_environment.previousVersionSchemeWord; }

private:
    void reportImportError(const KSError &error);
    void showImportErrors();

    Environment m_environment;
    QList<LNExportStructure> m_filesArrayForImport;
    QStringList m_importErrorsToShow;  // the refusals of this turn, for the one alert
    QObject m_context;                 // the imports' callbacks end with it
};
