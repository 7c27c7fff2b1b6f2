// Defines Class::function(), the persistent key `name` of a tree-item class bound to the class's
// getter and setter for a value of Type, made once.
#pragma once

#include "KSTreeItemClassInfo.h"

#define KS_DEFINE_PROPERTY_KEY(Class, function, Type, getter, setter, name)                               \
    const KSTreeItemPropertyKey &Class::function()                                                      \
    {                                                                                                   \
        static const auto key = KSTreeItemPropertyKey::make<Class, Type, &Class::getter, &Class::setter>( \
            QStringLiteral(name));                                                                      \
        return key;                                                                                     \
    }
