/*
 * Climbs from the receiver along parent() and returns the first object whose meta-object lists the
 * method name.
 */
#include "ResponderSearch.h"

#include <QMetaMethod>
#include <QObject>

namespace {

bool declaresMethod(const QObject *object, const char *method)
{
    const QMetaObject *meta = object->metaObject();
    // Counts from 0 rather than methodOffset(), so methods inherited from base classes match as
    // well.
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == method)
            return true;
    }
    return false;
}

}  // namespace

QObject *ResponderSearch::upperResponder(QObject *receiver, const char *method)
{
    if (!method || !*method)
        return nullptr;
    for (QObject *responder = receiver; responder; responder = responder->parent()) {
        if (declaresMethod(responder, method))
            return responder;
    }
    return nullptr;
}
