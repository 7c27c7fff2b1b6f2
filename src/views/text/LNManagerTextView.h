// The title of a folder or document row: a row text view that keeps Return for itself (the row
// ends the edit on it) besides Backspace and Space.
#pragma once

#include "views/text/LNTextView.h"

class LNManagerTextView : public LNTextView
{
    Q_OBJECT
public:
    explicit LNManagerTextView(QWidget *parent = nullptr);

    QList<qint64> enableKeyCode() const override;
};
