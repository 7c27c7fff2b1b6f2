// The hold on base-version checks at start: released after the first paint of the rows view with
// rows, once the load is in when it leaves no rows to show, and by the time limit at the latest.
#include "app/delegate/LNBaseCheckHold.h"

#include "model/archive/KSArch.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Until what the file-processing thread was sent so far, and what it sent back here, has run: the
// hold's own notice that the load is in among it.
void waitUntilTheLoadIsIn()
{
    const auto back = std::make_shared<bool>(false);
    KSFileProcessingThread::instance().performBlock(
        [back] { ThreadPlus::performBlockOnMainThread([back] { *back = true; }); });
    ASSERT_TRUE(QTest::qWaitFor([back] { return *back; }));
}

enum class Release { AfterRowsPainted, WhenTheLoadIsIn, ByTheTimeLimit };

struct HoldCase
{
    const char *name;
    bool willShowRows;
    std::chrono::milliseconds limit;
    Release release;
};

TEST(LNBaseCheckHoldTest, ReleasedOnceTheRowsArePaintedOrWillNotBeOrAtTheLimit)
{
    const HoldCase cases[] = {
        {"the rows painted", true, 1h, Release::AfterRowsPainted},
        {"no rows to show", false, 1h, Release::WhenTheLoadIsIn},
        {"rows never painted", true, 0ms, Release::ByTheTimeLimit},
    };
    QWidget rowsView;
    rowsView.resize(200, 100);
    rowsView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rowsView));
    for (const HoldCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool showsRows = false;
        {
            LNBaseCheckHold hold(c.limit);
            EXPECT_TRUE(KSArch::baseChecksHeld());
            hold.releaseAfterRowsPainted(
                &rowsView, [&showsRows] { return showsRows; }, [&c] { return c.willShowRows; });
            waitUntilTheLoadIsIn();
            rowsView.repaint();  // without rows
            QCoreApplication::processEvents();
            switch (c.release) {
            case Release::AfterRowsPainted:
                EXPECT_TRUE(KSArch::baseChecksHeld());
                showsRows = true;
                rowsView.repaint();
                EXPECT_TRUE(QTest::qWaitFor([] { return !KSArch::baseChecksHeld(); }));
                break;
            case Release::WhenTheLoadIsIn:
                EXPECT_FALSE(KSArch::baseChecksHeld());
                break;
            case Release::ByTheTimeLimit:
                EXPECT_TRUE(QTest::qWaitFor([] { return !KSArch::baseChecksHeld(); }));
                break;
            }
        }
        EXPECT_FALSE(KSArch::baseChecksHeld());
    }
}

}  // namespace
