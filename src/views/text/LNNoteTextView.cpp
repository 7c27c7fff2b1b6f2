/*
 * Accepts each wheel event and passes it to the enclosing scroll view instead of scrolling.
 */
#include "LNNoteTextView.h"

#include "views/table/LNScrollView.h"

#include <QWheelEvent>

LNNoteTextView::LNNoteTextView(QWidget *parent)
    : LNTextView(parent)
{
}

void LNNoteTextView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    LNScrollView::passWheelEvent(event, LNScrollView::enclosingScrollView(this));
}
