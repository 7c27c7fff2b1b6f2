// An outline document: a node of the documents tree whose content is a separate tree of rows
// held in "context", with the document-wide settings (font size, default row colour and style,
// numbering, six display flags, the linked Evernote note, the time of the last change).
#pragma once

#include "DMDocumentInfo.h"
#include "DMDocumentInnerObject.h"

#include "model/tree/KSTreeSnapshot.h"
#include "platform/KSUndoManager.h"

#include <QStringList>

#include <functional>
#include <memory>

class DMAppSettings;

// The view state of one document kept in memory only.
struct DMDocumentDisplayAttribute
{
    double scrollPosition = 0;
    QString searchString;
    QStringList selectedItemsIDS;
};

class DMDocument : public DMDocumentInfo
{
    KS_TREE_ITEM_CLASS
public:
    using DMDocumentInfo::DMDocumentInfo;
    ~DMDocument() override;

    // The clock of the modification time in seconds since 1970 (tests set their own).
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();

    // The four display flags the user is offered, the six flag keys, and a flag's label.
    static const QStringList &boolValuesKeysArray();
    static const QStringList &boolValuesKeysForDisplayArray();
    static QString propertyDescription(const QString &key);

    QString defaultTitle() const override;

    // The root row; none while the content is not loaded. A new root reports its changes here.
    // Copies of a document (the save's, the store's base) keep their rows frozen until this is
    // first asked for.
    DMDocumentInnerObjectPtr context() const { return m_context || !m_frozenContext ? m_context : thawContext(); }
    void setContext(const DMDocumentInnerObjectPtr &context);
    bool isContentLoaded() const override { return m_context || m_frozenContext; }
    // False only for frozen rows that could not be completed (see KSTreeSnapshot::isWhole).
    bool hasWholeContent() const override;
    void unloadContentDeep(bool deep) override;
    void setContentCopyOf(const KSDocumentInfo &other) override;
    // The snapshot of the rows that the next copy takes, made in steps (KSTreeSnapshot::Maker);
    // a copy made before it is done finishes it at once.
    bool prepareContentCopy(const QDeadlineTimer &deadline) override;
    KSTreeItemPtr builtHeldTree(const KSTreeItemPropertyKey &key) const override;
    std::shared_ptr<const KSTreeSnapshot> frozenHeldTree(const KSTreeItemPropertyKey &key) const override;
    bool shouldCopyProperty(const QString &key) const override;
    void fixIDsDeepWithProps(bool deep, bool withProps) override;

    // "emptyLockMarker" stands for no PIN.
    QString password() const override;

    // Moves the modification time to now, at most once a minute.
    void updateLastModificationDate();
    // New documents start from the application settings (never read-only, colour or style).
    void configureWithDefaultParams(const DMAppSettings &settings);

    qint64 fontSize() const { return m_fontSize; }
    void setFontSize(qint64 size) { changeValue(fontSizeKey(), m_fontSize, size); }
    LNFontStyleMask defaultFontStyle() const { return m_defaultFontStyle; }
    void setDefaultFontStyle(LNFontStyleMask style) { changeValue(defaultFontStyleKey(), m_defaultFontStyle, style); }
    qint64 defaultColor() const { return m_defaultColor; }
    void setDefaultColor(qint64 color) { changeValue(defaultColorKey(), m_defaultColor, color); }
    qint64 numerationStyle() const { return m_numerationStyle; }
    void setNumerationStyle(qint64 style) { changeValue(numerationStyleKey(), m_numerationStyle, style); }
    QString evernoteGUID() const { return m_evernoteGUID; }
    void setEvernoteGUID(const QString &guid) { changeValue(evernoteGUIDKey(), m_evernoteGUID, guid); }
    // 0 while the document is linked to no note.
    qint64 updatedInEvernote() const { return m_updatedInEvernote; }
    void setUpdatedInEvernote(qint64 stamp) { changeValue(updatedInEvernoteKey(), m_updatedInEvernote, stamp); }
    double lastModificationTime() const { return m_lastModificationTime; }
    void setLastModificationTime(double time) { changeValue(lastModificationTimeKey(), m_lastModificationTime, time); }

