// The program's small settings: key-value stores kept as INI files in the user's config folder.
//
//   standard store   <config>/Lintavo/Lintavo.ini
//   a suite          <config>/<suite name>.ini, shared with the maker's other applications
//                    (the default shared suite is "group.lintavo.shared")
//
// Within a process a value keeps its type; read back from the file, numbers and flags come as
// text, which the typed getters convert. Lists, maps and dates keep their type in the file.
// Every store is safe to use from any thread.
#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KSUserDefaults
{
public:
    static KSUserDefaults &standardUserDefaults();
    static KSUserDefaults &sharedUserDefaults();
    // The suite of that name, made once per process; nullptr for a name that is not a plain file
    // name (it may come from a settings file).
    static KSUserDefaults *suiteNamed(const QString &suiteName);
    static QString defaultSharedSuiteName();

    // A store over the INI file at filePath (tests reopen a store this way).
    explicit KSUserDefaults(const QString &filePath);

    // An invalid QVariant when nothing is stored under the key.
    QVariant objectForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // Storing an invalid QVariant removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Writes pending changes to the file; false when that failed.
    bool synchronize();

    QString filePath() const;

private:
    // QSettings writes its changes out later, from an event on the thread it belongs to; that
    // write takes the store's lock like every other use, since the store is used from any thread.
    class Settings : public QSettings
    {
    public:
        Settings(const QString &filePath, QMutex &mutex);

    protected:
        bool event(QEvent *event) override;

    private:
        QMutex &m_mutex;
    };

    mutable QMutex m_mutex;
    Settings m_settings;
};
