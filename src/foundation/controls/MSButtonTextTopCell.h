// A push button whose title sits one pixel higher than the style puts it.
#pragma once

#include <QPushButton>

class MSButtonTextTopCell : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The style's label rectangle raised by one pixel.
    static QRect titleRectForBounds(const QRect &styleRect);

protected:
    void paintEvent(QPaintEvent *event) override;
};
