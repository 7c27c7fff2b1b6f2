/*
 * Reads and writes the feed's date texts. Reading narrows down in stages: the type, the length and
 * separators, the digits, the calendar and clock, and last whether the local time exists. The
 * first stage that fails returns an invalid date, so callers test isValid() and need no other
 * error sign.
 */
#include "services/news/NewsDateText.h"

#include "foundation/core/KSFunctions.h"

namespace {

// The number of the ASCII digits at text[from, from + count), or -1.
int digitsAt(const QString &text, int from, int count)
{
    // "12" goes from 0 to 1 to 12. The range must lie inside the text, which the caller's length
    // check ensures.
    int number = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

}  // namespace

QDateTime NewsDateText::dateFromValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    // "yyyy-MM-dd HH:mm:ss"
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' '
        || text.at(13) != u':' || text.at(16) != u':')
        return {};
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    // Only catches characters that are no digits. "2024-00-10" passes with month 0 and is turned
    // down by the date check below, as is February 30.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime local(date, time, Qt::LocalTime);
    // A time in the hour that a change to summer time skips has no instant.
    if (!local.isValid() || local.date() != date || local.time() != time)
        return {};
    return local;
}

QString NewsDateText::textFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return stringFromDateWithFormat(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
