/*
 * Notices changes to single files and their conflict copies and reports them to delegates. A
 * Watcher on the registry's own thread receives the file system signals, lists the folder's
 * conflict copies once and hands each presenter there its share. The presenter's examine()
 * compares the state on disk with m_known and goes on to the delegate only when they differ. A
 * Coordination holds the presenter's mutex and renews m_known before letting go, so that a change
 * made under it is not reported.
 */
#include "FilePresenter.h"

#include "KSCloudContainer.h"

#include "model/threads/KSWorkerThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Guards privateRoot, which setPrivateRoot() may replace while another thread resolves a path.
QMutex rootMutex;
QString privateRoot = u"/private"_s;

// Conflict copies in the folder by the name of the item they stand for, sorted.
QHash<QString, QStringList> conflictCopiesIn(const QString &folder)
{
    QHash<QString, QStringList> copies;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString item = KSCloudContainer::conflictedItemName(name);
        if (!item.isEmpty())
            copies[item] << name;
    }
    return copies;
}

}  // namespace

// ---- FilePresenter ---------------------------------------------------------------------------------

FilePresenter::FilePresenter(const QUrl &url)
    : m_url(url)
{
    // The state found now is the baseline: only later differences are reported, the appearance of
    // a missing file among them.
    const QFileInfo file(url.toLocalFile());
    m_known = readState(conflictCopiesIn(file.path()).value(file.fileName()));
}

QUrl FilePresenter::presentedItemURL() const
{
    QMutexLocker locker(&m_mutex);
    return m_url;
}

FilePresenterDelegate *FilePresenter::delegate() const
{
    QMutexLocker locker(&m_mutex);
    return m_delegate;
}

void FilePresenter::setDelegate(FilePresenterDelegate *delegate)
{
    QMutexLocker locker(&m_mutex);
    m_delegate = delegate;
}

void FilePresenter::presentedItemDidChange()
{
    // The delegate is called under the lock, so that one that is being taken away (the service
    // going) is not called afterwards.
    QMutexLocker locker(&m_mutex);
    if (m_delegate)
        m_delegate->fpItemDidChange(m_url);
}

void FilePresenter::presentedItemDidGainVersion()
{
    presentedItemDidChange();
}

void FilePresenter::presentedItemDidLoseVersion()
{
    presentedItemDidChange();
}

void FilePresenter::savePresentedItemChanges()
{
    presentedItemDidChange();
}

void FilePresenter::accommodatePresentedItemDeletion()
{
    QMutexLocker locker(&m_mutex);
    if (m_delegate)
        m_delegate->fpItemWillDeleted(m_url);
}

void FilePresenter::presentedItemDidMove(const QUrl &url)
{
    const QUrl resolved = resolveAlias(url);
    QMutexLocker locker(&m_mutex);
    m_url = resolved;
}

// With the root "/private", "/tmp/a.txt" becomes "/private/tmp/a.txt" if that exists. The URL
// comes back as given when it has no local path, has fewer than two components ("/tmp"), names
// nothing on disk, or already begins with the root's last component.
QUrl FilePresenter::resolveAlias(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (url.isEmpty() || path.isEmpty())
        return url;
    QString root;
    {
        QMutexLocker locker(&rootMutex);
        root = privateRoot;
    }
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.size() < 2 || !QFileInfo::exists(path))
        return url;
    if (components.first().compare(QFileInfo(root).fileName(), Qt::CaseInsensitive) == 0)
        return url;
    const QString aliased = root + (path.startsWith(u'/') ? path : u'/' + path);
    return QFileInfo::exists(aliased) ? QUrl::fromLocalFile(aliased) : url;
}

void FilePresenter::setPrivateRoot(const QString &root)
{
    QMutexLocker locker(&rootMutex);
    privateRoot = root;
}

// Reads m_url without locking: the caller holds m_mutex, except in the constructor, where nobody
// else has the object yet. When stat() fails, only the conflict copies are filled in.
FilePresenter::State FilePresenter::readState(const QStringList &conflictCopies) const
{
    State state;
    struct stat buffer;
    if (::stat(QFile::encodeName(m_url.toLocalFile()).constData(), &buffer) == 0) {
        state.exists = true;
        state.size = qint64(buffer.st_size);
        // In nanoseconds, so that saves within one second can be told apart: 2 s and 5 ns give
        // 2000000005.
        state.modified = qint64(buffer.st_mtim.tv_sec) * 1000000000 + buffer.st_mtim.tv_nsec;
    }
    state.conflictCopies = conflictCopies;
    return state;
}

void FilePresenter::examine(const QStringList &conflictCopies)
{
    State previous;
    State current;
    {
        QMutexLocker locker(&m_mutex);
        current = readState(conflictCopies);
        if (current == m_known)
            return;
        // Replaced under the same lock as the comparison, so that one change is reported once. The
        // lock ends before the calls below, which take it themselves.
        previous = std::exchange(m_known, current);
    }
    // A deletion is reported once, when the file goes; while it is missing, changes to its copies
    // are only remembered.
    if (!current.exists) {
        if (previous.exists)
            accommodatePresentedItemDeletion();
        return;
    }
    // The number of copies decides: 1 to 2 is a gain, 2 to 1 a loss. With equal numbers, as after
    // a plain save, it is a change of the item.
    if (current.conflictCopies.size() > previous.conflictCopies.size())
        presentedItemDidGainVersion();
    else if (current.conflictCopies.size() < previous.conflictCopies.size())
        presentedItemDidLoseVersion();
    else
        presentedItemDidChange();
}

