#include "LNBaseCheckHold.h"

#include "model/archive/KSArch.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

LNBaseCheckHold::LNBaseCheckHold(std::chrono::milliseconds longestHoldAfterLoad)
    : m_longestHoldAfterLoad(longestHoldAfterLoad)
{
    KSArch::holdBaseChecks();
}

LNBaseCheckHold::~LNBaseCheckHold()
{
    release();
}

void LNBaseCheckHold::releaseAfterRowsPainted(QWidget *rowsView, std::function<bool()> showsRows,
                                              std::function<bool()> willShowRows, std::function<bool()> isReading)
{
    m_showsRows = std::move(showsRows);
    m_willShowRows = std::move(willShowRows);
    m_isReading = std::move(isReading);
    rowsView->installEventFilter(this);
    // The load was queued on the file-processing thread before this block: the block comes back
    // once the load's results have reached the window.
    QPointer<LNBaseCheckHold> self(this);
    KSFileProcessingThread::instance().performBlock([self] {
        ThreadPlus::performBlockOnMainThread([self] {
            if (self)
                self->loadIsIn();
        });
    });
}

bool LNBaseCheckHold::eventFilter(QObject *watched, QEvent *event)
{
    // Released once this paint is done.
    if (event->type() == QEvent::Paint && m_held && m_showsRows())
        QTimer::singleShot(0, this, &LNBaseCheckHold::release);
    return QObject::eventFilter(watched, event);
}

void LNBaseCheckHold::loadIsIn()
{
    if (!m_willShowRows())
        release();
    else
        QTimer::singleShot(m_longestHoldAfterLoad, this, &LNBaseCheckHold::releaseUnlessReading);
}

void LNBaseCheckHold::releaseUnlessReading()
{
    // The rows of a large document take their time to be read: the hold lasts as long.
    if (m_held && m_isReading && m_isReading())
        QTimer::singleShot(m_longestHoldAfterLoad, this, &LNBaseCheckHold::releaseUnlessReading);
    else
        release();
}

void LNBaseCheckHold::release()
{
    if (!m_held)
        return;
    m_held = false;
    KSArch::releaseBaseChecks();
}
