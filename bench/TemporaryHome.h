// A home folder with its XDG folders inside a temporary folder, for the programs a benchmark
// starts: nothing they write reaches the user's own folders, and it all goes with the benchmark.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

struct TemporaryHome
{
    QTemporaryDir root;

    TemporaryHome()
    {
        for (const char *name : {"data", "config", "cache", "state", "runtime"})
            QDir().mkpath(path(name));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const char *name) const { return root.filePath(QString::fromLatin1(name)); }

    // This process's environment with the home, its XDG folders and the offscreen platform.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // This process takes the home and its XDG folders too (before its QCoreApplication): the
    // store that writes the documents before the program starts writes them there.
    void enter() const
    {
        const QProcessEnvironment environment = this->environment();
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("XDG_")) || name == QLatin1String("HOME"))
                qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
        }
    }
};
