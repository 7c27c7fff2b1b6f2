// The spinning progress indicator: twelve spokes around the centre, the brightest one stepping
// round while it animates. Hidden while stopped. Its colour follows the design style (dark grey
// in the light style, light grey in the dark one) unless one is set, for places whose background
// is fixed. Takes no mouse events. Main thread only.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class KSProgressIndicator : public QWidget, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSProgressIndicator(QWidget *parent = nullptr);

    // Shows the indicator and starts turning; stopping stops and hides it.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

    // An invalid colour goes back to following the design style.
    void setColor(const QColor &color);
    QColor color() const;

    // The spoke drawn brightest, 0 to 11; it moves one step per tick.
    int step() const { return m_step; }

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
    QColor m_color;       // set by the owner; invalid while the style decides
    QColor m_styleColor;  // of the design style
};
