#include "KSSyncControl.h"

#include "foundation/design/KSImageStore.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace {

constexpr int turnMilliseconds = 1000;
// Just short of 2π, so the last frame of a turn and the first of the next differ.
constexpr float turnRadians = 6.28f;

}  // namespace

KSSyncControl::KSSyncControl(QWidget *parent)
    : QAbstractButton(parent)
    , m_syncControlCellView(new KSSyncControlCellView(this))
{
    setIcon(QIcon());
    m_syncControlCellView->setDataSource(this);
    m_syncControlCellView->setGeometry(rect());
}

void KSSyncControl::setSyncing(bool syncing)
{
    if (syncing == m_syncing)
        return;
    m_syncing = syncing;
    ensureAnimation();
    if (syncing)
        startAnimation();
}

void KSSyncControl::ensureAnimation()
{
    if (m_animation)
        return;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(double(turnRadians));
    m_animation->setDuration(turnMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_syncControlCellView->setRotation(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, &KSSyncControl::animationDidStop);
}

void KSSyncControl::startAnimation()
{
    // A turn under way carries on: a cycle that starts again within it adds no second one.
    if (m_animating)
        return;
    m_animating = true;
    m_animation->start();
}

void KSSyncControl::animationDidStop()
{
    m_animating = false;
    if (m_syncing) {
        startAnimation();
        return;
    }
    updateCellView();
}

void KSSyncControl::stopSyncingAtTheMoment()
{
    if (!m_animation || m_animation->state() == QAbstractAnimation::Stopped)
        return;
    m_animation->stop();  // emits no finished: the end of the turn is reported here
    animationDidStop();
}

void KSSyncControl::updateCellView()
{
    m_syncControlCellView->setGeometry(rect());
    m_syncControlCellView->setRotation(0);
    m_syncControlCellView->update();
}

QPixmap KSSyncControl::syncControlCellView_SyncImage(KSSyncControlCellView *)
{
    return KSImageStore::image(syncImageName());
}

QString KSSyncControl::syncImageName() const
{
    return QStringLiteral("sync");
}

QSize KSSyncControl::sizeHint() const
{
    return QSize(30, 30);
}

void KSSyncControl::paintEvent(QPaintEvent *)
{
    // The inner view draws the image; the button itself draws nothing.
}

void KSSyncControl::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_syncControlCellView->setGeometry(rect());
}
