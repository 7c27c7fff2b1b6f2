/*
 * Finds class infos by name and makes items from them. The first call of instance() fills the
 * table with the model's classes, and registerClass() adds to it later. Both registerClass() and
 * classNamed() hold the mutex, since one thread may add while another looks up.
 */
#include "KSTreeItemClassRegistry.h"

#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "model/document/KSDocumentInfo.h"
#include "KSTreeItem.h"
#include "KSTreeItemWithTitle.h"
#include "KSTreeItemWithTitle_EventsNotifier.h"

KSTreeItemClassRegistry &KSTreeItemClassRegistry::instance()
{
    // Never destroyed: the worker threads use it, also while the process ends.
    static auto *registry = new KSTreeItemClassRegistry;
    return *registry;
}

KSTreeItemClassRegistry::KSTreeItemClassRegistry()
{
    // No lock is needed here: the static local in instance() lets one thread construct while the
    // others wait.
    for (const KSTreeItemClassInfo *info : {
             &KSTreeItem::staticClassInfo(),
             &KSTreeItemWithTitle::staticClassInfo(),
             &KSTreeItemWithTitle_EventsNotifier::staticClassInfo(),
             &KSDocumentInfo::staticClassInfo(),
             &DMDocumentInfo::staticClassInfo(),
             &DMFolder::staticClassInfo(),
             &DMDocument::staticClassInfo(),
             &DMDocumentInnerObject::staticClassInfo(),
             &DMAppSettings::staticClassInfo(),
         }) {
        m_classes.insert(info->className(), info);
    }
}

void KSTreeItemClassRegistry::registerClass(const KSTreeItemClassInfo &info)
{
    QMutexLocker locker(&m_mutex);
    // A second class under the same name replaces the first. Only the address is kept, so info
    // must stay alive.
    m_classes.insert(info.className(), &info);
}

const KSTreeItemClassInfo *KSTreeItemClassRegistry::classNamed(const QString &className) const
{
    QMutexLocker locker(&m_mutex);
    return m_classes.value(className);
}

KSTreeItemPtr KSTreeItemClassRegistry::createItem(const QString &className, const KSTreeItemClassInfo &fallback) const
{
    // The mutex is already released when the factory runs, so a constructor may itself use the
    // registry.
    const KSTreeItemClassInfo *info = classNamed(className);
    return (info ? info : &fallback)->createObject();
}
