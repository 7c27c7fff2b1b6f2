// A file presenter: watches one cloud file for the cloud service and tells its delegate when
// something else changed the file (its content, or a conflict copy appearing or going beside it)
// or deleted it. The service's own writes are not reported back: it writes a presented file inside
// a Coordination, which notes the file's state afterwards, and an event that finds that state is
// dropped.
//
// FilePresenterRegistry watches the files of its presenters (and their folders, which catch files
// replaced by a rename and conflict copies) with one QFileSystemWatcher on a presenter thread of
// its own; the callbacks and the delegate calls run on that thread.
#pragma once

#include "FilePresenterDelegate.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <memory>

class QThread;

class FilePresenter
{
public:
    explicit FilePresenter(const QUrl &url);

    QUrl presentedItemURL() const;
    // Not owned; null stops every report.
    FilePresenterDelegate *delegate() const;
    void setDelegate(FilePresenterDelegate *delegate);

    // What the platform reports about the file; each forwards to the delegate.
    void presentedItemDidChange();
    void presentedItemDidGainVersion();
    void presentedItemDidLoseVersion();
    void savePresentedItemChanges();
    void accommodatePresentedItemDeletion();
    // The file moved: it is presented at its new place from now on.
    void presentedItemDidMove(const QUrl &url);

    // The URL under the "/private" root when the same file exists there, else the URL itself.
    static QUrl resolveAlias(const QUrl &url);
    // The root that resolveAlias() looks under ("/private"; tests point it elsewhere).
    static void setPrivateRoot(const QString &root);

    // Held around the service's own access to the file: the presenter reports nothing meanwhile,
    // and takes the file's state at the end as its own.
    class Coordination
    {
    public:
        explicit Coordination(FilePresenter *presenter);  // null: nothing to coordinate with
        ~Coordination();
        Coordination(const Coordination &) = delete;
        Coordination &operator=(const Coordination &) = delete;

    private:
        FilePresenter *m_presenter;
    };

    // The registry's look at the file after an event: reports a change of the file or of its
    // conflict copies (given by name), or its deletion, once.
    void examine(const QStringList &conflictCopies);

private:
    struct State
    {
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0;  // nanoseconds
        QStringList conflictCopies;
        bool operator==(const State &) const = default;
    };
    State readState(const QStringList &conflictCopies) const;

    mutable QMutex m_mutex;  // the coordination: taken by the service's accesses and by examine()
    QUrl m_url;
    FilePresenterDelegate *m_delegate = nullptr;
    State m_known;
};

using FilePresenterPtr = std::shared_ptr<FilePresenter>;

class FilePresenterRegistry
{
public:
    FilePresenterRegistry();
    ~FilePresenterRegistry();  // stops the presenter thread; no presenter reports afterwards

    void addFilePresenter(const FilePresenterPtr &presenter);
    void removeFilePresenter(const FilePresenterPtr &presenter);

private:
    class Watcher;

    QThread *m_thread;
    Watcher *m_watcher;  // lives on m_thread
    int m_stopRoutine;   // stops the thread with the program's workers, if it is still running then
};
