// Moving, shuffling and picking elements of a QList in place.
//
// Lists that hold their members without owning them (delegate and observer lists) need no type
// of their own here: a QList of raw pointers owns nothing. Members leave such a list before
// they are destroyed, as the list cannot notice it.
#pragma once

#include <QList>
#include <QRandomGenerator>

#include <optional>
#include <utility>

namespace MutableArrayPlus {

// Moves the element at from so that it lands before the element that was at to; a target at or
// past the end (or negative) moves it to the end. False, and nothing moves, when from is not a
// position of the list (unless from equals the clamped target, which is a move that changes
// nothing). Used by the item collection and the tree's child moves.
template<typename T>
bool moveObject(QList<T> &list, qsizetype from, qsizetype to)
{
    const qsizetype count = list.size();
    if (to < 0 || to > count)
        to = count;
    if (from == to)
        return true;
    if (from < 0 || from >= count)
        return false;
    if (from < to)
        --to;
    list.move(from, to);
    return true;
}

// A uniformly random permutation, in place.
template<typename T>
void shuffle(QList<T> &list)
{
    QRandomGenerator *random = QRandomGenerator::global();
    for (qsizetype i = 0; i + 1 < list.size(); ++i)
        list.swapItemsAt(i, i + qsizetype(random->bounded(quint64(list.size() - i))));
}

// A random element; nothing for an empty list.
template<typename T>
std::optional<T> randomObject(const QList<T> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.at(qsizetype(QRandomGenerator::global()->generate() % quint32(list.size())));
}

}  // namespace MutableArrayPlus
