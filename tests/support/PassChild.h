// What the sync services' crash-test children share: a delegate that counts the ends of passes,
// and the loop that runs one pass after another until the test kills the child.
#pragma once

#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceDelegate.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>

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
