// A receiver of tree change reports that writes every call as one line of text, so a test states
// the expected reports as a list of lines. Items are named by their IDs (tests give readable IDs).
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QStringList>

// Each override appends a single line, so the order of the lines is the order of the calls, across
// all kinds of report. The opening words tell the kinds apart, and events appear as their numeric
// values. Apart from the ID reports, which ignore the item, a reported item must not be null, as
// its ID is read without a check; only items inside lists and values may be null.
class RecordingNotifier : public KSTreeItemEventsListener
{
public:
    // withParent: whether this receiver offers the forms that carry the reporting parent.
    explicit RecordingNotifier(bool withParent = false) : m_withParent(withParent) {}

    // Grows until take() empties it, so a test that checks several steps takes the lines after
    // each one.
    QStringList lines;

    // Tree items as their IDs, a list of changes as "item.key=new", absent as "nil".
    static QString text(const QVariant &value)
    {
        // Tested first, because toString() on an invalid variant gives an empty text, which would
        // look like an empty string value.
        if (!value.isValid())
            return QStringLiteral("nil");
        // A valid variant can still hold a null item pointer; it reads "nil" as well, so the two
        // cases look the same in a line.
        if (value.metaType() == QMetaType::fromType<KSTreeItemPtr>()) {
            const KSTreeItemPtr item = value.value<KSTreeItemPtr>();
            return item ? item->ID() : QStringLiteral("nil");
        }
        // A type that QVariant cannot turn into a string comes out as empty text here.
        return value.toString();
    }
    static QString ids(const KSTreeItemList &items)
    {
        // Order and duplicates are kept, and an empty list gives "[]".
        QStringList names;
        for (const KSTreeItemPtr &item : items)
            names << (item ? item->ID() : QStringLiteral("nil"));
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Takes the lines recorded so far.
    QStringList take() { return std::exchange(lines, {}); }

    void treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        // The event goes in through its own arg() call because the form with several arguments
        // takes only strings. That form fills its places in one pass, so a percent sign in an ID
        // is not taken for a place. Event 4 on A with B and C gives "will 4 A [B,C]".
        lines << QStringLiteral("will %1 %2 %3").arg(event).arg(item->ID(), ids(items));
    }
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        lines << QStringLiteral("did %1 %2 %3").arg(event).arg(item->ID(), ids(items));
    }
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        lines << QStringLiteral("will %1 %2").arg(event).arg(item->ID());
    }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        lines << QStringLiteral("did %1 %2").arg(event).arg(item->ID());
    }
    void treeItemActionFailed(const KSTreeItemPtr &item, const KSError &error) override
    {
        // Only the error's code is recorded, so tests do not depend on its wording.
        lines << QStringLiteral("failed %1 %2").arg(item->ID()).arg(error.code);
    }
    void treeItemIdWillUpdate(const KSTreeItemPtr &, const QString &oldID, const QString &newID) override
    {
        // The old and new IDs come from the arguments, so the line does not depend on which of
        // them the item carries at the time of the call.
        lines << QStringLiteral("id will %1 -> %2").arg(oldID, newID);
    }
    void treeItemIdDidUpdate(const KSTreeItemPtr &, const QString &oldID, const QString &newID) override
    {
        lines << QStringLiteral("id did %1 -> %2").arg(oldID, newID);
    }
    void treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override
    {
        lines << QStringLiteral("property will %1.%2 %3").arg(item->ID(), key, text(oldValue));
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override
    {
        // A title changed on A reads "property did A.title Plan -> Plan B".
        lines << QStringLiteral("property did %1.%2 %3 -> %4").arg(item->ID(), key, text(oldValue), text(newValue));
    }
    void treeItemPropertiesDidChange(const KSTreeItemPtr &item,
                                     const QList<KSTreeItemPropertyChangesObject> &changes) override
    {
        QStringList parts;
        // Each part is named by the change's own item, not by the reporting one, so a batch can
        // show changes of several items. Old values are left out.
        for (const KSTreeItemPropertyChangesObject &change : changes)
            parts << QStringLiteral("%1.%2=%3").arg(change.item->ID(), change.key, text(change.propertyValueNew));
        lines << QStringLiteral("properties %1 [%2]").arg(item->ID(), parts.join(QLatin1Char(',')));
    }
    void treeItemHeldTreeWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override
    {
        // The "tree property" prefix keeps these reports distinct from those for plain properties
        // with the same key.
        lines << QStringLiteral("tree property will %1.%2 %3").arg(item->ID(), key, text(oldValue));
    }
    void treeItemHeldTreeDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override
    {
        lines << QStringLiteral("tree property did %1.%2 %3 -> %4").arg(item->ID(), key, text(oldValue), text(newValue));
    }
    // The flag is only the answer given to the caller: the two methods below record whenever they
    // are called, whatever it says.
    bool implementsEventsWithParent() const override { return m_withParent; }
    void childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override
    {
        lines << QStringLiteral("will %1 %2 in %3").arg(event).arg(item->ID(), parent->ID());
    }
    void childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override
    {
        lines << QStringLiteral("did %1 %2 in %3").arg(event).arg(item->ID(), parent->ID());
    }

private:
    // Set only by the constructor, so the answer stays the same for the receiver's whole life.
    bool m_withParent;
};
