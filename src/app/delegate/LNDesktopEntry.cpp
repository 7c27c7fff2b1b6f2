#include "LNDesktopEntry.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSAtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

// The resource is compiled into a static library: naming its initialiser keeps it in the program.
static void initialiseDesktopEntryResource()
{
    Q_INIT_RESOURCE(DesktopEntry);
}

namespace {

// An Exec argument: as it stands when it holds no reserved character, else in double quotes with
// '"', '`', '$' and '\' escaped; then the backslashes once more for the string value, and '%'
// doubled, which Exec reserves for field codes.
QString execArgument(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+,:@=-]+$"));
    QString quoted = argument;
    if (!plain.match(argument).hasMatch()) {
        quoted.clear();
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    return quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
}

}  // namespace

QString LNDesktopEntry::installedEntry()
{
    static const bool loaded = (initialiseDesktopEntryResource(), true);
    Q_UNUSED(loaded);
    QFile file(QStringLiteral(":/desktop/lintavo.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString LNDesktopEntry::entryForExecutable(const QString &executablePath)
{
    QStringList lines = installedEntry().split(u'\n');
    for (QString &line : lines) {
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=%1 %U").arg(execArgument(executablePath));
    }
    return lines.join(u'\n');
}

QString LNDesktopEntry::userEntryPath(const QString &bundleIdentifier)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("applications/%1.desktop").arg(bundleIdentifier));
}

bool LNDesktopEntry::registerApplication(const QString &executablePath, const QString &bundleIdentifier)
{
    if (executablePath.isEmpty() || bundleIdentifier.isEmpty())
        return false;
    const QString entry = entryForExecutable(executablePath);
    const QString path = userEntryPath(bundleIdentifier);
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && QString::fromUtf8(current.readAll()) == entry)
        return true;
    current.close();
    if (!KSAtomicFile(path).write(entry.toUtf8())) {
        KSLog::log(QStringLiteral("WARNING::The desktop entry could not be written"));
        return false;
    }
    return true;
}
