/*
 * Checks the thin scroll bars and the scroll view that holds a note inside the outline. The
 * scroller tests ask the widget's style where the knob lies, then compare that place with the
 * painted pixels and with what a mouse drag does. The scroll view test nests a note in an outline
 * and sends a wheel event to the innermost widget, to see which of the surrounding views moves.
 * The colours follow the process-wide design style, so it is set before they are read.
 */
#include "views/table/LNScroller.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"
#include "views/table/LNScrollView.h"
#include "views/text/LNNoteTextView.h"

#include <QApplication>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Fills the style option from the scroller's present state and asks its style for the slider's
// rectangle. Range, page step, value and size must therefore be set before the call, and the
// result goes stale when any of them changes.
QRect knobRect(LNScroller &scroller)
{
    QStyleOptionSlider option;
    option.initFrom(&scroller);
    option.orientation = scroller.orientation();
    option.minimum = scroller.minimum();
    option.maximum = scroller.maximum();
    option.sliderPosition = scroller.sliderPosition();
    option.pageStep = scroller.pageStep();
    return scroller.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &scroller);
}

}  // namespace

TEST(LNScrollerTest, ScrollersAreThinAndPaintedInDesignStyleColours)
{
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    EXPECT_EQ(LNScroller::scrollerWidth(), 8);
    EXPECT_EQ(LNScroller::scrollerWidth(0), 8);
    EXPECT_EQ(LNScroller::scrollerWidth(2), 8);

    // The factories return scrollers without a parent, so the test owns them.
    std::unique_ptr<LNScroller> vertical(LNScroller::verticalScroller());
    std::unique_ptr<LNScroller> horizontal(LNScroller::horizontalScroller());
    EXPECT_TRUE(vertical->vertical());
    EXPECT_FALSE(horizontal->vertical());
    EXPECT_TRUE(vertical->separatorHidden());
    EXPECT_EQ(vertical->sizeHint().width(), 8);
    EXPECT_EQ(horizontal->sizeHint().height(), 8);
    EXPECT_EQ(vertical->knobColor(), ColorPlus::colorWithHEX(0xC1C1C1));

    const struct
    {
        KSDesignStyle style;
        quint32 knob, separator, ground;
    } styles[] = {{KSDesignStyleDark, 0x68757F, 0x354048, 0x3B4750}, {KSDesignStyleLight, 0xC1C1C1, 0xDDDDDD, 0xFFFFFF}};
    // Both scrollers were made in the light style, so the dark pass shows that existing ones are
    // recoloured, and the light pass that they change back.
    for (const auto &s : styles) {
        KSDesignStyleManager::instance().setDesignStyle(s.style);
        for (LNScroller *scroller : {vertical.get(), horizontal.get()}) {
            scroller->setRange(0, 100);
            // The knob's share of the track is page / (range + page): 100 / (100 + 100), or half.
            // At value 0 it covers about the first 100 of 200 pixels, which puts 190 well beyond
            // it.
            scroller->setPageStep(100);
            scroller->setValue(0);
            // The separator is hidden by default and has to be turned on before its colour can be
            // read.
            scroller->setSeparatorHidden(false);
            scroller->resize(scroller->vertical() ? QSize(8, 200) : QSize(200, 8));
            const QImage image = scroller->grab().toImage();
            const QRect knob = knobRect(*scroller);
            const QPoint inKnob = scroller->vertical() ? QPoint(4, knob.center().y()) : QPoint(knob.center().x(), 4);
            const QPoint past = scroller->vertical() ? QPoint(4, 190) : QPoint(190, 4);  // beyond the knob
            // The separator is read at x = 0 and 1 in both orientations, and the knob and ground
            // at points clear of those two columns.
            EXPECT_EQ(image.pixelColor(0, 4), ColorPlus::colorWithHEX(s.separator));
            EXPECT_EQ(image.pixelColor(1, 4), ColorPlus::colorWithHEX(s.separator));
            EXPECT_EQ(image.pixelColor(inKnob), ColorPlus::colorWithHEX(s.knob));
            EXPECT_EQ(image.pixelColor(past), ColorPlus::colorWithHEX(s.ground));
        }
    }
}

