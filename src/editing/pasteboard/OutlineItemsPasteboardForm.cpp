#include "OutlineItemsPasteboardForm.h"

#include "foundation/system/KSLog.h"
#include "model/xml/KSPropertyList.h"
#include "model/xml/KSTreeItemDictionaryForm.h"

using namespace Qt::StringLiterals;

namespace {

// The row of one element, when it is a row's data form or dictionary form. A dictionary goes
// through the data form too, so that it meets the same checks of shape, depth and class names.
KSTreeItemPtr itemWithElement(const QVariant &element)
{
    switch (element.typeId()) {
    case QMetaType::QByteArray:
        return KSTreeItemDictionaryForm::itemWithData(element.toByteArray());
    case QMetaType::QVariantMap:
        return KSTreeItemDictionaryForm::itemWithData(KSPropertyList::dataWithPropertyList(element));
    default:
        return nullptr;
    }
}

// A class the registry does not know falls back to the plain item class, which no outline
// accepts, so foreign class names are refused here too.
const KSTreeItem *firstRefusedItem(const KSTreeItem &item, const OutlineItemsPasteboardForm::AcceptsClass &accepts)
{
    for (const KSTreeItemPtr &each : item.allElementsArray()) {
        if (!accepts(each->classInfo()))
            return each.get();
    }
    return nullptr;
}

} // namespace

QByteArray OutlineItemsPasteboardForm::dataWithItems(const KSTreeItemList &items)
{
    QVariantList elements;
    elements.reserve(items.size());
    for (const KSTreeItemPtr &item : items) {
        // A row that a property list cannot hold is left out (toData logs it); its text is
        // still copied.
        const QByteArray data = KSTreeItemDictionaryForm::toData(*item);
        if (!data.isEmpty())
            elements << data;
    }
    return KSPropertyList::dataWithPropertyList(elements);
}

std::optional<OutlineItemsPasteboardForm::PastedItems>
OutlineItemsPasteboardForm::itemsWithData(const QByteArray &data, const AcceptsClass &acceptsClass)
{
    QString error;
    const std::optional<QVariant> value = KSPropertyList::propertyListWithData(data, &error);
    if (!value) {
        KSLog::log(u"WARNING::Refused the pasted rows: %1"_s.arg(error));
        return std::nullopt;
    }
    PastedItems pasted;
    QVariantList elements;
    if (value->typeId() == QMetaType::QVariantList) {
        elements = value->toList();
    } else if (value->typeId() == QMetaType::QVariantMap) {
        elements = {*value};
        pasted.isSingleDictionary = true;
    }
    for (const QVariant &element : std::as_const(elements)) {
        const KSTreeItemPtr item = itemWithElement(element);
        if (!item) {
            KSLog::log(u"WARNING::Skipped a pasted element that is not a row"_s);
        } else if (const KSTreeItem *refused = firstRefusedItem(*item, acceptsClass)) {
            KSLog::log(u"WARNING::Skipped a pasted row holding an item of class %1"_s.arg(refused->ksClassName()));
        } else {
            pasted.items << item;
        }
    }
    if (pasted.items.isEmpty()) {
        if (elements.isEmpty())
            KSLog::log(u"WARNING::Refused the pasted rows: no rows"_s);
        return std::nullopt;
    }
    return pasted;
}
