// The recovery journal: what keeps the last second of typing safe between whole-file saves. Each
// open document gets a small file in the journal folder (outside the documents folder and the
// cloud folder: no scan and no sync service sees it) that records the rows changed since the
// document's last whole-file save, and the text typed into a row or note still open for editing.
// Half a second after a change (or a key) the changes of that half second are appended as one
// record and synced by the journal thread, at a cost of the rows changed, never of the outline.
// The store's whole-file saves can then come at the autosave period; the next start replays what
// a crash left (KSJournalReplay), and a whole-file save that holds everything a journal recorded
// drops it.
//
// Generations: a save pass that writes a document starts a new generation of its journal. What
// was recorded before goes with the save and is dropped once the save has landed (the journal is
// rewritten from the new generation on, naming the file the save made); what is recorded from the
// pass on stays, so no record written between a save and the journal's rewrite is lost, and a
// save that fails drops nothing. Just before a save's file replaces the old one, the journal notes
// the new file's stamp under the generation the save started: a crash between the rename and the
// journal's rewrite then replays from that generation on, not the older records onto the newer
// file (they would take back what was changed after them, such as a check set again by Redo).
//
// A write that fails is tried again, whole, with the next record (KSJournalWriter). Until one
// works, the journal covers no document (each goes to its whole-file save) and problem() says why,
// for the window to tell that crash protection is off.
//
// Main thread only, but for the replace observer; files are written on the journal thread (KSJournalWriter).
#pragma once

#include "KSJournalRecord.h"

#include "model/archive/KSArch.h"
#include "model/document/KSDocumentInfo.h"
#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class KSJournalWriter;

class KSRecoveryJournal
{
public:
    // The text typed so far into the row being edited, and into its note, when they are open:
    // whole, or (for a long text) what changed in it since the text the journal holds of it, or
    // (for a long text the journal holds nothing of, still the row's own value it was opened with)
    // that value, which the journal copies away from the window before it asks for what changed.
    struct TypedEdit
    {
        quint64 since = 0;  // the stamp of the text it changes
        qsizetype start = 0;
        qsizetype removed = 0;
        QString inserted;
    };
    struct TypedField
    {
        quint64 stamp = 0;  // names the text as it is now, for the next edit (0: none)
        std::optional<QString> whole;
        std::optional<TypedEdit> edit;
        // The row's own value, shared (no copy), as the field was given it; `stamp` names it.
        std::optional<QString> given;
    };
    struct TypedText
    {
        KSTreeItemPtr row;
        std::optional<TypedField> title;
        std::optional<TypedField> notes;
    };
    // The stamps of the texts the journal holds of a row's fields (0: none).
    struct TypedStamps
    {
        quint64 title = 0;
        quint64 notes = 0;
    };
    // Asked with the stamps the journal holds, by row ID: an edit may only be of a text it holds.
    using TypedTextSource = std::function<std::optional<TypedText>(const QHash<QString, TypedStamps> &held)>;

    static constexpr qint64 kEarlierRun = -1;
    // Changes are recorded this long after they are made, together (at most a second in all, with
    // the sync).
    static constexpr int kRecordDelayMs = 500;
    // A typed text longer than this comes as what changed in it since the journal last had it.
    static constexpr qsizetype kWholeTypedText = 4096;
    // More rows than this changed in one record leave the document to its whole-file save.
    static constexpr qsizetype kLargestRecord = 10000;

    explicit KSRecoveryJournal(QString folder);
    ~KSRecoveryJournal();
    KSRecoveryJournal(const KSRecoveryJournal &) = delete;
    KSRecoveryJournal &operator=(const KSRecoveryJournal &) = delete;

    const QString &folder() const { return m_folder; }
    // Asked at each record for the text typed into an open row (the window answers).
    void setTypedTextSource(TypedTextSource source) { m_typedText = std::move(source); }

