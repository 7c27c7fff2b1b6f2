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
        const QColor text(0xE6, 0xE6, 0xE6);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Button, QColor(0x4A, 0x4A, 0x4A));
        palette.setColor(QPalette::Base, QColor(0x3A, 0x3A, 0x3A));
    }
    setPalette(palette);
}
