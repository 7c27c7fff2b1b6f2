#include "foundation/design/KSDesignStyleManager.h"

#include "foundation/design/KSDesignStyleSuportedProtocol.h"
#include "platform/KSNotificationCenter.h"

#include <QCoreApplication>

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
    // Items may register or go away while they restyle; the pass covers those listed now, and
    // skips any that a restyle before it destroyed.
    const QList<KSDesignStyleSuportedProtocol *> snapshot = m_customItemsArray;
    for (KSDesignStyleSuportedProtocol *item : snapshot) {
        if (m_customItemsArray.contains(item))
            item->applyDesignStyle(style);
    }
    KSNotificationCenter::defaultCenter().postNotification(QStringLiteral("KSDesignStyleDidChange"), this);
}

void KSDesignStyleManager::designSupportedItemDidCreate(KSDesignStyleSuportedProtocol *item)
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

void KSDesignStyleManager::designSupportedItemDidDestroy(KSDesignStyleSuportedProtocol *item)
{
    m_customItemsArray.removeAll(item);
}
