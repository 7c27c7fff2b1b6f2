// An element of a list together with its relative position in that list, (i + 1) / (n + 1) for
// element i of n: the position-keeping list merge (ArrayMerge::mergeWithReorderSaveBase) orders
// its result by these fractions. Two weight objects are equal when their elements are; the
// weight takes no part in equality or hashing, so the list merge matches them by element.
#pragma once

#include "foundation/collections/ArrayPlus.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

template<typename T>
class KSWeightObject
{
public:
    KSWeightObject() = default;
    KSWeightObject(double weight, const T &object) : m_weight(weight), m_object(object) {}

    static QList<KSWeightObject> weightObjectsArrayWithArray(const QList<T> &list)
    {
        QList<KSWeightObject> result;
        result.reserve(list.size());
        const double count = double(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            result.append(KSWeightObject((double(i) + 1.0) / (count + 1.0), list.at(i)));
        return result;
    }

    static QList<T> objectsArrayWithWeightObjectsArray(const QList<KSWeightObject> &list)
    {
        QList<T> result;
        result.reserve(list.size());
        for (const KSWeightObject &weighted : list)
            result.append(weighted.object());
        return result;
    }

    // After when this weight is greater, else before: never the same.
    ArrayPlus::ComparisonResult compare(const KSWeightObject &other) const
    {
        return m_weight > other.m_weight ? ArrayPlus::OrderedDescending : ArrayPlus::OrderedAscending;
    }

    // "object = <element>, weight = 0.500000", for logs.
    QString description() const
    {
        return QStringLiteral("object = %1, weight = %2")
            .arg(QVariant::fromValue(m_object).toString(), QString::asprintf("%lf", m_weight));
    }

    double weight() const { return m_weight; }
    void setWeight(double weight) { m_weight = weight; }
    const T &object() const { return m_object; }
    void setObject(const T &object) { m_object = object; }

    friend bool operator==(const KSWeightObject &a, const KSWeightObject &b) { return a.m_object == b.m_object; }
    friend size_t qHash(const KSWeightObject &weighted, size_t seed = 0) { return qHash(weighted.m_object, seed); }

private:
    double m_weight = 0;
    T m_object{};
};
