/*
 * Converts tree addresses to and from text and derives neighbouring, shorter and longer paths.
 * Each deriving method changes a copy, so the path it is called on stays as it was.
 */
#include "KSIndexPath.h"

#include "foundation/text/StringPlus.h"

#include <QHashFunctions>
#include <QStringList>

KSIndexPath KSIndexPath::indexPathWithString(const QString &text)
{
    KSIndexPath path;
    // "0.3.1" gives 0, 3, 1. Splitting "" still gives one empty part, so empty text yields a path
    // of length 1, not the empty path.
    for (const QString &part : text.split(QLatin1Char('.')))
        path.m_indexes.append(qsizetype(StringPlus::integerValue(part)));
    return path;
}

KSIndexPath KSIndexPath::indexPathByAddingIndex(qsizetype index) const
{
    KSIndexPath path = *this;
    path.m_indexes.append(index);
    return path;
}

KSIndexPath KSIndexPath::indexPathByRemovingLastIndex() const
{
    KSIndexPath path = *this;
    // removeLast needs a non-empty list; the empty path simply gives itself back.
    if (!path.m_indexes.isEmpty())
        path.m_indexes.removeLast();
    return path;
}

KSIndexPath KSIndexPath::indexPathByRemovingFirstIndex() const
{
    KSIndexPath path = *this;
    if (!path.m_indexes.isEmpty())
        path.m_indexes.removeFirst();
    return path;
}

std::optional<KSIndexPath> KSIndexPath::indexPathByIncrementingLastIndex() const
{
    if (isEmpty())
        return std::nullopt;
    KSIndexPath path = *this;
    ++path.m_indexes.last();
    return path;
}

std::optional<KSIndexPath> KSIndexPath::indexPathByDecrementingLastIndex() const
{
    // Position 0 has nothing before it, and stepping down would give -1.
    if (isEmpty() || m_indexes.last() == 0)
        return std::nullopt;
    KSIndexPath path = *this;
    --path.m_indexes.last();
    return path;
}

bool KSIndexPath::isChildOfPath(const KSIndexPath &ancestor) const
{
    // This must come before std::equal, which reads as many of this path's indexes as the ancestor
    // has. Refusing equal lengths keeps a path from being its own child.
    if (ancestor.isEmpty() || ancestor.length() >= length())
        return false;
    return std::equal(ancestor.m_indexes.begin(), ancestor.m_indexes.end(), m_indexes.begin());
}

QString KSIndexPath::toString(const QString &separator) const
{
    if (separator.isEmpty())
        return {};
    QStringList parts;
    parts.reserve(m_indexes.size());
    for (qsizetype index : m_indexes)
        parts << QString::number(index);
    const QString joined = parts.join(separator);
    // Joining no parts can give a null string, and null is kept for the empty separator.
    return joined.isNull() ? QStringLiteral("") : joined;
}

size_t qHash(const KSIndexPath &path, size_t seed)
{
    // Hashes the same indexes that operator== compares, so equal paths hash alike.
    return qHashRange(path.indexes().begin(), path.indexes().end(), seed);
}
