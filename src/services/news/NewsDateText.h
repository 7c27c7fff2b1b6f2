// The date texts of the news feed and of the stored news: "yyyy-MM-dd HH:mm:ss" in the computer's
// local time, Gregorian, ASCII digits.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace NewsDateText {

// The date the text names. Anything else gives an invalid date: other types, another pattern,
// a day or time that does not exist, and a local time skipped by a daylight-saving change.
QDateTime dateFromValue(const QVariant &value);
// Null for an invalid date.
QString textFromDate(const QDateTime &date);

}  // namespace NewsDateText
