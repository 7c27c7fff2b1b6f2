/*
 * Turns an image name into the pixmap for a design style, once when the name is set and again
 * whenever a style is applied.
 */
#include "foundation/controls/KSImageViewDesignSupported.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"

KSImageViewDesignSupported::KSImageViewDesignSupported(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    registerDesignItem();
}

void KSImageViewDesignSupported::setImageName(const QString &name)
{
    m_imageName = name;
    registerDesignItem();
    // Asks for the current style itself, so the new name shows without waiting for
    // applyDesignStyle().
    setPixmap(KSImageStore::image(designStyleImageName(name, KSDesignStyleManager::instance().designStyle())));
}

void KSImageViewDesignSupported::applyDesignStyle(KSDesignStyle style)
{
    setPixmap(KSImageStore::image(designStyleImageName(m_imageName, style)));
}
