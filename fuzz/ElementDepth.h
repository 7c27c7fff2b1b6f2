// How deep an element tree nests, for the fuzz targets that write only trees of a bounded depth.
#pragma once

#include "model/xml/EZElement.h"

// Whether some element lies more than `levels` levels below this one (the element itself at 0).
inline bool elementDeeperThan(const EZElement &element, int levels)
{
    if (levels == 0)
        return element.childCount() > 0;
    for (qsizetype i = 0; i < element.childCount(); ++i) {
        if (elementDeeperThan(*element.childAt(i), levels - 1))
            return true;
    }
    return false;
}
