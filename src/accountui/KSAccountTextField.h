// A text field that tells a second delegate when it takes the keyboard focus. The account screens
// use the plain fields; this one is kept for screens that want to hear of the focus.
#pragma once

#include "foundation/controls/KSTextField.h"

class KSAccountTextFieldDelegate
{
public:
    virtual ~KSAccountTextFieldDelegate() = default;
    virtual void isFocused() {}
};

class KSAccountTextField : public KSTextField
{
    Q_OBJECT
public:
    using KSTextField::KSTextField;

    KSAccountTextFieldDelegate *focusDelegate() const { return m_focusDelegate; }
    void setFocusDelegate(KSAccountTextFieldDelegate *delegate) { m_focusDelegate = delegate; }  // Not owned.

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    KSAccountTextFieldDelegate *m_focusDelegate = nullptr;
};
