// The program's small settings: key-value stores kept as INI files in the user's config folder.
//
//   standard store   <config>/Lintavo/Lintavo.ini
//   a suite          <config>/<suite name>.ini, shared with the maker's other applications
//                    (the default shared suite is "group.lintavo.shared")
//
// A store answers from memory: what is set is read back at once. Its file is written by a
// worker thread of its own (the write ends in an fsync, which under other disk traffic can take
// a second), never by the thread that set the value: changes made one after another go out in one
// write, and synchronize() only asks for that write. Each write also takes in what other programs
// wrote to the file meanwhile, for the keys with no change of ours waiting.
// Within a process a value keeps its type; read back from the file, numbers and flags come as
// text, which the typed getters convert. Lists, maps and dates keep their type in the file.
// Every store is safe to use from any thread.
#pragma once

#include <QMap>
#include <QMutex>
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

    // A store over the INI file at filePath (tests reopen a store this way): it reads the file once
    // the writes asked for so far are done.
    explicit KSUserDefaults(const QString &filePath);
    // Writes what is still waiting.
    ~KSUserDefaults();
    KSUserDefaults(const KSUserDefaults &) = delete;
    KSUserDefaults &operator=(const KSUserDefaults &) = delete;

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

    // Asks the worker to write the changes out (they are, without asking, soon after they are
    // made); never waits for the disk. False when the last write that ended failed.
    bool synchronize();
    // Waits until every store's changes made so far are in their files (the end of the program,
    // tests that read a file).
    static void waitForWrites();

    QString filePath() const;

private:
    // On the worker: the waiting changes into the file, then what the file holds into memory.
    void writeOut();
    void scheduleWrite();

    const QString m_filePath;
    mutable QMutex m_mutex;              // guards what follows
    QVariantMap m_values;                // what the store holds, read back at once
    QMap<QString, QVariant> m_changes;   // set since the last write; invalid: removed
    bool m_writeScheduled = false;
    bool m_lastWriteFailed = false;
};