    bool showCheckBox() const { return m_showCheckBox; }
    void setShowCheckBox(bool show) { changeValue(showCheckBoxKey(), m_showCheckBox, show); }
    bool hideCheckedElements() const { return m_hideCheckedElements; }
    void setHideCheckedElements(bool hide) { changeValue(hideCheckedElementsKey(), m_hideCheckedElements, hide); }
    bool hideUncheckedElements() const { return m_hideUncheckedElements; }
    void setHideUncheckedElements(bool hide) { changeValue(hideUncheckedElementsKey(), m_hideUncheckedElements, hide); }
    bool resizableLineForTextSize() const { return m_resizableLineForTextSize; }
    void setResizableLineForTextSize(bool resize)
    {
        changeValue(resizableLineForTextSizeKey(), m_resizableLineForTextSize, resize);
    }
    bool showNotesOnlyForSelectedRow() const { return m_showNotesOnlyForSelectedRow; }
    void setNotesOfSelectedRowOnly(bool show)
    {
        changeValue(showNotesOnlyForSelectedRowKey(), m_showNotesOnlyForSelectedRow, show);
    }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { changeValue(readOnlyKey(), m_readOnly, readOnly); }

    KSUndoManager *undoManager() const { return m_undoManager.get(); }
    DMDocumentDisplayAttribute &displayAttribute() { return m_displayAttribute; }

    // ---- listeners ------------------------------------------------------------------------------
    // Who hears the document directly (the editor that shows it): the reports of its rows and of
    // its own property changes, each once the tree the document belongs to (the store) has had
    // it. Held weakly: a listener destroyed without leaving is skipped. One added twice hears each
    // report once; one removed while a report is delivered hears nothing more, not even that one.
    // Main thread.
    void addListener(KSTreeItemEventsNotifier *listener);
    void removeListener(KSTreeItemEventsNotifier *listener);
    bool hasListener(const KSTreeItemEventsNotifier *listener) const;

    static const KSTreeItemPropertyKey &contextKey();
    static const KSTreeItemPropertyKey &fontSizeKey();
    static const KSTreeItemPropertyKey &defaultFontStyleKey();
    static const KSTreeItemPropertyKey &defaultColorKey();
    static const KSTreeItemPropertyKey &numerationStyleKey();
    static const KSTreeItemPropertyKey &evernoteGUIDKey();
    static const KSTreeItemPropertyKey &updatedInEvernoteKey();
    static const KSTreeItemPropertyKey &lastModificationTimeKey();
    static const KSTreeItemPropertyKey &showCheckBoxKey();
    static const KSTreeItemPropertyKey &hideCheckedElementsKey();
    static const KSTreeItemPropertyKey &hideUncheckedElementsKey();
    static const KSTreeItemPropertyKey &resizableLineForTextSizeKey();
    static const KSTreeItemPropertyKey &showNotesOnlyForSelectedRowKey();
    static const KSTreeItemPropertyKey &readOnlyKey();

protected:
    void init() override;
    void adoptContentFrom(KSDocumentInfo &loaded) override;
    // The rows take the counters the document will give them, their IDs are indexed, and their
    // snapshot is made: the store's base copies it when they are taken in.
    void readyContentToTakeIn(int observation, qsizetype itemsRead) override;
    void setDefaultValues() override;
    bool copyHeldTreeFrom(const KSTreeItem &source, const KSTreeItemPropertyKey &key) override;
    void reported(const KSTreeEvent &event) override;

private:
    // Builds the frozen rows, as a change that reports nothing.
    DMDocumentInnerObjectPtr thawContext() const;

    // The snapshot of the rows as last taken (for a copy: a save's, the base's): the next one
    // reads only the rows changed since.
    std::shared_ptr<const KSTreeSnapshot> snapshotOfContext() const;

    DMDocumentInnerObjectPtr m_context; // Owned: the root row of the content.
    std::shared_ptr<const KSTreeSnapshot> m_frozenContext; // The rows while they are not built.
    mutable std::shared_ptr<const KSTreeSnapshot> m_contextSnapshot; // The last one taken of m_context.
    // The next one, while it is made in steps; m_contextSnapshot is none meanwhile.
    mutable std::unique_ptr<KSTreeSnapshot::Maker> m_contextSnapshotMaker;
    qint64 m_fontSize = 18;
    LNFontStyleMask m_defaultFontStyle = 0;
    qint64 m_defaultColor = 0;
    qint64 m_numerationStyle = 0;
    QString m_evernoteGUID;
    qint64 m_updatedInEvernote = 0;
    double m_lastModificationTime = 0;
    bool m_showCheckBox = false;
    bool m_hideCheckedElements = false;
    bool m_hideUncheckedElements = false;
    bool m_resizableLineForTextSize = false;
    bool m_showNotesOnlyForSelectedRow = false;
    bool m_readOnly = false;
    std::unique_ptr<KSUndoManager> m_undoManager; // Owned.
    std::vector<std::weak_ptr<KSTreeItemEventsNotifier>> m_listeners; // Not owned.
    DMDocumentDisplayAttribute m_displayAttribute;
};
