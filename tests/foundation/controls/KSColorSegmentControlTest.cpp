/*
 * Tests a row of colour circles that acts as a single-choice selector. The data source supplies
 * the number of circles and their colours, and setting it builds the circles. A click on a circle
 * changes the control's selection and is reported to the delegate. The layout and radius rules are
 * static functions, tested without a widget, while the click tests use a shown control. Replaced
 * circles are deleted through the event loop, so the tests flush deferred deletions before
 * checking that they are gone.
 */
#include "foundation/controls/KSColorSegmentControl.h"

#include "foundation/design/ColorPlus.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Four mark colours; records every selection report.
class SegmentMarks : public KSColorSegmentControlDataSource, public KSColorSegmentControlDelegate
{
public:
    qsizetype segmentCount(KSColorSegmentControl *) override { return count; }
    // Integer colours run one ahead of circle indexes here, so circle 0 asks for colour 1.
    QColor segmentColor(KSColorSegmentControl *, qsizetype index) override
    {
        return ColorPlus::ksColorForIntegerColor(index + 1);
    }
    QColor segmentBorderColor(KSColorSegmentControl *, qsizetype index) override
    {
        return ColorPlus::ksBorderColorForIntegerColor(index + 1);
    }
    void segmentSelected(KSColorSegmentControl *, qsizetype index) override
    {
        reports << index;
    }

    // A test may change this, but the control takes it up when the data source is set again.
    qsizetype count = 4;
    QList<qsizetype> reports;
};

// Reads the state off the circles themselves, so a test can tell whether they agree with the
// control's selectedIndex().
QList<bool> selection(const KSColorSegmentControl &control)
{
    QList<bool> selected;
    for (const KSColorCircleView *circle : control.colorCirclesArray())
        selected << circle->selected();
    return selected;
}

// A shown control 100 by 20 with four circles.
struct SegmentFixture
{
    SegmentFixture()
    {
        control.resize(100, 20);
        control.setDelegate(&marks);
        // Builds the circles, so any count other than the default must be in marks before this
        // call.
        control.setDataSource(&marks);
        control.show();
    }

    // Declared before the control, so it is destroyed after it and the control's pointers to it
    // stay valid.
    SegmentMarks marks;
    KSColorSegmentControl control;
};

void click(KSColorCircleView *circle)
{
    QTest::mouseClick(circle, Qt::LeftButton, {}, circle->rect().center());
}

}  // namespace

TEST(KSColorSegmentControlTest, CirclesAreSpreadEvenlyWithHalfAGapAtEachEnd)
{
    // Four circles as wide as the height of 20 take 80 of the 100 pixels. The remaining 20 make
    // four gaps of 5, with half a gap at the left edge: the first circle starts at 2.5 and the
    // others follow 25 apart.
    const QList<QRectF> frames = KSColorSegmentControl::circleFrames(QSizeF(100, 20), 4);
    ASSERT_EQ(frames.size(), 4);
    const qreal xs[] = {2.5, 27.5, 52.5, 77.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frames.at(i), QRectF(xs[i], 0, 20, 20)) << i;
    EXPECT_TRUE(KSColorSegmentControl::circleFrames(QSizeF(100, 20), 0).isEmpty());
}

TEST(KSColorSegmentControlTest, CircleRadiiByBorderTypeAndState)
{
    using Shape = KSColorCircleView::BorderShape;
    // One row pairs a border type and state with the expected shape and radii. For type 0,
    // activation grows the disc from 5 to 9 and the fill from 4 to 6, which leaves a rim as wide
    // as the border, 9 - 6 = 3. For type 1 the radii stay at 8 and 4, and activation just adds the
    // ring.
    struct Case
    {
        int type;
        bool active;
        Shape border;
        qreal borderRadius;
        qreal fillRadius;
    };
    // A 20-pixel circle (R0 = 9) with the control's border width of 3.
    const Case cases[] = {
        {0, false, Shape::Disc, 5, 4}, {0, true, Shape::Disc, 9, 6},   {1, false, Shape::None, 8, 4},
        {1, true, Shape::Ring, 8, 4},  {2, true, Shape::None, 9, 9},
    };
    for (const Case &c : cases) {
        const KSColorCircleView::Geometry g = KSColorCircleView::geometryFor(c.type, QSizeF(20, 20), c.active, 3);
        EXPECT_EQ(g.border, c.border) << c.type << c.active;
        EXPECT_DOUBLE_EQ(g.borderRadius, c.borderRadius) << c.type << c.active;
        EXPECT_DOUBLE_EQ(g.fillRadius, c.fillRadius) << c.type << c.active;
    }
}

