// The relay of the documents list's news to a companion application. The folder tree's controller
// tells it when the list loaded or changed and when a document's ID or a property changed; each
// goes on to the delegate, when one is set. Nothing in the program sets one.
#pragma once

#include <QString>

class LNWatchAppProxyControllerDelegate
{
public:
    virtual ~LNWatchAppProxyControllerDelegate() = default;

    virtual void watchAppProxyManagerDidFinishLoading() {}
    virtual void watchAppProxyManagerDidUpdate() {}
    virtual void watchAppProxyDocumentIDDidChange(const QString & /*oldID*/, const QString & /*newID*/) {}
    virtual void documentValueDidChange(const QString & /*documentID*/, const QString & /*key*/) {}
};

class LNWatchAppProxyController
{
public:
    static LNWatchAppProxyController &instance();

    // Not owned; whoever sets it clears it before going away.
    LNWatchAppProxyControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNWatchAppProxyControllerDelegate *delegate) { m_delegate = delegate; }

    void managerDidFinishLoading();
    void managerDidUpdate();
    void documentIDChanged(const QString &oldID, const QString &newID);
    void documentValueChanged(const QString &documentID, const QString &key);

private:
    LNWatchAppProxyControllerDelegate *m_delegate = nullptr;
};
