// The thin scroller of the panes: 8 pixels across, a flat ground, a rounded knob and, unless
// hidden, a 2-pixel separator along its left edge, in design-style colours. It has no arrow
// buttons: the knob runs the whole length.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QColor>
#include <QScrollBar>

class LNScroller : public QScrollBar, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    // Separator hidden, styled in the current design style.
    explicit LNScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    static LNScroller *verticalScroller(QWidget *parent = nullptr);
    static LNScroller *horizontalScroller(QWidget *parent = nullptr);
    // The same at every control size.
    static int scrollerWidth() { return 8; }
    static int scrollerWidth(int controlSize);

    bool vertical() const { return orientation() == Qt::Vertical; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor knobColor() const { return m_knobColor; }
    void setKnobColor(const QColor &color);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);
    bool separatorHidden() const { return m_separatorHidden; }
    void setSeparatorHidden(bool hidden);

    // Dark style (1): knob #68757F, separator #354048, ground #3B4750; any other: #C1C1C1,
    // #DDDDDD, #FFFFFF.
    void applyDesignStyle(KSDesignStyle style) override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawKnob(QPainter &painter);

    QColor m_backgroundColor;
    QColor m_knobColor;
    QColor m_separatorColor;
    bool m_separatorHidden = true;
};
