// An ordered list of child positions: the address of an item in a tree, from the invisible root
// down. Ordered element by element, a path before its extensions (1.2 < 1.2.0 < 1.3).
// Two-index paths also address outline rows (row first, then section).
#pragma once

#include "foundation/core/KSTypes.h"

#include <QList>
#include <QString>

#include <compare>
#include <initializer_list>
#include <optional>

class KSIndexPath
{
public:
    KSIndexPath() = default;
    KSIndexPath(std::initializer_list<qsizetype> indexes) : m_indexes(indexes) {}
    explicit KSIndexPath(QList<qsizetype> indexes) : m_indexes(std::move(indexes)) {}

    static KSIndexPath indexPath() { return {}; }
    static KSIndexPath indexPathForRowInSection(qsizetype row, qsizetype section) { return {row, section}; }
    // The leading integer of each "."-separated part; a part that is not a number counts as 0.
    static KSIndexPath indexPathWithString(const QString &text);

    qsizetype length() const { return m_indexes.size(); }
    bool isEmpty() const { return m_indexes.isEmpty(); }
    qsizetype indexAtPosition(qsizetype position) const { return m_indexes.value(position, KSNotFound); }
    const QList<qsizetype> &indexes() const { return m_indexes; }

    qsizetype firstIndex() const { return isEmpty() ? KSNotFound : m_indexes.first(); }
    qsizetype lastIndex() const { return isEmpty() ? KSNotFound : m_indexes.last(); }
    qsizetype row() const { return indexAtPosition(0); }
    qsizetype section() const { return indexAtPosition(1); }

    KSIndexPath indexPathByAddingIndex(qsizetype index) const;
    KSIndexPath indexPathByRemovingLastIndex() const;
    KSIndexPath indexPathByRemovingFirstIndex() const;
    // The path with its last index moved by one; nothing for the empty path (and, when
    // decrementing, for a last index of 0).
    std::optional<KSIndexPath> indexPathByIncrementingLastIndex() const;
    std::optional<KSIndexPath> indexPathByDecrementingLastIndex() const;

    // A descendant at any depth of a non-empty ancestor; never the path itself.
    bool isChildOfPath(const KSIndexPath &ancestor) const;

    // Null for an empty separator; "" for the empty path; else "0.3.1" with "." as separator.
    QString toString(const QString &separator) const;
    QString stringValue() const { return toString(QStringLiteral(".")); }

    friend bool operator==(const KSIndexPath &, const KSIndexPath &) = default;
    friend std::strong_ordering operator<=>(const KSIndexPath &a, const KSIndexPath &b)
    {
        return std::lexicographical_compare_three_way(a.m_indexes.begin(), a.m_indexes.end(),
                                                      b.m_indexes.begin(), b.m_indexes.end());
    }

private:
    QList<qsizetype> m_indexes;
};

size_t qHash(const KSIndexPath &path, size_t seed = 0);
