/*
 * Looks up a pixmap by name and paints it centred, fainter while the button is pressed.
 */
#include "views/search/LNSearchImageButton.h"

#include "foundation/design/KSImageStore.h"
#include "views/search/SearchImages.h"

#include <QPainter>

LNSearchImageButton::LNSearchImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Comes before a name can be set, since setImageName looks it up in the store.
    ensureSearchImagesLoaded();
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void LNSearchImageButton::setImageName(const QString &name)
{
    m_image = KSImageStore::image(name);
    update();
}

QSize LNSearchImageButton::imageSize() const
{
    // A pixmap 40 pixels wide with a device pixel ratio of 2 counts as 20.
    return m_image.isNull() ? QSize(0, 0) : m_image.deviceIndependentSize().toSize();
}

void LNSearchImageButton::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.6);
    const QSize size = imageSize();
    painter.drawPixmap(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), m_image);
}
