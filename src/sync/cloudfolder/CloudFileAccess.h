// The cloud service's coordinated access to one cloud file: the file's lock (so that the service's
// own saves and version raises of the path wait their turn) and, when the file has a presenter, its
// coordination (so that the presenter does not report the service's own change back).
#pragma once

#include "FilePresenter.h"

#include "model/files/KSFileLocker.h"

class CloudFileAccess
{
public:
    CloudFileAccess(const QString &path, const FilePresenterPtr &presenter)
        : m_path(path)
        , m_presenter(presenter)
        , m_coordination(presenter.get())
    {
        KSFileLocker::instance().lockFile(m_path);
    }
    ~CloudFileAccess() { KSFileLocker::instance().unlockFile(m_path); }

    CloudFileAccess(const CloudFileAccess &) = delete;
    CloudFileAccess &operator=(const CloudFileAccess &) = delete;

private:
    QString m_path;
    FilePresenterPtr m_presenter;  // kept while its coordination lasts
    FilePresenter::Coordination m_coordination;
};
