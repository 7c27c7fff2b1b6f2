#include "ArrayMerge.h"

#include <set>
#include <vector>

namespace {

QList<int> withoutRepeats(const QList<int> &list, int count)
{
    std::vector<bool> seen(size_t(count), false);
    QList<int> result;
    result.reserve(list.size());
    for (int number : list) {
        if (!seen[size_t(number)]) {
            seen[size_t(number)] = true;
            result.append(number);
        }
    }
    return result;
}

std::vector<bool> membership(const QList<int> &list, int count)
{
    std::vector<bool> in(size_t(count), false);
    for (int number : list)
        in[size_t(number)] = true;
    return in;
}

// The result under construction: a linked list, so that an element is inserted next to its
// anchor in constant time, plus the positions in the reference list of the elements it holds,
// so that the nearest anchor is found in logarithmic time.
class Result
{
public:
    Result(int count, const QList<int> *reference)
        : m_next(size_t(count) + 1, kEnd), m_previous(size_t(count) + 1, kEnd),
          m_reference(reference), m_referencePosition(size_t(count), -1), m_head(count)
    {
        m_next[size_t(m_head)] = m_head;
        m_previous[size_t(m_head)] = m_head;
        if (reference) {
            for (qsizetype i = 0; i < reference->size(); ++i)
                m_referencePosition[size_t(reference->at(i))] = int(i);
        }
    }

    void append(int number) { insertAfter(m_previous[size_t(m_head)], number); }

    // Places an element that only the reference list orders: before the nearest following
    // element of that list that the result holds, or, for the list's last element, after the
    // nearest preceding one down to the second element; else at the end.
    void place(int number)
    {
        const int position = m_reference ? m_referencePosition[size_t(number)] : -1;
        if (position < 0) {
            append(number);
            return;
        }
        const auto following = m_placedPositions.upper_bound(position);
        if (following != m_placedPositions.end()) {
            insertAfter(m_previous[size_t(m_reference->at(*following))], number);
            return;
        }
        if (position == m_reference->size() - 1) {
            const auto preceding = m_placedPositions.lower_bound(position);
            if (preceding != m_placedPositions.begin() && *std::prev(preceding) >= 1) {
                insertAfter(m_reference->at(*std::prev(preceding)), number);
                return;
            }
        }
        append(number);
    }

    QList<int> list() const
    {
        QList<int> result;
        for (int number = m_next[size_t(m_head)]; number != m_head; number = m_next[size_t(number)])
            result.append(number);
        return result;
    }

private:
    static constexpr int kEnd = -1;

    void insertAfter(int previous, int number)
    {
        const int next = m_next[size_t(previous)];
        m_next[size_t(previous)] = number;
        m_previous[size_t(number)] = previous;
        m_next[size_t(number)] = next;
        m_previous[size_t(next)] = number;
        if (m_referencePosition[size_t(number)] >= 0)
            m_placedPositions.insert(m_referencePosition[size_t(number)]);
    }

    std::vector<int> m_next, m_previous;  // by element number; m_head closes the ring
    const QList<int> *m_reference;        // Not owned; null when no list orders the rest.
    std::vector<int> m_referencePosition; // by element number; -1 when not in the reference
    std::set<int> m_placedPositions;      // reference positions of the elements held
    int m_head;
};

}  // namespace

QList<int> ArrayMerge::detail::mergeNumbers(const QList<int> &currentList, const QList<int> &modifiedList,
                                            const QList<int> &baseList, int option, int count)
{
    const QList<int> current = withoutRepeats(currentList, count);
    const QList<int> modified = withoutRepeats(modifiedList, count);
    const QList<int> base = withoutRepeats(baseList, count);
    if (base == modified)
        return current;
    if (base == current)
        return modified;
    if (modified == current)
        return current;

    const std::vector<bool> inCurrent = membership(current, count);
    const std::vector<bool> inModified = membership(modified, count);
    const std::vector<bool> inBase = membership(base, count);

    // The elements that survive: those of the base that neither side deleted, then the additions
    // of the current side and of the other side.
    QList<int> waiting;
    std::vector<bool> isWaiting(size_t(count), false);
    auto wait = [&waiting, &isWaiting](int number) {
        if (!isWaiting[size_t(number)]) {
            isWaiting[size_t(number)] = true;
            waiting.append(number);
        }
    };
    for (int number : base) {
        if (inCurrent[size_t(number)] && inModified[size_t(number)])
            wait(number);
    }
    for (int number : current) {
        if (!inBase[size_t(number)])
            wait(number);
    }
    for (int number : modified) {
        if (!inBase[size_t(number)])
            wait(number);
    }

    const QList<int> *leading = nullptr;
    const QList<int> *reference = nullptr;
    switch (option) {
    case KSMergeOptionKeepLocal:
        leading = &current;
        reference = &modified;
        break;
    case KSMergeOptionTakeVersion:
        leading = &modified;
        reference = &current;
        break;
    case KSMergeOptionRestoreBase:
        leading = &base;
        reference = &modified;
        break;
    default:
        break;
    }

    Result result(count, reference);
    if (leading) {
        for (int number : *leading) {
            if (isWaiting[size_t(number)]) {
                result.append(number);
                isWaiting[size_t(number)] = false;
            }
        }
    }
    for (int number : std::as_const(waiting)) {
        if (isWaiting[size_t(number)])
            result.place(number);
    }
    return result.list();
}
