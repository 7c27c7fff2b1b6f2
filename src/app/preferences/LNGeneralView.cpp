#include "LNGeneralView.h"

#include "foundation/design/KSImageStore.h"

#include <QApplication>

LNGeneralView::LNGeneralView(QWidget *parent) : KSViewDesignSupported(parent)
{
    setAutoFillBackground(true);
    registerDesignItem();
}

void LNGeneralView::applyDesignStyle(KSDesignStyle style)
{
    QPalette palette = QApplication::palette();
    // A brush of a pixmap tiles it.
    palette.setBrush(QPalette::Window, QBrush(KSImageStore::image(designStyleImageName(QStringLiteral("grey"), style))));
    if (style == KSDesignStyleDark) {
        // The texts of controls that can be used; a disabled one keeps the style's dimmed text.
        const QColor text(0xE6, 0xE6, 0xE6);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(group, role, text);
        }
        palette.setColor(QPalette::Button, QColor(0x4A, 0x4A, 0x4A));
        palette.setColor(QPalette::Base, QColor(0x3A, 0x3A, 0x3A));
    }
    setPalette(palette);
}
