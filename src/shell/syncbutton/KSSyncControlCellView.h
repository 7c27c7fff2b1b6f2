// The inner view of the sync button: draws the sync image centred, turned by `rotation` radians
// about its centre (0 is the image at rest).
#pragma once

#include <QPixmap>
#include <QWidget>

class KSSyncControlCellView;

class KSSyncControlCellViewDataSource
{
public:
    virtual ~KSSyncControlCellViewDataSource() = default;
    // The image to draw.
    virtual QPixmap syncControlCellView_SyncImage(KSSyncControlCellView *view) = 0;
};

class KSSyncControlCellView : public QWidget
{
    Q_OBJECT
public:
    explicit KSSyncControlCellView(QWidget *parent = nullptr);

    KSSyncControlCellViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSSyncControlCellViewDataSource *dataSource) { m_dataSource = dataSource; }

    qreal rotation() const { return m_rotation; }
    void setRotation(qreal radians);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KSSyncControlCellViewDataSource *m_dataSource = nullptr;  // Not owned: the button.
    qreal m_rotation = 0;
};
