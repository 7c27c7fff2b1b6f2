// Reads and writes XML property lists (the "-//Apple//DTD PLIST 1.0//EN" format) as QVariant
// trees. Reading is strict and bounded, since property lists come from files and servers we do
// not control: only the property-list kinds, a limited nesting depth and input size, no entity
// declarations, no duplicate dictionary keys.
//
//   <dict> QVariantMap        <array> QVariantList    <string> QString   <data> QByteArray (base64)
//   <integer> qint64 (quint64 above its range)        <real> double      <true/> <false/> bool
//   <date> QDateTime in UTC, "yyyy-MM-ddTHH:mm:ssZ"; a fraction of a second is written and read
//          when the date has milliseconds, so our own lists keep them.
#pragma once

#include "foundation/system/KSDataLimits.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class KSPropertyList
{
public:
    static constexpr int kMaximumDepth = 512;  // a tree in its dictionary form takes two per level
    // The same cap each way: a list is never written larger than it may be read.
    static constexpr qsizetype kMaximumSize = KSDataLimits::kMaximumServiceDataSize;

    // The XML text of the value; empty, with the reason in errorString, when the value holds
    // something a property list cannot (a null value, another type, text with a control
    // character that XML 1.0 does not allow) or its text would be larger than kMaximumSize.
    static QByteArray dataWithPropertyList(const QVariant &value, QString *errorString = nullptr);

    // The value of the list; nothing, with the reason in errorString, for anything else.
    static std::optional<QVariant> propertyListWithData(const QByteArray &data, QString *errorString = nullptr);
};