FilePresenter::Coordination::Coordination(FilePresenter *presenter)
    : m_presenter(presenter)
{
    // Stays locked for the life of the Coordination, so examine() waits until the change is
    // complete.
    if (m_presenter)
        m_presenter->m_mutex.lock();
}

FilePresenter::Coordination::~Coordination()
{
    if (!m_presenter)
        return;
    // Must come before the unlock: a waiting examine() that reads this same state then returns
    // without a report.
    const QFileInfo file(m_presenter->m_url.toLocalFile());
    m_presenter->m_known = m_presenter->readState(conflictCopiesIn(file.path()).value(file.fileName()));
    m_presenter->m_mutex.unlock();
}

// ---- FilePresenterRegistry -------------------------------------------------------------------------

class FilePresenterRegistry::Watcher : public QObject
{
public:
    // The file system watcher is a child of this object, so that moveToThread() takes it along.
    Watcher()
        : m_watcher(this)
    {
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Watcher::examineFolder);
        connect(&m_watcher, &QFileSystemWatcher::fileChanged, this,
                [this](const QString &path) { examineFolder(QFileInfo(path).path()); });
    }

    void add(const FilePresenterPtr &presenter)
    {
        if (m_presenters.contains(presenter))
            return;
        m_presenters << presenter;
        watch(presenter->presentedItemURL().toLocalFile());
    }

    void remove(const FilePresenterPtr &presenter)
    {
        m_presenters.removeAll(presenter);
        const QString path = presenter->presentedItemURL().toLocalFile();
        if (!m_watcher.files().contains(path))
            return;
        // Another presenter of the same path still needs the watch; the one leaving is already off
        // the list.
        const bool stillPresented = std::any_of(m_presenters.cbegin(), m_presenters.cend(), [&path](const auto &p) {
            return p->presentedItemURL().toLocalFile() == path;
        });
        if (!stillPresented)
            m_watcher.removePath(path);
    }

private:
    // The folder's watch notices files that come and go, conflict copies included; the file's own
    // notices writes in place. A file that does not exist yet gets its watch from examineFolder()
    // once it appears.
    void watch(const QString &path)
    {
        if (path.isEmpty())
            return;
        const QString folder = QFileInfo(path).path();
        if (!m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
        if (QFileInfo::exists(path) && !m_watcher.files().contains(path))
            m_watcher.addPath(path);
    }

    void examineFolder(const QString &folder)
    {
        const QHash<QString, QStringList> copies = conflictCopiesIn(folder);
        // A copy: a presenter that a delegate call removes must not change the list under way.
        const QList<FilePresenterPtr> presenters = m_presenters;
        for (const FilePresenterPtr &presenter : presenters) {
            const QFileInfo file(presenter->presentedItemURL().toLocalFile());
            if (file.path() != folder)
                continue;
            presenter->examine(copies.value(file.fileName()));
            // A file replaced by a rename is a new file to the watcher.
            watch(file.filePath());
        }
    }

    QFileSystemWatcher m_watcher;
    QList<FilePresenterPtr> m_presenters;
};

FilePresenterRegistry::FilePresenterRegistry()
    : m_thread(new QThread)
    , m_watcher(new Watcher)
{
    m_thread->setObjectName(u"FilePresenters"_s);
    // From here on the list of presenters is touched only on this thread, so it needs no lock.
    m_watcher->moveToThread(m_thread);
    m_thread->start();
    // The watcher goes with its thread: nothing is reported from the end of the program on.
    m_stopRoutine = KSWorkerThread::addStopRoutine([thread = m_thread, watcher = m_watcher] {
        // The watcher is deleted on its own thread while the event loop still runs, and only then
        // is the loop told to quit. On the watcher's thread itself this blocking call would wait
        // forever.
        QMetaObject::invokeMethod(watcher, [watcher] { delete watcher; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
    });
}

FilePresenterRegistry::~FilePresenterRegistry()
{
    // Taken out first, so that the routine cannot meet a deleted thread object. If it has run
    // already, the thread is stopped and the watcher gone, and only the thread object is left to
    // delete.
    KSWorkerThread::removeStopRoutine(m_stopRoutine);
    if (m_thread->isRunning()) {
        QMetaObject::invokeMethod(m_watcher, [watcher = m_watcher] { delete watcher; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
    delete m_thread;
}

// From another thread the call is queued and returns before the presenter is listed; the lambda's
// own pointer keeps the presenter until then.
void FilePresenterRegistry::addFilePresenter(const FilePresenterPtr &presenter)
{
    if (presenter)
        QMetaObject::invokeMethod(m_watcher, [watcher = m_watcher, presenter] { watcher->add(presenter); });
}

void FilePresenterRegistry::removeFilePresenter(const FilePresenterPtr &presenter)
{
    if (presenter)
        QMetaObject::invokeMethod(m_watcher, [watcher = m_watcher, presenter] { watcher->remove(presenter); });
}
