#include "DMDocument.h"

#include "DMAppSettings.h"
#include "model/threads/ThreadPlus.h"
#include "model/tree/KSTreeItemPropertyKeyDefinition.h"
#include "model/tree/KSTreeSnapshot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

QMutex clockMutex;
DMDocument::Clock documentClock;

// Rows that no one else holds are freed on a pool thread from this many on: a million of them
// take a tenth of a second or more to free, as does a snapshot of them (it holds their strings),
// which the window would stop for. What no one holds is touched by no other thread, and the items
// of a tree keep their index of IDs to themselves.
constexpr qsizetype kRowsFreedAside = 10000;

void freeAside(DMDocumentInnerObjectPtr rows, std::shared_ptr<const KSTreeSnapshot> frozen)
{
    if (rows && (rows.use_count() > 1 || rows->treeSizeHint() < kRowsFreedAside))
        rows.reset();
    if (frozen.use_count() > 1)
        frozen.reset();
    if (rows || frozen) {
        ThreadPlus::performBlockInBackground([rows = std::move(rows), frozen = std::move(frozen)]() mutable {
            rows.reset();
            frozen.reset();
        });
    }
}

} // namespace

#define DM_DOCUMENT_KEY(function, Type, getter, setter, name) \
    KS_DEFINE_PROPERTY_KEY(DMDocument, function, Type, getter, setter, name)

DM_DOCUMENT_KEY(contextKey, DMDocumentInnerObjectPtr, context, setContext, "context")
DM_DOCUMENT_KEY(fontSizeKey, qint64, fontSize, setFontSize, "fontSize")
DM_DOCUMENT_KEY(defaultFontStyleKey, LNFontStyleMask, defaultFontStyle, setDefaultFontStyle, "defaultFontStyle")
DM_DOCUMENT_KEY(defaultColorKey, qint64, defaultColor, setDefaultColor, "defaultColor")
DM_DOCUMENT_KEY(numerationStyleKey, qint64, numerationStyle, setNumerationStyle, "numerationStyle")
DM_DOCUMENT_KEY(evernoteGUIDKey, QString, evernoteGUID, setEvernoteGUID, "evernoteGUID")
DM_DOCUMENT_KEY(updatedInEvernoteKey, qint64, updatedInEvernote, setUpdatedInEvernote, "updatedInEvernote")
DM_DOCUMENT_KEY(lastModificationTimeKey, double, lastModificationTime, setLastModificationTime, "lastModificationTime")
DM_DOCUMENT_KEY(showCheckBoxKey, bool, showCheckBox, setShowCheckBox, "showCheckBox")
DM_DOCUMENT_KEY(hideCheckedElementsKey, bool, hideCheckedElements, setHideCheckedElements, "hideCheckedEnements")
DM_DOCUMENT_KEY(hideUncheckedElementsKey, bool, hideUncheckedElements, setHideUncheckedElements,
                "hideUncheckedEnements")
DM_DOCUMENT_KEY(resizableLineForTextSizeKey, bool, resizableLineForTextSize, setResizableLineForTextSize,
                "resizebleLineForTextSize")
DM_DOCUMENT_KEY(showNotesOnlyForSelectedRowKey, bool, showNotesOnlyForSelectedRow, setNotesOfSelectedRowOnly,
                "showNotesOnlyForSelectedRow")
DM_DOCUMENT_KEY(readOnlyKey, bool, readOnly, setReadOnly, "readOnly")

#undef DM_DOCUMENT_KEY

const KSTreeItemClassInfo &DMDocument::staticClassInfo()
{
    // The display flags come last, in the order boolValuesKeysArray() names them.
    static const auto info = KSTreeItemClassInfo::forClass<DMDocument, DMDocumentInfo>(
        u"DMDocument"_s,
        {&contextKey(), &fontSizeKey(), &defaultFontStyleKey(), &defaultColorKey(), &numerationStyleKey(),
         &evernoteGUIDKey(), &updatedInEvernoteKey(), &lastModificationTimeKey(), &showCheckBoxKey(),
         &hideCheckedElementsKey(), &hideUncheckedElementsKey(), &resizableLineForTextSizeKey(),
         &showNotesOnlyForSelectedRowKey(), &readOnlyKey()});
    return info;
}

const QStringList &DMDocument::boolValuesKeysArray()
{
    static const QStringList keys{u"showCheckBox"_s,          u"hideCheckedEnements"_s,
                                  u"hideUncheckedEnements"_s, u"resizebleLineForTextSize"_s,
                                  u"showNotesOnlyForSelectedRow"_s, u"readOnly"_s};
    return keys;
}

const QStringList &DMDocument::boolValuesKeysForDisplayArray()
{
    static const QStringList keys{u"showCheckBox"_s, u"resizebleLineForTextSize"_s, u"showNotesOnlyForSelectedRow"_s,
                                  u"readOnly"_s};
    return keys;
}

