// The form of copied rows on the pasteboard.
//
// Copied rows: an XML property list (KSPropertyList) of an array whose elements are the rows'
// data forms (KSTreeItemDictionaryForm::toData), each a row with all its descendants. Reading
// also takes elements that are dictionary forms themselves, and a single dictionary form (one
// row, as older versions wrote it). Anything on the pasteboard may come from another program, so
// decoding goes only through the strict, bounded data form and its closed class registry, and a
// row is taken only when every item in it is of a class the reader accepts.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace OutlineItemsPasteboardForm {

QByteArray dataWithItems(const KSTreeItemList &items);

struct PastedItems
{
    KSTreeItemList items;          // new trees, not in any tree yet
    bool isSingleDictionary = false; // the older one-row form
};
using AcceptsClass = std::function<bool(const KSTreeItemClassInfo &)>;
// The rows of the data, in order. Elements that yield no row, or a row holding an item of a class
// that acceptsClass refuses, are skipped with a log line; nothing when no row is left or the data
// is neither form.
std::optional<PastedItems> itemsWithData(const QByteArray &data, const AcceptsClass &acceptsClass);

}  // namespace OutlineItemsPasteboardForm
