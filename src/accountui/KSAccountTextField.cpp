/*
 * The delegate hears of the focus before KSTextField handles it.
 */
#include "KSAccountTextField.h"

void KSAccountTextField::focusInEvent(QFocusEvent *event)
{
    if (m_focusDelegate)
        m_focusDelegate->isFocused();
    KSTextField::focusInEvent(event);
}
