// Waiting for the store's file-processing thread in a benchmark: until the work queued on it so
// far has been done and what it reported back to the main thread has arrived.
#pragma once

#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QTest>

#include <cstdio>

namespace FileThreadWait {

inline void drain()
{
    bool done = false;
    KSFileProcessingThread::instance().performBlock(
        [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
    if (!QTest::qWaitFor([&done] { return done; }, 600000))
        std::fprintf(stderr, "the file-processing thread did not finish\n");
}

}  // namespace FileThreadWait
