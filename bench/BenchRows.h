// Titles and notes of the rows that the benchmarks make, of mixed lengths as a user's outline
// holds them: short and long titles, and notes that are missing, one short line, one long line,
// two lines or a paragraph that wraps several times.
#pragma once

#include <QString>

namespace BenchRows {

inline QString title(int row)
{
    switch (row % 5) {
    case 0:
        return QStringLiteral("Row %1").arg(row);
    case 1:
        return QStringLiteral("Call the bank about row %1").arg(row);
    case 2:
        return QStringLiteral("Row %1: the plan for the week, with the shopping, the letters and the garden").arg(row);
    case 3:
        return QStringLiteral("Ideas %1").arg(row);
    default:
        return QStringLiteral("Row %1 of the outline, a title of some length that wraps in a narrow window "
                              "and shows whole once the row is selected")
            .arg(row);
    }
}

inline QString note(int row)
{
    switch (row % 8) {
    case 0:
        return QString();
    case 1:
    case 2:
    case 3:
        return QStringLiteral("A note on row %1").arg(row);
    case 4:
    case 5:
        return QStringLiteral("Row %1 has a note of one longer line, about as long as a sentence that someone "
                              "jots down beside a task")
            .arg(row);
    case 6:
        return QStringLiteral("Two lines on row %1,\nthe second after a line feed.").arg(row);
    default:
        return QStringLiteral("A paragraph on row %1. It holds several sentences, so that it wraps over a few "
                              "lines at any width the editor has: where the meeting is, who comes, what to take "
                              "along and what to ask about when it is over. The last sentence repeats the first "
                              "one, a paragraph on row %1.")
            .arg(row);
    }
}

}  // namespace BenchRows
