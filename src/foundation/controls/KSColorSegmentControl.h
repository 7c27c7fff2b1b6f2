// A row of colour circles, spread evenly over the control's width, of which the user selects
// one or none (a click on the selected circle clears the selection).
#pragma once

#include "foundation/core/KSTypes.h"
#include "foundation/controls/KSColorCircleView.h"

#include <QList>
#include <QWidget>

class KSColorSegmentControl;

class KSColorSegmentControlDataSource
{
public:
    virtual ~KSColorSegmentControlDataSource() = default;
    virtual qsizetype segmentCount(KSColorSegmentControl *control) = 0;
    virtual QColor segmentColor(KSColorSegmentControl *control, qsizetype index) = 0;
    virtual QColor segmentBorderColor(KSColorSegmentControl *control,
                                      qsizetype index) = 0;
};

class KSColorSegmentControlDelegate
{
public:
    virtual ~KSColorSegmentControlDelegate() = default;
    // After each click, with the selection already changed; KSNotFound when none is selected.
    virtual void segmentSelected(KSColorSegmentControl *control, qsizetype index) = 0;
};

class KSColorSegmentControl : public QWidget, public KSColorCircleViewDelegate
{
    Q_OBJECT
public:
    explicit KSColorSegmentControl(QWidget *parent = nullptr);

    // The frames of `count` circles as tall as the control, with equal gaps between them and
    // half a gap at each end.
    static QList<QRectF> circleFrames(QSizeF controlSize, qsizetype count);

    KSColorSegmentControlDataSource *dataSource() const { return m_dataSource; }
    // Rebuilds the circles from the new source.
    void setDataSource(KSColorSegmentControlDataSource *dataSource);
    KSColorSegmentControlDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSColorSegmentControlDelegate *delegate) { m_delegate = delegate; }

    int borderType() const { return m_borderType; }
    void setBorderType(int type);
    qsizetype selectedIndex() const { return m_selectedIndex; }
    // Selects the circle of that index alone; KSNotFound, or an index no circle has, selects none.
    void setSelectedIndex(qsizetype index);

    QList<KSColorCircleView *> colorCirclesArray() const { return m_colorCirclesArray; }
    void configureControl();

    void colorCircleViewDidSelect(KSColorCircleView *circle) override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void removeCircles();

    QList<KSColorCircleView *> m_colorCirclesArray;  // Owned (children).
    int m_borderType = 0;
    qsizetype m_selectedIndex = 0;
    KSColorSegmentControlDataSource *m_dataSource = nullptr;  // Not owned.
    KSColorSegmentControlDelegate *m_delegate = nullptr;      // Not owned.
};
