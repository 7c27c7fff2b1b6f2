// What the sync services' crash-test children share: a delegate that counts the ends of passes,
// and the loop that runs one pass after another until the test kills the child.
#pragma once

#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceDelegate.h"

#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

class PassCountingDelegate : public KSSyncServiceDelegate
{
public:
    std::atomic_int ended = 0;

    void syncStarted(const QString &) override {}
    void syncEnded(const QString &) override { ++ended; }
    void syncFailed(const QString &) override { ++ended; }
    void serviceStartLinking(const QString &) override {}
    void serviceLinkingCanceled(const QString &) override {}
    void serviceLinked(const QString &) override {}
    void serviceLinkFailed(const QString &) override {}
    void serviceUnlinked(const QString &) override {}
    void changesInDocumentFolder(const QString &) override {}
    bool shouldStartSync(const QString &) override { return true; }
};

// Prints "ready", then "pass <n>" after each pass has ended; never returns.
[[noreturn]] inline void runPassesUntilKilled(KSSyncService &service, const PassCountingDelegate &delegate)
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int pass = 1;; ++pass) {
        const int ended = delegate.ended;
        service.sync(nullptr);
        while (delegate.ended == ended || service.isSyncing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::fprintf(stdout, "pass %d\n", pass);
        std::fflush(stdout);
    }
}

// Prints "ready", then runs one pass for every line "pass" read from standard input and prints
// "pass <n>" once it has ended and nothing of it is left to run (a data choice's fresh pass
// included); returns at the end of the input.
inline int runPassesOnRequest(KSSyncService &service, const PassCountingDelegate &delegate)
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    int pass = 0;
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "pass")
            continue;
        const int ended = delegate.ended;
        service.sync(nullptr);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (delegate.ended == ended || service.isSyncing())
                continue;
            // What the pass queued on the sync thread has started (or run) once this returns.
            ThreadPlus::performOnThread(KSSyncThread::instance().thread(), [] {}, true);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!service.isSyncing())
                break;
        }
        std::fprintf(stdout, "pass %d\n", ++pass);
        std::fflush(stdout);
    }
    return 0;
}
