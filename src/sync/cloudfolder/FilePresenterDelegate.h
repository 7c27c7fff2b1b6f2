// What a file presenter of a cloud file tells the cloud service: the file changed (its content, a
// version gained or lost, or a save asked for), or it is about to be deleted. Called on the
// presenter's own queue.
#pragma once

class QUrl;

class FilePresenterDelegate
{
public:
    virtual ~FilePresenterDelegate() = default;

    virtual void fpItemWillDeleted(const QUrl &url) = 0;
    virtual void fpItemDidChange(const QUrl &url) = 0;
};
