// The closed table of tree-item classes by name. Names read from files (the "className" of the
// dictionary form and of the item XML) can only pick a class listed here; anything else falls
// back to the class the caller names. Every tree-item class of the model is registered in the
// constructor; code above the model adds its own classes once at start-up with registerClass().
// Safe to use from any thread.
#pragma once

#include "KSTreeItemClassInfo.h"

#include <QHash>
#include <QMutex>
#include <QString>

class KSTreeItemClassRegistry
{
public:
    static KSTreeItemClassRegistry &instance();

    void registerClass(const KSTreeItemClassInfo &info);
    // Null when no class is registered under the name.
    const KSTreeItemClassInfo *classNamed(const QString &className) const;
    // A new item of the class registered under className, or of fallback when there is none.
    KSTreeItemPtr createItem(const QString &className, const KSTreeItemClassInfo &fallback) const;

private:
    KSTreeItemClassRegistry();

    mutable QMutex m_mutex;
    QHash<QString, const KSTreeItemClassInfo *> m_classes; // Not owned: class infos live for the process.
};
