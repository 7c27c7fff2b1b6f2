/*
 * Detaches a dying observer from its managers, over a copied list they may edit.
 */
#include "KSSyncManagerDelegate.h"

#include "KSSyncManager.h"

KSSyncManagerDelegate::~KSSyncManagerDelegate()
{
    const QList<KSSyncManager *> managers = m_observedManagers;
    for (KSSyncManager *manager : managers)
        manager->removeDelegate(this);
}
