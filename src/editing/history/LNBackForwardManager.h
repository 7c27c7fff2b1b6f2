// The history of the documents opened in the editor, as a web browser keeps its history: the
// visited document IDs, oldest first, and the position of the current one (-1 while the list is
// empty). A new visit drops the entries ahead of the current one; opening a document because of
// Back or Forward records nothing. Kept in memory only. Main thread.
#pragma once

#include "LNBackForwardProtocol.h"

#include <QStringList>

class LNBackForwardManagerDelegate;

class LNBackForwardManager : public LNBackForwardProtocol
{
public:
    // Not owned; whoever sets it clears it before going away.
    LNBackForwardManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNBackForwardManagerDelegate *delegate) { m_delegate = delegate; }

    // Records that the document was opened; an empty ID is ignored.
    void switchToElementWithID(const QString &id);
    // Each does nothing when it is not possible.
    void back() override;
    void forward() override;
    bool canBack() const override;
    bool canForward() const override;
    // Drops the entries whose documents no longer exist, and then any entry equal to the one
    // kept before it. The current entry stays current when it is kept; otherwise the last kept
    // entry becomes current.
    void updateAfterPotentialDeletion();

    const QStringList &documentIDSStack() const { return m_documentIDSStack; }
    void setDocumentIDSStack(const QStringList &ids) { m_documentIDSStack = ids; }
    qsizetype openedDocumentIndex() const { return m_openedDocumentIndex; }
    void setOpenedDocumentIndex(qsizetype index) { m_openedDocumentIndex = index; }
    bool isGoingBackOrForward() const { return m_isGoingBackOrForward; }
    void setIsGoingBackOrForward(bool going) { m_isGoingBackOrForward = going; }

private:
    void moveBy(qsizetype step);
    bool isCurrent(qsizetype index) const { return index >= 0 && index < m_documentIDSStack.size(); }

    LNBackForwardManagerDelegate *m_delegate = nullptr; // Not owned.
    QStringList m_documentIDSStack;
    qsizetype m_openedDocumentIndex = -1;
    bool m_isGoingBackOrForward = false;
};
