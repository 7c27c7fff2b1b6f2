#include "foundation/design/KSDesignStyleManager.h"

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "platform/KSNotificationCenter.h"

#include <QApplication>
#include <QPalette>

#include <optional>

namespace {

// The palette of the standard widgets (menus, dialogs, text fields, forms): the platform's own in
// the light style, a dark one around the main window's colour in the dark style, so that no menu
// or form stays light in a dark program.
QPalette darkPalette()
{
    const QColor window(0x35, 0x40, 0x48);
    const QColor text(0xE8, 0xEA, 0xEC);
    const QColor dimmed(0x8A, 0x94, 0x9C);
    QPalette palette(window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window.darker(125));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Button, window.lighter(120));
    palette.setColor(QPalette::ButtonText, Qt::white);  // on the raised and the default button alike
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window.lighter(140));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x7F, 0xC8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xF0));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

void applyApplicationPalette(KSDesignStyle style)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    static std::optional<QPalette> platformPalette;  // as it was before the first dark style
    if (style == KSDesignStyleDark) {
        if (!platformPalette)
            platformPalette = QApplication::palette();
        QApplication::setPalette(darkPalette());
    } else if (platformPalette) {
        QApplication::setPalette(*platformPalette);
    } else {
        return;
    }
    // The widgets hear of it through posted events; they take it now, with the views' own restyling.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

}  // namespace

QString designStyleImageName(const QString &name, KSDesignStyle style)
{
    if (name.isNull())
        return {};
    return style == KSDesignStyleDark ? name + QStringLiteral("_dark") : name;
}

KSDesignStyleManager &KSDesignStyleManager::instance()
{
    static KSDesignStyleManager manager;
    // The first style is announced like every later one, once the manager exists, so that an
    // observer of the change may ask for the manager.
    static bool announced = false;
    if (!announced) {
        announced = true;
        manager.setDesignStyle(KSDesignStyleLight);
    }
    return manager;
}

void KSDesignStyleManager::setDesignStyle(KSDesignStyle style)
{
    m_designStyle = style;
    applyApplicationPalette(style);
    // Items may register or go away while they restyle; the pass covers those listed now, and
    // skips any that a restyle before it destroyed.
    const QList<KSDesignStyleSupportedProtocol *> snapshot = m_customItemsArray;
    for (KSDesignStyleSupportedProtocol *item : snapshot) {
        if (m_customItemsArray.contains(item))
            item->applyDesignStyle(style);
    }
    KSNotificationCenter::defaultCenter().postNotification(QStringLiteral("KSDesignStyleDidChange"), this);
}

void KSDesignStyleManager::designSupportedItemDidCreate(KSDesignStyleSupportedProtocol *item)
{
    item->applyDesignStyle(m_designStyle);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [this, item, alive = item->designLifeToken()] {
                if (!alive.expired())
                    item->applyDesignStyle(m_designStyle);
            },
            Qt::QueuedConnection);
    }
    if (!m_customItemsArray.contains(item))
        m_customItemsArray.append(item);
}

void KSDesignStyleManager::designSupportedItemDidDestroy(KSDesignStyleSupportedProtocol *item)
{
    m_customItemsArray.removeAll(item);
}