QString DMDocument::propertyDescription(const QString &key)
{
    static const QHash<QString, const char *> labels{
        {u"showCheckBox"_s, QT_TRANSLATE_NOOP("DMDocument", "Show checkboxes")},
        {u"hideCheckedEnements"_s, QT_TRANSLATE_NOOP("DMDocument", "Hide checked rows")},
        {u"hideUncheckedEnements"_s, QT_TRANSLATE_NOOP("DMDocument", "Hide unchecked rows")},
        {u"resizebleLineForTextSize"_s, QT_TRANSLATE_NOOP("DMDocument", "Adjust row heights to fit text")},
        {u"showNotesOnlyForSelectedRow"_s, QT_TRANSLATE_NOOP("DMDocument", "Show notes only for selected rows")},
        {u"readOnly"_s, QT_TRANSLATE_NOOP("DMDocument", "Read-Only mode")},
    };
    const char *label = labels.value(key);
    return label ? QCoreApplication::translate("DMDocument", label) : QString();
}

void DMDocument::setClock(Clock clock)
{
    QMutexLocker locker(&clockMutex);
    documentClock = std::move(clock);
}

double DMDocument::now()
{
    {
        QMutexLocker locker(&clockMutex);
        if (documentClock)
            return documentClock();
    }
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// ---- life ---------------------------------------------------------------------------------------

void DMDocument::init()
{
    DMDocumentInfo::init();
    m_undoManager = std::make_unique<KSUndoManager>();
}

DMDocument::~DMDocument() = default;

// ---- listeners ---------------------------------------------------------------------------------

void DMDocument::addListener(KSTreeItemEventsNotifier *listener)
{
    if (listener && !hasListener(listener))
        m_listeners.push_back(listener->notifierLink());
}

void DMDocument::removeListener(KSTreeItemEventsNotifier *listener)
{
    // Links of listeners that are gone go as well.
    std::erase_if(m_listeners, [listener](const std::weak_ptr<KSTreeItemEventsNotifier> &link) {
        const auto held = link.lock();
        return !held || held.get() == listener;
    });
}

bool DMDocument::hasListener(const KSTreeItemEventsNotifier *listener) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [listener](const auto &link) { return link.lock().get() == listener; });
}

void DMDocument::reported(const KSTreeEvent &event)
{
    if (m_listeners.empty())
        return;
    // A listener may leave, or another join, while it hears the report.
    const auto listeners = m_listeners;
    for (const std::weak_ptr<KSTreeItemEventsNotifier> &link : listeners) {
        const auto listener = link.lock();
        if (listener && hasListener(listener.get()))
            listener->treeEvent(event);
    }
}

void DMDocument::setDefaultValues()
{
    DMDocumentInfo::setDefaultValues();
    setLastModificationTime(now());
    setFontSize(18);
}

QString DMDocument::defaultTitle() const
{
    return QCoreApplication::translate("DMDocument", "Outline");
}

void DMDocument::setContext(const DMDocumentInnerObjectPtr &context)
{
    // Frozen rows are the content as much as built ones: outside loading, where the change is
    // reported with the old value, they are built first.
    if (m_frozenContext && !isLoading())
        thawContext();
    m_frozenContext.reset();
    // Holding the row makes it report to this document; the old root stops reporting here.
    changeValue(contextKey(), m_context, context);
}

DMDocumentInnerObjectPtr DMDocument::thawContext() const
{
    auto *self = const_cast<DMDocument *>(this);
    const std::shared_ptr<const KSTreeSnapshot> frozen = std::exchange(self->m_frozenContext, nullptr);
    const auto rows = std::dynamic_pointer_cast<DMDocumentInnerObject>(frozen ? frozen->thaw() : nullptr);
    self->beginLoading();
    self->changeValue(contextKey(), self->m_context, rows);
    self->endLoading();
    return m_context;
}

bool DMDocument::copyHeldTreeFrom(const KSTreeItem &source, const KSTreeItemPropertyKey &key)
{
    const auto *document = dynamic_cast<const DMDocument *>(&source);
    if (&key != &contextKey() || !document)
        return false;
    // A copy of the rows as they are now, which costs a small part of building them.
    std::shared_ptr<const KSTreeSnapshot> frozen =
        document->m_context ? document->snapshotOfContext() : document->m_frozenContext;
    // The rows this document held go: the store's base takes each save's rows this way.
    DMDocumentInnerObjectPtr replacedRows = m_context;
    std::shared_ptr<const KSTreeSnapshot> replacedFrozen = m_frozenContext;
    beginLoading();
    setContext(nullptr);
    endLoading();
    m_frozenContext = std::move(frozen);
    freeAside(std::move(replacedRows), std::move(replacedFrozen));
    return true;
}

