// What an outline view hands to a drag for each dragged row: one property list, the row's ID in
// a one-element array, offered under the private drag type (Pasteboard's
// localReorderPboardType). Qt carries one QMimeData per drag, so the writers of a drag are
// joined into one array of IDs, written as an XML property list.
#pragma once

#include <QStringList>

#include <optional>

class QMimeData;

class KSPasteboardWriter
{
public:
    static KSPasteboardWriter pasteboardWriter(const QStringList &propertyList);

    const QStringList &propertyList() const { return m_propertyList; }
    // Always exactly the drag type.
    QStringList writableTypesForPasteboard() const;
    // The property list, whatever the type asked for.
    QStringList pasteboardPropertyList(const QString &type) const;

    // The drag's contents: the writers' IDs in their order, as one array under the drag type.
    static QMimeData *mimeDataWithWriters(const QList<KSPasteboardWriter> &writers);
    // The IDs of a drag: an array of strings, or nothing (no such type, or anything else).
    static std::optional<QStringList> propertyListFromMimeData(const QMimeData *data);

private:
    QStringList m_propertyList;
};
