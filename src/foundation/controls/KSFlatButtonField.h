// The title of a KSFlatButton: a plain-text label that never takes the mouse, so a click on the
// title presses the button beneath it.
#pragma once

#include <QLabel>

class KSFlatButtonField : public QLabel
{
    Q_OBJECT
public:
    explicit KSFlatButtonField(QWidget *parent = nullptr);
};
