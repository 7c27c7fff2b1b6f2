/*
 * Passes four kinds of documents-list news to one optional delegate, inside the caller's own call;
 * with none set the call does nothing, and the news is dropped, not kept for a delegate set later.
 */
#include "LNWatchAppProxyController.h"

LNWatchAppProxyController &LNWatchAppProxyController::instance()
{
    static LNWatchAppProxyController shared;
    return shared;
}

void LNWatchAppProxyController::managerDidFinishLoading()
{
    if (m_delegate)
        m_delegate->watchAppProxyManagerDidFinishLoading();
}

void LNWatchAppProxyController::managerDidUpdate()
{
    if (m_delegate)
        m_delegate->watchAppProxyManagerDidUpdate();
}

void LNWatchAppProxyController::documentIDChanged(const QString &oldID, const QString &newID)
{
    if (m_delegate)
        m_delegate->watchAppProxyDocumentIDDidChange(oldID, newID);
}

void LNWatchAppProxyController::documentValueChanged(const QString &documentID, const QString &key)
{
    if (m_delegate)
        m_delegate->documentValueDidChange(documentID, key);
}
