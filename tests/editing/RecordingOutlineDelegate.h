// An outline model's controller for tests: it writes every call it receives as one line of
// text, so a test states the expected calls as a list of lines, and it plays the view's
// selection, which the model reads through the data source. Items are named by their IDs.
//
// Lines: "willUpdate", "didUpdate", "willUpdateSilently <id> <event>",
// "didUpdateSilently", "select [<rows>]", "didDeleteSelected <row>",
// "didAddItem <id>", "tryPasteMultilineText", and the tree's reports as RecordingNotifier writes
// them ("will 0 B", "did 1 B [C,D]", "property did B.title B -> X", ...). With logDataSource the
// model's questions are logged too ("ask current", "ask selection").
#pragma once

#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewModelDelegate.h"

#include "model/RecordingNotifier.h"

#include <QStringList>

#include <functional>

// Delegate is the delegate interface to record (the editor's adds its own messages to it).
template<typename Delegate = KSOutlineViewModelDelegate>
class RecordingOutlineDelegateFor : public Delegate, public KSOutlineViewModelDataSource
{
public:
    // The view's state that the model asks about. A selection request of the model becomes the
    // view's selection, as it does in a real view.
    QList<qsizetype> selectedRows;
    qsizetype currentRow = KSNotFound;
    bool logDataSource = false;
    // Called after each line is written: a test re-enters the model from a delegate call here.
    std::function<void(const QString &line)> onCall;

    QStringList lines;
    QStringList take() { return std::exchange(lines, {}); }

    void attach(KSOutlineViewModel &model)
    {
        model.setDelegate(this);
        model.setDataSource(this);
    }

    // ---- data source ----------------------------------------------------------------------------
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override
    {
        if (logDataSource)
            log(QStringLiteral("ask current"));
        return currentRow;
    }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override
    {
        if (logDataSource)
            log(QStringLiteral("ask selection"));
        return selectedRows;
    }

    // ---- delegate -------------------------------------------------------------------------------
    void outlineViewModelDidUpdate(KSOutlineViewModel *) override { log(QStringLiteral("didUpdate")); }
    void outlineViewModelWillUpdate(KSOutlineViewModel *) override { log(QStringLiteral("willUpdate")); }
    void modelDidUpdateSilently(KSOutlineViewModel *) override
    {
        log(QStringLiteral("didUpdateSilently"));
    }
    void modelWillUpdateSilently(KSOutlineViewModel *, const KSTreeItemPtr &item,
                                 unsigned event) override
    {
        log(QStringLiteral("willUpdateSilently %1 %2").arg(item->ID()).arg(event));
    }
    void modelShouldSelectRows(const QList<qsizetype> &rows) override
    {
        selectedRows = rows;
        log(QStringLiteral("select %1").arg(rowsText(rows)));
    }
    void modelDidDeleteSelectedItems(KSOutlineViewModel *, qsizetype position) override
    {
        log(QStringLiteral("didDeleteSelected %1").arg(position));
    }
    void outlineViewModelDidAddItem(const KSTreeItemPtr &item) override
    {
        log(QStringLiteral("didAddItem %1").arg(item->ID()));
    }
    std::optional<bool> outlineViewModelTryPasteMultilineText(KSOutlineViewModel *) override
    {
        log(QStringLiteral("tryPasteMultilineText"));
        return true;
    }

    // ---- the tree's reports, as the model passes them on ----------------------------------------
    void treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        log(QStringLiteral("will %1 %2 %3").arg(event).arg(item->ID(), RecordingNotifier::ids(items)));
    }
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override
    {
        log(QStringLiteral("did %1 %2 %3").arg(event).arg(item->ID(), RecordingNotifier::ids(items)));
    }
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        log(QStringLiteral("will %1 %2").arg(event).arg(item->ID()));
    }
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        log(QStringLiteral("did %1 %2").arg(event).arg(item->ID()));
    }
    void treeItemActionFailed(const KSTreeItemPtr &item, const KSError &error) override
    {
        log(QStringLiteral("failed %1 %2").arg(item->ID()).arg(error.code));
    }
    void treeItemIdWillUpdate(const KSTreeItemPtr &, const QString &oldID, const QString &newID) override
    {
        log(QStringLiteral("id will %1 -> %2").arg(oldID, newID));
    }
    void treeItemIdDidUpdate(const KSTreeItemPtr &, const QString &oldID, const QString &newID) override
    {
        log(QStringLiteral("id did %1 -> %2").arg(oldID, newID));
    }
    void treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override
    {
        log(QStringLiteral("property will %1.%2 %3").arg(item->ID(), key, RecordingNotifier::text(oldValue)));
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override
    {
        // A command's single report for many rows names no row.
        log(QStringLiteral("property did %1.%2 %3 -> %4")
                .arg(item ? item->ID() : QStringLiteral("nil"), key, RecordingNotifier::text(oldValue), RecordingNotifier::text(newValue)));
    }
    void treeItemPropertiesDidChange(const KSTreeItemPtr &item,
                                     const QList<KSTreeItemPropertyChangesObject> &changes) override
    {
        log(QStringLiteral("properties %1 (%2)").arg(item->ID()).arg(changes.size()));
    }
    void treeItemHeldTreeWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override
    {
        log(QStringLiteral("tree property will %1.%2 %3").arg(item->ID(), key, RecordingNotifier::text(oldValue)));
    }
    void treeItemHeldTreeDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override
    {
        log(QStringLiteral("tree property did %1.%2 %3 -> %4")
                .arg(item->ID(), key, RecordingNotifier::text(oldValue), RecordingNotifier::text(newValue)));
    }

    static QString rowsText(const QList<qsizetype> &rows)
    {
        QStringList numbers;
        for (qsizetype row : rows)
            numbers << QString::number(row);
        return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
    }

protected:
    void log(const QString &line)
    {
        lines << line;
        if (onCall)
            onCall(line);
    }
};

using RecordingOutlineDelegate = RecordingOutlineDelegateFor<>;
