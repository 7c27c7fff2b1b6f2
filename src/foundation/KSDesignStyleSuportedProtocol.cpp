/*
 * Ties an item's lifetime to the shared style manager: registration announces the item, and
 * destruction is reported only if registration took place.
 */
#include "foundation/KSDesignStyleSuportedProtocol.h"

#include "foundation/KSDesignStyleManager.h"

KSDesignStyleSuportedProtocol::~KSDesignStyleSuportedProtocol()
{
    if (m_designDelegate)
        m_designDelegate->designSupportedItemDidDestroy(this);
}

void KSDesignStyleSuportedProtocol::registerDesignItem()
{
    m_designDelegate = &KSDesignStyleManager::instance();
    m_designDelegate->designSupportedItemDidCreate(this);
}
