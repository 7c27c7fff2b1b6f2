// The password form of KSTextField; its text is centred vertically without rounding.
#pragma once

#include "foundation/controls/KSTextField.h"

class KSSecureTextField : public KSTextField
{
    Q_OBJECT
public:
    explicit KSSecureTextField(QWidget *parent = nullptr);

    // 5 in from each side, (height - natural height) / 2 down, not rounded.
    static QRectF secureTextRectForBounds(const QRectF &bounds, qreal naturalHeight);

protected:
    QRectF textRect(const QRectF &bounds, qreal naturalHeight) const override;
};
