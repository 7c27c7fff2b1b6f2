/*
 * Follows the parent() chain upwards from the receiver until an object's meta-object lists the
 * given method name.
 */
#include "ResponderSelectorSearching.h"

#include <QMetaMethod>
#include <QObject>

namespace {

bool declaresMethod(const QObject *object, const char *methodName)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        // name() has no parameter list, so any overload matches, while a full signature such as
        // "copy()" does not.
        if (meta->method(i).name() == methodName)
            return true;
    }
    return false;
}

}  // namespace

QObject *ResponderSelectorSearching::upperResponderWithSelector(QObject *receiver, const char *methodName)
{
    if (!methodName || !*methodName)
        return nullptr;
    for (QObject *responder = receiver; responder; responder = responder->parent()) {
        if (declaresMethod(responder, methodName))
            return responder;
    }
    return nullptr;
}
