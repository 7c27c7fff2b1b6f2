// The node of the document tree: every folder and document of the documents folder, the settings
// item and the wrapper of the structure file. Besides the titled item it knows its file (path,
// extension, size, modification date, sync version, downloading state), the mark that queues a
// document for the next Evernote pass, and the lookups the store needs.
#pragma once

#include "model/files/KSFileStamp.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "model/merge/KSTreeItemMerge.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <functional>

class EZElement;
class EZXMLSink;
class KSDocumentFactory;
class KSFileInfo;
class KSDocumentInfo;
using KSDocumentInfoPtr = std::shared_ptr<KSDocumentInfo>;

class KSDocumentInfo : public KSTreeItemWithTitle_EventsNotifier,
                       public KSTreeItemMergeHooks,
                       public KSTreeItemConfigurationHooks
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle_EventsNotifier::KSTreeItemWithTitle_EventsNotifier;

    // The tag under which the synced-items registry lists the nodes waiting for Evernote.
    static QString evernoteSyncTag();

    // Where documents live; the store installs its own folder at start-up, the program's
    // documents folder answers until then.
    using DocumentsFolderSource = std::function<QString()>;
    static void setDocumentsFolderSource(DocumentsFolderSource source);
    static QString documentsFolder();

    // Whether an ID can name a file of its own in the documents folder: one plain file name.
    static bool isUsableAsFileName(const QString &id);

    // ---- file facts -----------------------------------------------------------------------------
    // The stored path; when there is none, buildPath() is stored first.
    QString path();
    QString storedPath() const { return m_path; }
    void setPath(const QString &path);
    // The stored path's extension when a path is stored, else the stored extension.
    QString extension() const;
    void setExtension(const QString &extension);
    quint64 size() const { return m_size; }
    void setSize(quint64 size) { m_size = size; }
    QDateTime modificationDate() const { return m_modificationDate; }
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }
    // -1 until a version is known.
    qint64 versionNumber() const { return m_versionNumber; }
    void setVersionNumber(qint64 version) { m_versionNumber = version; }
    bool isDownloading() const { return m_isDownloading; }
    void setIsDownloading(bool downloading) { m_isDownloading = downloading; }
    // The state of the file when the node was last read from it or written to it; none when it
    // is not known. A file still in that state holds nothing the node has not seen.
    std::optional<KSFileStamp> fileStamp() const { return m_fileStamp; }
    void setFileStamp(const std::optional<KSFileStamp> &stamp) { m_fileStamp = stamp; }

    bool needToSyncWithEvernote() const;
    void setNeedsEvernoteSync(bool need);

    // The path this node's file has in the documents folder; empty when there is no folder. A
    // document whose ID cannot be a file name gets a fresh ID first.
    QString buildPath();
    void rebuildPathDeep(bool deep);

    // ---- overrides ------------------------------------------------------------------------------
    void setID(const QString &newID) override;
    // Outside loading, a document marked modified is also marked for Evernote.
    void setModified(bool modified) override;
    void copyFrom(const KSTreeItem &source, bool deep) override;
    bool addChildAtIndex(const KSTreeItemPtr &child, qsizetype index) override;
    QString relativePath() const override;

    // ---- other forms ----------------------------------------------------------------------------
    // Three-way merge with this node as the base: the file facts (a conflict on path, size or
    // date stops the merge with false), the greatest version, then the item's values.
    bool mergeWithTo(const KSTreeItem *version, KSTreeItem *target,
                     int option = KSTreeItemMerge::mergeOption) const override;
    // The dictionary form carries "path", "modificationDate", "size" and "versionNumber". A
    // "path" is taken back only when it is the one the node's ID gives in the documents folder,
    // so that a dictionary from elsewhere cannot point the node at another file.
    void addDictionaryEntries(QVariantMap &dictionary) const override;
    void configureFromEntries(const QVariantMap &dictionary) override;

    // ---- content --------------------------------------------------------------------------------
    virtual bool isContentLoaded() const { return false; }
    // Whether the content can be written as it is (see DMDocument).
    virtual bool hasWholeContent() const { return true; }
    // Reads a document's content from its file, waiting for the file's lock; true when the
    // content is there afterwards. Always false for a group. (KSContentReading reads it on the
    // file-processing thread instead.)
    virtual bool loadContent();
    // The two halves of loadContent(). First, on any thread that holds the file's lock: the
    // content read into a copy of the node (copyDeep(false), made where the node lives), and made
    // ready there to be taken in at once by a node observed `observation` deep (see
    // readyContentToTakeIn). False when the file cannot be read or shouldStop stopped the reading;
    // progress hears the bytes read of those to read.
    struct ReadControl
    {
        std::function<bool()> shouldStop;
        std::function<void(qint64 read, qint64 toRead)> progress;
    };
    static bool readContentInto(KSDocumentInfo &copy, const QString &filePath, int observation,
                                const ReadControl &control = {});
    // Then, where the node lives: the content read into the copy taken in, with the version and
    // file stamp of what was read, the node's modified flag and Evernote mark as they were.
    void takeContentFrom(KSDocumentInfo &copy);
    virtual void unloadContentDeep(bool deep);
    virtual KSTreeItemPtr copyDeepWithContentForModified() { return copyDeep(true); }
    // Makes the copy of the content that the next copyDeepWithContentForModified() takes, in
    // steps until the deadline: true once made (see DMDocument).
    virtual bool prepareContentCopy(const QDeadlineTimer &) { return true; }
    // Takes a copy of the other node's content (without reporting it): the value of its key
    // "context" copied as copyDeep copies it. Documents keep the copy frozen until it is needed.
    virtual void setContentCopyOf(const KSDocumentInfo &other);
    virtual KSTreeItemPtr copyDeepWithoutContent() { return copyDeep(true); }

    // Builds the node and its subtree from scanned file information: a file's name is its
    // document's ID. Children come from the factory when one is given.
    bool configureWithFileInfo(const KSFileInfo &fileInfo, KSDocumentFactory *factory);

    // ---- lookups --------------------------------------------------------------------------------
    // The documents of the subtree, depth first (the node first when it is one).
    QList<KSDocumentInfoPtr> allDocuments();
    QSet<QString> allDocumentsIDs();
    // The first node of the subtree whose path is exactly the one given.
    KSDocumentInfoPtr docInfoByPath(const QString &path);
    KSDocumentInfoPtr docInfoByRelPath(const QString &relativePath);
    // Appends the node to the folder the relative path names below this node ("A/B/doc" puts it
    // into B), making missing folders; false when a step names something that is no folder.
    bool addItemAtRelativePath(const KSDocumentInfoPtr &node, const QString &relativePath);
    // Same kind, same path, same downloading state and the same modification instant.
    bool refersToSameVersion(KSDocumentInfo &other);

    // Whether reading a node from its file looks at the file's root children of this name (the
    // node part); the others, the base version among them, need not be built for it.
    static bool readsRootChildNamed(const QString &name);

protected:
    // Takes over the content read into a copy of this node by loadContent().
    virtual void adoptContentFrom(KSDocumentInfo &) {}
    // On the thread that read the content into this copy: whatever taking it in would otherwise do
    // on the node's thread at the cost of every row (see DMDocument). itemsRead: the tree items
    // the reading made, about as many as the rows read.
    virtual void readyContentToTakeIn(int observation, qsizetype itemsRead)
    {
        Q_UNUSED(observation)
        Q_UNUSED(itemsRead)
    }

private:
    // The node part of the file: "VersionNumber", "Modified", "Ext", then the item XML inside
    // "Properties".
    static void writeNodePart(const KSTreeItem &item, EZXMLSink &sink, bool recursive);
    static void loadNodePart(KSTreeItem &item, const EZElement &element);
    // Reads the node from the object part of its file.
    static bool readFromFile(KSDocumentInfo &node, const QString &filePath, const ReadControl &control);

    QString m_path;
    QString m_extension;
    quint64 m_size = 0;
    QDateTime m_modificationDate;
    qint64 m_versionNumber = -1;
    bool m_isDownloading = false;
    std::optional<KSFileStamp> m_fileStamp;
};
