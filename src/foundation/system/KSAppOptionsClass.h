// The option classes of the application editions (KSDevAppSettings and its kin) as a closed table
// that can be searched by class name: what the information dictionary's "currentAppOptionsClass"
// names is looked up here, never anywhere else.
#pragma once

#include <QString>
#include <QStringList>

struct KSAppOptionsClass
{
    QString className;
    const KSAppOptionsClass *superclass;  // Not owned; null for KSDevAppSettings.
    // The class queries the class declares itself, its superclasses' left out.
    QStringList methodNamesForClass_WithoutBaseMethodsClasses;
    // The class's answer, its own or the one it inherits.
    bool (*aboutView_NeedShowTitle)();

    // Null when the table has no class of that name.
    static const KSAppOptionsClass *classNamed(const QString &className);
};
