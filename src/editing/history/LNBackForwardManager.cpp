/*
 * Keeps the visited IDs in a list with a position in it. A visit cuts the list after the position
 * and appends; a step back or forward only moves the position and has the delegate open that
 * document. Pruning asks the delegate which IDs still exist and shifts the position to match.
 */
#include "LNBackForwardManager.h"

#include "LNBackForwardManagerDelegate.h"

#include <QScopedValueRollback>

void LNBackForwardManager::switchToElementWithID(const QString &id)
{
    // A visit reported while a step is under way would cut off the entries ahead.
    if (id.isEmpty() || m_isGoingBackOrForward)
        return;
    if (isCurrent(m_openedDocumentIndex) && m_documentIDSStack.at(m_openedDocumentIndex) == id)
        return;
    // A new visit discards the way forward.
    m_documentIDSStack.resize(m_openedDocumentIndex + 1);
    if (!m_documentIDSStack.isEmpty() && m_documentIDSStack.last() == id)
        return;
    m_documentIDSStack << id;
    m_openedDocumentIndex = m_documentIDSStack.size() - 1;
}

void LNBackForwardManager::back()
{
    if (canBack())
        moveBy(-1);
}

void LNBackForwardManager::forward()
{
    if (canForward())
        moveBy(1);
}

void LNBackForwardManager::moveBy(qsizetype step)
{
    const QScopedValueRollback going(m_isGoingBackOrForward, true);
    // Moved first, so that canBack and canForward already answer for the new position during the
    // delegate's call.
    m_openedDocumentIndex += step;
    if (m_delegate)
        m_delegate->historySwitchedTo(this, m_documentIDSStack.at(m_openedDocumentIndex));
}

bool LNBackForwardManager::canBack() const
{
    return !m_documentIDSStack.isEmpty() && m_openedDocumentIndex > 0;
}

bool LNBackForwardManager::canForward() const
{
    return !m_documentIDSStack.isEmpty() && m_openedDocumentIndex >= 0
        && m_openedDocumentIndex + 1 < m_documentIDSStack.size();
}

void LNBackForwardManager::updateAfterPotentialDeletion()
{
    if (!isCurrent(m_openedDocumentIndex))
        return;
    QStringList kept;
    qsizetype current = m_openedDocumentIndex;
    bool currentDropped = false;
    for (qsizetype index = 0; index < m_documentIDSStack.size(); ++index) {
        const QString &id = m_documentIDSStack.at(index);
        const bool exists = !m_delegate || m_delegate->historyElementExists(this, id);
        if (exists && (kept.isEmpty() || kept.last() != id)) {
            kept << id;
        } else if (index < m_openedDocumentIndex) {
            // With A B A C at C (3) and B gone, B and the second A drop: A C, position 1.
            --current;
        } else if (index == m_openedDocumentIndex) {
            currentDropped = true;
        }
    }
    m_documentIDSStack = kept;
    // When nothing is kept this gives -1.
    m_openedDocumentIndex = currentDropped ? kept.size() - 1 : current;
}
