#include "LNNoteTextView.h"

#include "views/table/LNScrollView.h"

#include <QWheelEvent>

LNNoteTextView::LNNoteTextView(QWidget *parent)
    : LNTextView(parent)
{
    setPastesPlainTextOnly(true);
}

void LNNoteTextView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    LNScrollView::passWheelEvent(event, LNScrollView::enclosingScrollView(this));
}
