#include "StringFilePaths.h"

#include "foundation/system/KSPaths.h"

#include <QFileInfo>

QString StringFilePaths::documentsDirectoryPath()
{
    return KSPaths::applicationDocumentsPath();
}

QString StringFilePaths::documentPathToFileAtBundle(const QString &fileName)
{
    // A bare file name only: anything with a separator could climb out of the resources.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".."))
        return {};
    const QString path = QStringLiteral(":/") + fileName;
    return QFileInfo(path).isFile() ? path : QString();
}

QString StringFilePaths::tempDirectoryPath()
{
    return KSPaths::cachesPath();
}