    // ---- what the store tells it --------------------------------------------------------------
    // Every report of the model (rows of documents whose content is loaded are journaled).
    void treeEvent(const KSTreeEvent &event);
    // A key was typed: the text of an open row is looked at with the next record.
    void noteTyping();
    // A row put back into its outline without a report (a row being typed, which a merge of
    // another computer's deletion took away): recorded as added, where it stands.
    void keepRow(const KSTreeItemPtr &row);
    // Whether every change of the document since its last whole-file save is journaled, so that
    // its whole-file save may wait.
    bool covers(const KSDocumentInfo &document) const;
    // A change the journal could not record (rows reordered as a whole, the rows replaced, another
    // computer's changes merged in): the document is covered again only after its next whole-file
    // save. The changes made meanwhile are journaled still: the save waits for a pause or the
    // autosave, and a crash before it must not lose them.
    void requireWholeSave(const QString &documentID);
    // A save pass copies these documents now: what they recorded so far is written first, and a new
    // generation starts for each.
    void saveStarting(const QList<KSDocumentInfoPtr> &documents);
    // What a save's file tells before it replaces the old one (KSArch::setReplaceObserver): for a
    // document of a save this journal started, the generation the save started is noted with the
    // file's stamp, on disk, before the call returns. Any thread; it outlives the journal safely.
    std::weak_ptr<const KSArch::ReplaceObserver> replaceObserver() const { return m_replaceObserver; }
    // The pass has reported: the documents saved (with the stamp of the file written) and those
    // that were not.
    void saveEnded(const QHash<QString, KSFileStamp> &saved, const QStringList &notSaved);
    // The document is gone (deleted here, or by another computer as a load took in): its journal
    // goes too.
    void forget(const QString &documentID);
    // The documents it journals.
    QStringList documentIDs() const { return m_documents.keys(); }
    // Records what is pending now instead of after the delay.
    void recordNow();
    // Whether the document's journal has a file (it recorded changes since its last save).
    bool hasFile(const QString &documentID) const;

    // Why the journal cannot be written now (its folder cannot be made, the disk is full), while
    // that lasts.
    struct Problem
    {
        int errorNumber = 0;
        QString folder;
    };
    const std::optional<Problem> &problem() const { return m_problem; }
    // The reason for the user ("the disk is full").
    static QString reasonOf(const Problem &problem);
    // Told on the main thread when a problem starts or ends.
    int addProblemObserver(std::function<void()> observer);
    void removeProblemObserver(int id);
    // Runs `done` on the main thread once the journal thread has written everything sent so far.
    void whenWritten(std::function<void()> done);

    // The program quits and its last save has ended: the journals of the documents it saved go
    // (the next start finds nothing to recover), those of documents it could not save, or whose
    // save has not reported, stay, and nothing is journaled from now on.
    void endAfterQuit();

    // ---- recovery at start ----------------------------------------------------------------------
    // A file of the journal folder that is no journal of it: renamed out of the way (never read
    // again, never deleted), and why.
    struct SetAside
    {
        QString path;    // where it lies now; empty when it could not be renamed
        QString reason;  // for the user
    };
    // The journal files on disk to replay (looked at before anything is journaled this session). A
    // file that names another document, or is larger than any journal, is logged and set aside
    // under a name of its own ("<name>.aside", "<name>.2.aside"...: an earlier one is never
    // overwritten); `setAside` receives them.
    QStringList journalFilesToReplay(QList<SetAside> *setAside) const;
    // The journal file that a crash left (fileID) is replayed into `document`, its own or an
    // outline of its own (its own is gone). The file stays as it is: while the replay runs nothing
    // of `document` is recorded (a record would start the file afresh), and a crash replays the
    // file again.
    void replayStarts(const QString &fileID, const KSDocumentInfoPtr &document);
    // The replay changed `document`. Its own file (whose records end at `validBytes`: a torn end
    // goes) holds what the replay brought: this run's journal goes on in that file, after what it
    // holds, and drops it as its own once a whole-file save holds it. Another document's file
    // goes once a save of `document` that started from now on has landed.
    void replayEnded(const QString &fileID, const KSDocumentInfoPtr &document, qint64 validBytes);
    // A journal file that was replayed and changed nothing, or held nothing: it goes.
    void discard(const QString &fileID);

private:
    struct RowChange
    {
        std::weak_ptr<KSTreeItem> item;
        QSet<QString> keys;
        bool added = false;
        bool removed = false;
        // A removed row held until the record, so that a deletion names the rows that went with it.
        KSTreeItemPtr removedRow;
    };
    // What was recorded of a field typed into (nothing: the row's own value), the source's stamp
    // of it, and its checksum kept as edits apply (a long text is not read whole again).
    struct FieldWritten
    {
        std::optional<QString> text;
        quint64 stamp = 0;
        KSTextChecksum checksum;
        // `text` is the row's own value the field was opened with, shared, until the journal
        // thread's copy of it comes (then the field is asked for what changed since).
        bool copying = false;
    };
    struct TypedWritten
    {
        std::weak_ptr<KSTreeItem> row;
        FieldWritten title;
        FieldWritten notes;
    };
    struct Document
    {
        std::weak_ptr<KSDocumentInfo> node;
        QHash<QString, RowChange> rows;  // since the last record
        QStringList rowOrder;            // the rows in the order they were first touched
        QSet<QString> documentKeys;
        QHash<QString, TypedWritten> typed;  // what was recorded of typed text, by row
        qint64 generation = 1;
        // The generation of the last Begin written; 0: no file; kEarlierRun: the file a crash left,
        // replayed, to which this run's records are appended.
        qint64 begunGeneration = 0;
        QList<qint64> savingGenerations;  // the generations that the saves in flight started
        bool baseKnown = true;       // the generation starts from the file the document holds
        // Its next pass writes it whole (the journal cannot stand for some change of it).
        bool wholeSaveNeeded = false;
        // Changed in bulk: nothing is journaled until its next whole-file save, which holds it.
        bool tooLarge = false;
        // Journal files a crash left that are replayed into this document: while its own is among
        // them, nothing of it is recorded. Another document's goes once a save started after its
        // replay (coveringGeneration, 0 until it starts) has landed.
        QStringList replayedFiles;
        qint64 coveringGeneration = 0;
    };

