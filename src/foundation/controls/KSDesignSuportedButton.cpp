/*
 * Draws a button from two cached pixmaps, one for the normal state and one for pressed or checked.
 * Each base name goes first through the highlight rule, then to the data source or, without an
 * answer, to the design style rule, and the result is loaded from the image store. The stored
 * names stay unchanged, so a new name, highlight state or style just runs the same path again.
 */
#include "foundation/controls/KSDesignSuportedButton.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"

#include <QPainter>

namespace {
const QString whiteSuffix = QStringLiteral("_white");
}

std::optional<QString> KSDesignSuportedButtonDataSource::designSuportedButtonImageNameForSourceNameDesignStyle(
    KSDesignSuportedButton *, const QString &, KSDesignStyle)
{
    return std::nullopt;
}

KSDesignSuportedButton::KSDesignSuportedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    registerDesignItem();
}

// Highlighted, "icon" becomes "icon_white" and "icon_white" stays. Otherwise "icon_white" becomes
// "icon", and a name without the suffix at its end stays as it is; a null name stays null.
QString KSDesignSuportedButton::imageNameWithHiglihtedState(const QString &name, bool highlighted)
{
    if (name.isNull())
        return {};
    const bool endsWhite = name.endsWith(whiteSuffix);
    if (highlighted)
        return endsWhite ? name : name + whiteSuffix;
    // Removes each occurrence and not just the last, so "a_white_b_white" becomes "a_b".
    return endsWhite ? QString(name).remove(whiteSuffix) : name;
}

void KSDesignSuportedButton::setImageName(const QString &name)
{
    m_imageName = name;
    updateImage();
}

void KSDesignSuportedButton::setAlternativeImageName(const QString &name)
{
    m_alternativeImageName = name;
    updateAlternateImage();
}

void KSDesignSuportedButton::setHigligted(bool highlighted)
{
    if (highlighted == m_higligted)
        return;
    m_higligted = highlighted;
    updateImage();
    updateAlternateImage();
}

// The style passed in is not used: loadImage asks the style manager, which must already hold the
// new style when this is called.
void KSDesignSuportedButton::applyDesignStyle(KSDesignStyle)
{
    updateImage();
    updateAlternateImage();
}

QString KSDesignSuportedButton::imageNameForSourseNameDesignStyle(const QString &name, KSDesignStyle style)
{
    if (m_dataSource) {
        // An answer holding a null name is still an answer and is returned; only nullopt falls
        // through to the style rule.
        if (std::optional<QString> answer =
                m_dataSource->designSuportedButtonImageNameForSourceNameDesignStyle(this, name, style))
            return *answer;
    }
    return designStyleImageName(name, style);
}

QPixmap KSDesignSuportedButton::loadImage(const QString &baseName)
{
    const QString name = imageNameForSourseNameDesignStyle(imageNameWithHiglihtedState(baseName, m_higligted),
                                                           KSDesignStyleManager::instance().designStyle());
    return KSImageStore::image(name);
}

void KSDesignSuportedButton::updateImage()
{
    m_image = loadImage(m_imageName);
    // The size hint comes from this image, so layouts must ask again; the alternate image does not
    // affect it.
    updateGeometry();
    update();
}

void KSDesignSuportedButton::updateAlternateImage()
{
    m_alternateImage = loadImage(m_alternativeImageName);
    update();
}

QSize KSDesignSuportedButton::sizeHint() const
{
    if (!m_image.isNull())
        return m_image.deviceIndependentSize().toSize();
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 6);
}

void KSDesignSuportedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool pressed = isDown() || isChecked();
    // Without an alternate image, the normal one is shown in the pressed state too.
    const QPixmap &shown = pressed && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (!shown.isNull()) {
        QRectF target(QPointF(), shown.deviceIndependentSize());
        // A 20 by 16 image in a 32 by 32 button is drawn at (6, 8); it is never scaled.
        target.moveCenter(QRectF(rect()).center());
        painter.drawPixmap(target.topLeft(), shown);
    } else if (!text().isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
