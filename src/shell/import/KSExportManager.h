// The transfer of documents between editions of the program. Once per installation, at launch,
// the user is offered to take over the documents of another installed edition; on "Import" that
// edition is asked for them by opening its URL scheme, and it answers by opening a URL of ours:
//   request   "<their scheme>:///post?GetEvents_BackUrl=<our scheme>"
//   answers   "<our scheme>:///post?NoEvents"  (they have no documents), or
//             "<our scheme>:///post?" followed by "&&title=<name>&message=<text>" per document,
//             both values percent-encoded in UTF-8, "=" and "&" included.
// An answer is taken only while our request is outstanding, and only the first one. It is
// imported either as files written into the documents folder (file mode: the other edition
// sends its document files whole) or as new documents made from each text (document mode: the
// previous major version sends document texts that need converting).
//
// This class is the mechanism; LNExportManager gives it this program's editions and checks.
// Main thread only.
#pragma once

#include "KSExportAppStructure.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KSDocumentManager;
class QUrl;
class QWidget;

class KSExportManager
{
public:
    enum class AnswerMode { Files, Documents };

    // One document of a documents answer, its values decoded.
    struct AnswerDocument
    {
        QString title;
        QString message;
    };

    virtual ~KSExportManager();
    KSExportManager(const KSExportManager &) = delete;
    KSExportManager &operator=(const KSExportManager &) = delete;

    // ---- the forms of the transfer (pure; any input) ----------------------------------------
    // The request to the edition with that scheme, naming this program's own scheme to answer on.
    static QString eventUrlForScheme(const QString &scheme);
    // "/post" with the one query part "NoEvents".
    static bool isEmptyAnswer(const QUrl &url);
    // "/post" whose query parts (split at "&&") are each empty or exactly "title=<t>&message=<m>"
    // with both values non-empty; no query at all is an answer with no documents.
    static bool isDocsFromFirstVersion(const QUrl &url);
    // The documents of a "/post" answer that have both a non-empty title and content, in order.
    static QList<AnswerDocument> documentsOfAnswer(const QUrl &url);
    // A name that file mode writes: a document's file name as the store keeps them (its ID: 36
    // characters, no extension), nothing that could leave the folder or name another file.
    static bool isDocumentFileName(const QString &name);

    // ---- the one-time offer ------------------------------------------------------------------
    // Runs once per installation (the flag is set first, whatever comes of it): picks the edition
    // to ask, lets the sync side say whether the user's cloud already holds documents, and asks
    // the user, over window, whether to import.
    void importFromOtherVersions(QWidget *window);
    // The first installed edition listed after this program's own; none when there is none.
    std::optional<KSExportAppStructure> exportAppStructure() const;
    // Chooses the answer mode, marks the request outstanding and opens the request URL.
    void requestToApp(const KSExportAppStructure &app);

    // ---- answers -----------------------------------------------------------------------------
    // Base: takes no URL.
    virtual bool handleOpenURL(const QUrl &url);
    // Imports a documents answer in the current mode and reports the count; always true.
    bool importDocsFromOtherVersion(const QUrl &url);

    bool isRequestOutstanding() const { return m_requestOutstanding; }
    AnswerMode answerMode() const { return m_answerMode; }

    // The user-defaults key of the one-time offer.
    static const QString ImportedFromPreviousVersionKey;

protected:
    // The store that answers are imported into: the program's unless given.
    explicit KSExportManager(KSDocumentManager *store = nullptr);

    KSDocumentManager &store() const;
    void setRequestOutstanding(bool outstanding) { m_requestOutstanding = outstanding; }
    // Sends the analytics event of a finished transfer with the number of documents taken.
    static void reportImportedCount(qsizetype count);

    // The editions, this program's own among them; base: none.
    virtual QList<KSExportAppStructure> exportStructuresArray() const;
    // Whether the user's cloud already holds documents. The completion may come on any thread.
    // Base: no.
    virtual void checkHasAppAnyContent(std::function<void(bool)> completion);
    // The title of the offer; base: "Export".
    virtual QString exportViewTitle() const;
    // An edition whose scheme contains this word is the previous major version (document mode);
    // base: none.
    virtual QString previousVersionSchemeWord() const;

private:
    void offerImport(QWidget *window, const KSExportAppStructure &app);
    bool writeDocumentFile(const QString &name, const QString &content) const;

    KSDocumentManager *m_store;
    // Held by the offer's callbacks, which may outlive the manager (the sync side answers late).
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_requestOutstanding = false;
    AnswerMode m_answerMode = AnswerMode::Files;
};