TEST(LNScrollerTest, TheKnobIsDraggedWhereItIsPainted)
{
    LNScroller scroller(Qt::Vertical);
    scroller.setRange(0, 300);
    scroller.setPageStep(100);
    scroller.resize(8, 200);
    scroller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));
    const QRect knob = knobRect(scroller);
    EXPECT_EQ(knob.top(), 0);  // no arrow button above it
    // The track is 200 long, so the knob is 200 * 100 / (300 + 100) = 50.
    EXPECT_EQ(knob.height(), 50);
    // The knob has 200 - 50 = 150 pixels to travel for 300 values, 2 per pixel, so a drag of 75
    // ends at 150. Pressing at its centre makes it a drag and not a click on the track.
    QTest::mousePress(&scroller, Qt::LeftButton, {}, knob.center());
    QTest::mouseMove(&scroller, knob.center() + QPoint(0, 75));
    QTest::mouseRelease(&scroller, Qt::LeftButton, {}, knob.center() + QPoint(0, 75));
    EXPECT_EQ(scroller.value(), 150);
}

TEST(LNScrollerTest, Screenshots)
{
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        QScrollArea area;
        auto *content = new QWidget;
        // Larger than the area both ways, so both bars have something to scroll and a handle
        // shorter than the track.
        content->setFixedSize(600, 900);
        area.setWidget(content);
        auto *vertical = LNScroller::verticalScroller();
        vertical->setSeparatorHidden(false);
        // The area takes ownership of the bars it is given, as it does of its content.
        area.setVerticalScrollBar(vertical);
        area.setHorizontalScrollBar(LNScroller::horizontalScroller());
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.resize(240, 180);
        area.verticalScrollBar()->setValue(200);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        const QString name = style == KSDesignStyleDark ? QStringLiteral("LNScroller_dark")
                                                        : QStringLiteral("LNScroller_light");
        saveScreenshot(&area, name);
        EXPECT_TRUE(ReadableScreenshot::liesOnScreen(&area)) << name.toStdString();
        // Each bar lies inside the frame, and its handle, a quiet one, shows on its track.
        const QImage shot = area.grab().toImage();
        for (const QScrollBar *bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
            // The bar is mapped into the area's coordinates, which are also those of the picture.
            const QRect barArea(bar->mapTo(&area, QPoint(0, 0)), bar->size());
            EXPECT_TRUE(area.rect().contains(barArea)) << name.toStdString();
            EXPECT_GE(ReadableScreenshot::textContrastIn(shot, barArea).ratio, ReadableScreenshot::kDimmedTextContrast)
                << name.toStdString() << (bar->orientation() == Qt::Vertical ? ": vertical" : ": horizontal");
        }
    }
}

TEST(LNScrollViewTest, ANotesScrollViewPassesTheWheelToTheOutlineAroundIt)
{
    // The outline: a scroll area over a tall list of rows; one row holds a note in its scroll view.
    QScrollArea outline;
    auto *rows = new QWidget;
    rows->setFixedSize(300, 2000);
    // The note's scroll view is made before the rows go into the outline, so the scroll view
    // around it cannot be settled at construction and has to be found later.
    auto *noteScroll = new LNScrollView(rows);
    noteScroll->setGeometry(10, 10, 280, 60);
    auto *note = new LNNoteTextView;
    note->setPlainText(QStringLiteral("line\n").repeated(40));
    // At 600 tall in a view 60 high, the note leaves its scroll view room to move. Its value of 0
    // below then means the wheel was passed on, not that there was nothing to scroll.
    note->setMinimumHeight(600);
    noteScroll->setWidget(note);
    outline.setWidget(rows);
    outline.resize(320, 300);
    outline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline));
    EXPECT_EQ(noteScroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QPoint overNote = note->viewport()->rect().center();
    // An angle of -120 is one notch of the wheel towards the user, which scrolls down. The event
    // goes to the note's viewport, the innermost widget, and has to get past the note and its
    // scroll view to reach the outline.
    QWheelEvent wheel(overNote, note->viewport()->mapToGlobal(overNote), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(note->viewport(), &wheel);
    EXPECT_GT(outline.verticalScrollBar()->value(), 0);
    EXPECT_EQ(noteScroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(note->verticalScrollBar()->value(), 0);
    EXPECT_EQ(noteScroll->superScrollView(), &outline);

    // With no scroll view around it, the wheel is dropped.
    LNScrollView alone;
    alone.resize(100, 50);
    // This view is neither shown nor placed, so the same point serves as local and global
    // position.
    QWheelEvent lost(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(alone.viewport(), &lost);
    // The wheel event must end here without trouble even though there is no outer scroll view to
    // receive it.
    EXPECT_TRUE(alone.scrollViewIsInitialized());
    EXPECT_EQ(alone.superScrollView(), nullptr);
}
