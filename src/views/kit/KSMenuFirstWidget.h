// A widget whose keys go to the commands' shortcuts before it handles them itself, plain keys
// included, so that user-defined shortcuts win over the widget's own key actions (the outline
// tables, the row text views). It keeps the keys of `enableKeyCode` (virtual key codes, see
// KSKeyCombo) whatever modifiers come with them. Any other widget offers commands only the
// combinations with Command (Ctrl), so that typing in a field or dialog is never taken.
#pragma once

#include <QList>

class KSMenuFirstWidget
{
public:
    virtual ~KSMenuFirstWidget() = default;
    virtual QList<qint64> enableKeyCode() const = 0;
};