    Document *documentOf(const KSTreeItemPtr &item, bool make);
    Document &entry(const KSDocumentInfoPtr &node);
    RowChange *touch(const KSTreeItemPtr &row);
    RowChange *touch(Document &document, const KSTreeItemPtr &row);
    // document: the row's, when the caller knows it.
    void touchKey(const KSTreeItemPtr &item, const QString &key, Document *document = nullptr);
    void scheduleRecord();
    void recordAll();
    // typed: what the window shows as typed into an open row now (read once for all documents).
    void record(const QString &id, Document &document, const std::optional<TypedText> &typed);
    std::optional<TypedText> typedNow() const;
    // The operations of the pending changes, in an order that replays: placements in the
    // outline's order, then values, then the typed text, then deletions.
    KSJournalRecord batchOf(Document &document, const KSTreeItem &root, const std::optional<TypedText> &typed);
    void addTypedText(Document &document, const KSTreeItem &root, std::optional<TypedText> typed,
                      KSJournalRecord &batch);
    void clearPending(Document &document);
    // A long text recorded whole is shared with its record until that is written (a row's value
    // the field was opened with, with the row), so the next change in place would copy it whole:
    // the journal thread makes it a copy of its own and its checksum, which replace it while it is
    // still the one held. For a row's value, the field then holds the text named by `stamp`.
    void prepareTyped(const std::weak_ptr<KSDocumentInfo> &node, const QString &rowID, const QString &key,
                      const QString &text, quint64 stamp = 0);
    void send(const QString &id, const QList<KSJournalRecord> &records, bool startsFile);
    void setProblem(int errorNumber);

    // The generation that the save in flight started, by document: what the replace observer notes.
    struct Replacing
    {
        QMutex mutex;
        QHash<QString, qint64> generations;
    };
    static bool noteReplacing(Replacing &replacing, const std::shared_ptr<KSJournalWriter> &writer,
                              const QString &documentID, const KSFileStamp &stamp);

    QString m_folder;
    std::shared_ptr<KSJournalWriter> m_writer;  // used on the journal thread only
    std::shared_ptr<Replacing> m_replacing = std::make_shared<Replacing>();
    std::shared_ptr<const KSArch::ReplaceObserver> m_replaceObserver;
    TypedTextSource m_typedText;
    QHash<QString, Document> m_documents;
    QTimer m_recordTimer;
    std::optional<Problem> m_problem;
    bool m_ended = false;
    QHash<int, std::function<void()>> m_problemObservers;
    int m_lastObserver = 0;
    std::shared_ptr<KSRecoveryJournal *> m_self;  // queued answers hold it weakly
};
