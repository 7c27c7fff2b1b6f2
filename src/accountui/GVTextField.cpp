/*
 * Tells the delegate first, then lets KSTextField handle the focus.
 */
#include "GVTextField.h"

void GVTextField::focusInEvent(QFocusEvent *event)
{
    if (m_gvDelegate)
        m_gvDelegate->isFocused();
    KSTextField::focusInEvent(event);
}
