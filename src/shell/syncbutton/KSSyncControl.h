// The sync button: shows the sync image and turns it, one linear turn a second, for as long as a
// sync cycle runs. Ending the cycle lets the turn under way finish and then shows the image at
// rest; stopSyncingAtTheMoment stops the turn at once. What a click does is the owner's business
// (the clicked signal).
#pragma once

#include "shell/syncbutton/KSSyncControlCellView.h"

#include <QAbstractButton>

class QVariantAnimation;

class KSSyncControl : public QAbstractButton, public KSSyncControlCellViewDataSource
{
    Q_OBJECT
public:
    explicit KSSyncControl(QWidget *parent = nullptr);

    bool syncing() const { return m_syncing; }
    // Nothing when unchanged. Starting begins a turn; ending stops nothing at once.
    void setSyncing(bool syncing);
    // True while a turn is under way.
    bool animating() const { return m_animating; }
    // Ends the turn under way at once, as if it had run out.
    void stopSyncingAtTheMoment();
    // Puts the image back to rest and redraws.
    void updateCellView();

    // The turn: made on the first setSyncing, one turn from 0 to 6.28 radians in 1000 ms, linear.
    // Tests move it along with setCurrentTime.
    QVariantAnimation *animation() const { return m_animation; }
    KSSyncControlCellView *syncControlCellView() const { return m_syncControlCellView; }

    QPixmap syncControlCellView_SyncImage(KSSyncControlCellView *view) override;
    QSize sizeHint() const override;

protected:
    // The name of the image drawn.
    virtual QString syncImageName() const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ensureAnimation();
    void startAnimation();
    void animationDidStop();

    bool m_syncing = false;
    bool m_animating = false;
    QVariantAnimation *m_animation = nullptr;  // Owned (child).
    KSSyncControlCellView *m_syncControlCellView;  // Owned (child).
};
