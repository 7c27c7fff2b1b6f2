// A text field that tells a second delegate when it takes the keyboard focus. The account screens
// use the plain fields; this one is kept for screens that want to hear of the focus.
#pragma once

#include "foundation/controls/KSTextField.h"

class GVTextFieldDelegate
{
public:
    virtual ~GVTextFieldDelegate() = default;
    virtual void isFocused() {}
};

class GVTextField : public KSTextField
{
    Q_OBJECT
public:
    using KSTextField::KSTextField;

    GVTextFieldDelegate *gv_delegate() const { return m_gvDelegate; }
    void setGv_delegate(GVTextFieldDelegate *delegate) { m_gvDelegate = delegate; }  // Not owned.

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    GVTextFieldDelegate *m_gvDelegate = nullptr;
};