TEST(KSColorSegmentControlTest, ClickingSelectsOneCircleAndClickingItAgainClearsTheSelection)
{
    SegmentFixture f;
    SegmentMarks &marks = f.marks;
    KSColorSegmentControl &control = f.control;
    ASSERT_EQ(control.colorCirclesArray().size(), 4);
    EXPECT_EQ(selection(control), (QList<bool>{true, false, false, false}));  // index 0 until told otherwise

    click(control.colorCirclesArray().at(2));
    EXPECT_EQ(selection(control), (QList<bool>{false, false, true, false}));
    // The second click on the same circle clears the choice, and the delegate hears of it as
    // KSNotFound rather than as index 2 again.
    click(control.colorCirclesArray().at(2));
    EXPECT_EQ(selection(control), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(control.selectedIndex(), KSNotFound);
    EXPECT_EQ(marks.reports, (QList<qsizetype>{2, KSNotFound}));

    // An index past the last circle is harmless: no circle is marked.
    control.setSelectedIndex(9);
    EXPECT_EQ(selection(control), (QList<bool>{false, false, false, false}));
}

TEST(KSColorSegmentControlTest, ADisabledControlIgnoresClicks)
{
    SegmentFixture f;
    SegmentMarks &marks = f.marks;
    KSColorSegmentControl &control = f.control;
    control.setEnabled(false);
    click(control.colorCirclesArray().at(1));
    EXPECT_TRUE(marks.reports.isEmpty());
    EXPECT_EQ(control.selectedIndex(), 0);

    marks.count = 2;
    control.setDataSource(&marks);  // rebuilding enables the control again
    EXPECT_EQ(control.colorCirclesArray().size(), 2);
    // Replaced circles remain children of the control until their deferred deletion runs. Without
    // this flush the search below could still find the four old ones beside the two new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old circles go
    EXPECT_EQ(control.findChildren<KSColorCircleView *>().size(), 2);
    click(control.colorCirclesArray().at(1));
    EXPECT_EQ(marks.reports, QList<qsizetype>{1});
}

TEST(KSColorSegmentControlTest, ADelegateMayRebuildTheCirclesWhileAClickIsReported)
{
    // A document row that takes a new mark reloads and gives its control the data source again,
    // while the clicked circle is still handling its click.
    struct Reloading : SegmentMarks
    {
        // The report is recorded first, then the circles are replaced from inside the callback,
        // while the clicked circle's mouse handler is still on the call stack.
        void segmentSelected(KSColorSegmentControl *control, qsizetype index) override
        {
            SegmentMarks::segmentSelected(control, index);
            control->setDataSource(this);
        }
    } marks;
    KSColorSegmentControl control;
    control.resize(100, 20);
    control.setDelegate(&marks);
    control.setDataSource(&marks);
    control.show();
    // A QPointer turns null when its object is deleted, which lets the test tell a retired circle
    // from a destroyed one.
    QPointer<KSColorCircleView> clicked = control.colorCirclesArray().at(2);
    click(clicked);
    EXPECT_EQ(marks.reports, QList<qsizetype>{2});
    // The old circle must outlive its own click handler, so it is hidden and taken out of the
    // array but not yet deleted.
    EXPECT_FALSE(clicked.isNull());
    EXPECT_TRUE(clicked->isHidden());
    EXPECT_FALSE(control.colorCirclesArray().contains(clicked.data()));
    // The selection survives the rebuild: the new circle at index 2 is marked.
    EXPECT_EQ(selection(control), (QList<bool>{false, false, true, false}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
}
