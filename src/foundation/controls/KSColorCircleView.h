// One colour circle of a segment control: a disc in its colour with a rim (border type 0) or a
// ring (border type 1) in its border colour, larger or shown while selected and enabled.
#pragma once

#include "foundation/controls/KSColorView.h"

class KSColorCircleView;

class KSColorCircleViewDelegate
{
public:
    virtual ~KSColorCircleViewDelegate() = default;
    virtual void colorCircleViewDidSelect(KSColorCircleView *circle) = 0;
};

class KSColorCircleView : public KSColorView
{
    Q_OBJECT
public:
    enum class BorderShape { None, Disc, Ring };

    // What a circle of that size draws: the border shape at borderRadius, then the colour
    // disc at fillRadius, both around the centre. "Active" is selected and enabled.
    struct Geometry
    {
        BorderShape border;
        qreal borderRadius;
        qreal fillRadius;
    };
    static Geometry geometryFor(int borderType, QSizeF size, bool active, qreal borderWidth);

    explicit KSColorCircleView(QWidget *parent = nullptr);

    int borderType() const { return m_borderType; }
    void setBorderType(int type);
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }
    qreal borderCircleWidth() const { return m_borderCircleWidth; }
    void setBorderCircleWidth(qreal width) { m_borderCircleWidth = width; }
    qsizetype index() const { return m_index; }
    void setIndex(qsizetype index) { m_index = index; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    KSColorCircleViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSColorCircleViewDelegate *delegate) { m_delegate = delegate; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_borderType = 0;
    QColor m_color;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderCircleWidth = 0;
    qsizetype m_index = 0;
    bool m_selected = false;
    KSColorCircleViewDelegate *m_delegate = nullptr;  // Not owned.
};
