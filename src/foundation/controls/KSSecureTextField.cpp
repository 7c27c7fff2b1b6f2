/*
 * Hides the typed characters and supplies its own text rectangle through textRect(), from which
 * the base class sets its margins.
 */
#include "foundation/controls/KSSecureTextField.h"

KSSecureTextField::KSSecureTextField(QWidget *parent)
    : KSTextField(parent)
{
    setEchoMode(QLineEdit::Password);
}

QRectF KSSecureTextField::secureTextRectForBounds(const QRectF &bounds, qreal naturalHeight)
{
    // Height 30 with natural height 17 puts the top at 6.5, where KSTextField has 7.
    return QRectF(bounds.x() + 5, bounds.y() + (bounds.height() - naturalHeight) * 0.5, bounds.width() - 10,
                  bounds.height());
}

QRectF KSSecureTextField::textRect(const QRectF &bounds, qreal naturalHeight) const
{
    return secureTextRectForBounds(bounds, naturalHeight);
}
