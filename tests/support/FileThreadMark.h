// Waiting for the file-processing thread: a mark queued behind all the work it has been given.
// Include it only where the model library is linked.
#pragma once

#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QtCore/qtestsupport_core.h>

#include <memory>

// Reached once the file-processing thread has done all that was queued on it before the mark, and
// the reports it sent to the main thread meanwhile have arrived (they are queued before the
// mark's own). The flag belongs to the queued blocks, not to the waiting frame: after a wait that
// gave up, the mark still comes and finds its flag, not a finished stack frame.
class FileThreadMark
{
public:
    FileThreadMark()
    {
        KSFileProcessingThread::instance().performBlock([reached = m_reached] {
            ThreadPlus::performBlockOnMainThread([reached] { *reached = true; });
        });
    }

    bool isReached() const { return *m_reached; }

private:
    const std::shared_ptr<bool> m_reached = std::make_shared<bool>(false);
};

// Runs the main thread's events until a new mark is reached; false when the time ran out first.
[[nodiscard]] inline bool drainFileThread(int timeoutMs = 10000)
{
    const FileThreadMark mark;
    return QTest::qWaitFor([&mark] { return mark.isReached(); }, timeoutMs);
}
