/*
 * Carries row IDs through a drag. mimeDataWithWriters flattens the writers' lists into one encoded
 * array, and propertyListFromMimeData decodes and checks it on the way back. Both take the type
 * string from Pasteboard, so the two sides agree on it.
 */
#include "KSPasteboardWriter.h"

#include "Pasteboard.h"

#include "model/xml/KSPropertyList.h"

#include <QMimeData>

KSPasteboardWriter KSPasteboardWriter::pasteboardWriter(const QStringList &propertyList)
{
    KSPasteboardWriter writer;
    writer.m_propertyList = propertyList;
    return writer;
}

QStringList KSPasteboardWriter::writableTypesForPasteboard() const
{
    return {Pasteboard::localReorderPboardType()};
}

QStringList KSPasteboardWriter::pasteboardPropertyList(const QString &type) const
{
    Q_UNUSED(type)
    return m_propertyList;
}

QMimeData *KSPasteboardWriter::mimeDataWithWriters(const QList<KSPasteboardWriter> &writers)
{
    QStringList ids;
    for (const KSPasteboardWriter &writer : writers)
        ids << writer.m_propertyList;
    // Created without a parent, so the caller must hand it on or delete it.
    auto *data = new QMimeData;
    data->setData(Pasteboard::localReorderPboardType(), KSPropertyList::dataWithPropertyList(ids));
    return data;
}

std::optional<QStringList> KSPasteboardWriter::propertyListFromMimeData(const QMimeData *data)
{
    const QString type = Pasteboard::localReorderPboardType();
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    const std::optional<QVariant> value = KSPropertyList::propertyListWithData(data->data(type));
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList ids;
    for (const QVariant &element : value->toList()) {
        // One element that is not a string refuses the whole array; no partial list is returned.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        ids << element.toString();
    }
    // An empty array gets here too and yields an empty list, not nullopt.
    return ids;
}
