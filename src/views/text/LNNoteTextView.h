// The note of an editor row: a row text view that never scrolls by the wheel (its row grows with the note; the wheel goes to the note's
// LNScrollView, which hands it on to the outline, or to any scroll view around it).
#pragma once

#include "views/text/LNTextView.h"

class LNNoteTextView : public LNTextView
{
    Q_OBJECT
public:
    explicit LNNoteTextView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
