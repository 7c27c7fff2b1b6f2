#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include "foundation/design/KSDesignStyleManager.h"

KSDesignStyleSupportedProtocol::~KSDesignStyleSupportedProtocol()
{
    if (m_designDelegate)
        m_designDelegate->designSupportedItemDidDestroy(this);
    // The manager's list must lose the item even when its delegate was changed or cleared since.
    if (m_registeredWith && m_registeredWith != m_designDelegate)
        m_registeredWith->designSupportedItemDidDestroy(this);
}

void KSDesignStyleSupportedProtocol::registerDesignItem()
{
    m_designDelegate = m_registeredWith = &KSDesignStyleManager::instance();
    m_designDelegate->designSupportedItemDidCreate(this);
}
