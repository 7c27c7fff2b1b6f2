/*
 * Resolves image names in stages and paints the resulting pixmaps centred. The name as set is
 * kept, and loadImage derives the final one from it with the highlight state, the data source's
 * choice and the current design style. Both pixmaps are held until a setter or applyDesignStyle
 * reloads them, so painting loads nothing. The button's text is drawn only when there is no pixmap
 * to show.
 */
#include "foundation/controls/KSDesignSupportedButton.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"

#include <QPainter>

namespace {
const QString whiteSuffix = QStringLiteral("_white");
}

std::optional<QString> KSDesignSupportedButtonDataSource::buttonImageName(
    KSDesignSupportedButton *, const QString &, KSDesignStyle)
{
    return std::nullopt;
}

KSDesignSupportedButton::KSDesignSupportedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    registerDesignItem();
}

QString KSDesignSupportedButton::stateImageName(const QString &name, bool highlighted)
{
    if (name.isNull())
        return {};
    const bool endsWhite = name.endsWith(whiteSuffix);
    if (highlighted)
        return endsWhite ? name : name + whiteSuffix;
    // Reached with the suffix at the end or not at all: "a_white_b" is returned whole, while
    // "a_white_b_white" loses both and becomes "a_b".
    return endsWhite ? QString(name).remove(whiteSuffix) : name;
}

void KSDesignSupportedButton::setImageName(const QString &name)
{
    m_imageName = name;
    updateImage();
}

void KSDesignSupportedButton::setAlternativeImageName(const QString &name)
{
    m_alternativeImageName = name;
    updateAlternateImage();
}

void KSDesignSupportedButton::setHighlighted(bool highlighted)
{
    // Spares two image loads when the state does not change.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateImage();
    updateAlternateImage();
}

void KSDesignSupportedButton::applyDesignStyle(KSDesignStyle)
{
    // Reloads for the style manager's current style, not for the argument, so the manager has to
    // be switched before this call.
    updateImage();
    updateAlternateImage();
}

QString KSDesignSupportedButton::styledImageName(const QString &name, KSDesignStyle style)
{
    // The data source is not owned and is asked at each load, so it must outlive the button or be
    // cleared first. Setting one does not reload the images by itself.
    if (m_dataSource) {
        if (std::optional<QString> answer =
                m_dataSource->buttonImageName(this, name, style))
            return *answer;
    }
    return designStyleImageName(name, style);
}

QPixmap KSDesignSupportedButton::loadImage(const QString &baseName)
{
    // The highlight rule comes first, so a data source is asked about "icon_white", not "icon",
    // while the button is highlighted.
    const QString name = styledImageName(stateImageName(baseName, m_highlighted),
                                         KSDesignStyleManager::instance().designStyle());
    return KSImageStore::image(name);
}

void KSDesignSupportedButton::updateImage()
{
    m_image = loadImage(m_imageName);
    // Tells layouts that sizeHint may have changed, which depends on this image and not on the
    // alternate one.
    updateGeometry();
    update();
}

void KSDesignSupportedButton::updateAlternateImage()
{
    m_alternateImage = loadImage(m_alternativeImageName);
    update();
}

QSize KSDesignSupportedButton::sizeHint() const
{
    // In device-independent pixels: a 40 by 40 pixmap of ratio 2 asks for 20 by 20. Without an
    // image the text decides, with 12 added to its width and 6 to its height.
    if (!m_image.isNull())
        return m_image.deviceIndependentSize().toSize();
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 6);
}

void KSDesignSupportedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Down lasts while the button is held; checked persists in a checkable button, which so keeps
    // its alternate image.
    const bool pressed = isDown() || isChecked();
    const QPixmap &shown = pressed && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (!shown.isNull()) {
        QRectF target(QPointF(), shown.deviceIndependentSize());
        target.moveCenter(QRectF(rect()).center());
        painter.drawPixmap(target.topLeft(), shown);
    } else if (!text().isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
