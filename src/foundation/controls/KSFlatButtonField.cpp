/*
 * Shows its title verbatim, even when it looks like markup.
 */
#include "foundation/controls/KSFlatButtonField.h"

KSFlatButtonField::KSFlatButtonField(QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
}