std::shared_ptr<const KSTreeSnapshot> DMDocument::snapshotOfContext() const
{
    // A snapshot under way is finished first: the rows it read have spent their marks. One of
    // rows that were replaced since is dropped, and the new rows are read whole.
    if (const auto maker = std::move(m_contextSnapshotMaker);
        maker && &maker->root() == m_context.get() && maker->advance(QDeadlineTimer(QDeadlineTimer::Forever)))
        m_contextSnapshot = maker->take();
    m_contextSnapshot = KSTreeSnapshot::makeChanges(*m_context, m_contextSnapshot);
    return m_contextSnapshot;
}

bool DMDocument::prepareContentCopy(const QDeadlineTimer &deadline)
{
    if (!m_context)
        return true;
    if (m_contextSnapshotMaker && &m_contextSnapshotMaker->root() != m_context.get())
        m_contextSnapshotMaker.reset();
    if (!m_contextSnapshotMaker) {
        m_contextSnapshotMaker =
            std::make_unique<KSTreeSnapshot::Maker>(m_context, std::exchange(m_contextSnapshot, nullptr));
    }
    if (!m_contextSnapshotMaker->advance(deadline))
        return false;
    m_contextSnapshot = m_contextSnapshotMaker->take();
    m_contextSnapshotMaker.reset();
    return true;
}

bool DMDocument::hasWholeContent() const
{
    return m_context || !m_frozenContext || m_frozenContext->isWhole();
}

void DMDocument::setContentCopyOf(const KSDocumentInfo &other)
{
    if (!copyHeldTreeFrom(other, contextKey()))
        DMDocumentInfo::setContentCopyOf(other);
}

KSTreeItemPtr DMDocument::builtHeldTree(const KSTreeItemPropertyKey &key) const
{
    return &key == &contextKey() ? m_context : DMDocumentInfo::builtHeldTree(key);
}

std::shared_ptr<const KSTreeSnapshot> DMDocument::frozenHeldTree(const KSTreeItemPropertyKey &key) const
{
    return &key == &contextKey() && !m_context ? m_frozenContext : DMDocumentInfo::frozenHeldTree(key);
}

void DMDocument::adoptContentFrom(KSDocumentInfo &loaded)
{
    auto *document = dynamic_cast<DMDocument *>(&loaded);
    if (!document)
        return;
    const DMDocumentInnerObjectPtr root = document->context();
    // Made of these very rows where they were read, nothing changed since: what taking them in
    // copies into the store's base, and what the first save reads only the changes after.
    std::shared_ptr<const KSTreeSnapshot> snapshot = std::exchange(document->m_contextSnapshot, nullptr);
    document->setContext(nullptr);
    m_contextSnapshotMaker.reset();
    m_contextSnapshot = root ? std::move(snapshot) : nullptr;
    setContext(root);
}

void DMDocument::readyContentToTakeIn(int observation, qsizetype itemsRead)
{
    if (!m_context)
        return;
    m_contextSnapshot = m_context->readyTreeRead(observation, itemsRead);
}

void DMDocument::unloadContentDeep(bool deep)
{
    beginLoading();
    DMDocumentInfo::unloadContentDeep(deep);
    setContext(nullptr);
    endLoading();
}

bool DMDocument::shouldCopyProperty(const QString &key) const
{
    if (key == contextKey().name && (skipContentCopying() || (copyContentOnlyForModified() && !modified())))
        return false;
    return DMDocumentInfo::shouldCopyProperty(key);
}

void DMDocument::fixIDsDeepWithProps(bool deep, bool withProps)
{
    DMDocumentInfo::fixIDsDeepWithProps(deep, withProps);
    setEvernoteGUID({});
    setUpdatedInEvernote(0);
    setNeedsEvernoteSync(true);
}

QString DMDocument::password() const
{
    const QString stored = DMDocumentInfo::password();
    return stored == u"emptyLockMarker"_s ? u""_s : stored;
}

void DMDocument::updateLastModificationDate()
{
    const double time = now();
    if (time - m_lastModificationTime > 60)
        setLastModificationTime(time);
}

void DMDocument::configureWithDefaultParams(const DMAppSettings &settings)
{
    beginLoading();
    setFontSize(settings.fontSize());
    setNumerationStyle(settings.numerationStyle());
    setShowCheckBox(settings.showCheckBox());
    setHideCheckedElements(settings.hideCheckedElements());
    setHideUncheckedElements(settings.hideUncheckedElements());
    setResizableLineForTextSize(settings.resizableLineForTextSize());
    setNotesOfSelectedRowOnly(settings.showNotesOnlyForSelectedRow());
    endLoading();
}
