/*
 * Adds Return to the key codes that the base text view keeps for itself.
 */
#include "LNManagerTextView.h"

namespace {

constexpr qint64 ReturnKeyCode = 36;

}  // namespace

LNManagerTextView::LNManagerTextView(QWidget *parent)
    : LNTextView(parent)
{
}

QList<qint64> LNManagerTextView::enableKeyCode() const
{
    return LNTextView::enableKeyCode() << ReturnKeyCode;
}
