/*
 * Drives the font style and colour popover through its setters and through mouse clicks, and
 * compares what the controls show, what the controller returns and what its delegate is told.
 * Colours go in and are reported as 1 to 6, but the controller and the colour control give back
 * the circle, 0 to 5, so one click can read as 4 in one check and 5 in the next. Values set from
 * code leave no line in the recorder; clicks do. The later tests cover the dark style, the variant
 * placed inside a menu, and screenshots.
 */
#include "shell/formatting/LNFontStyleViewController.h"

#include "FormattingRecorder.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"
#include "shell/formatting/LNFontStyleViewControllerForMenu.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// The order is strikethrough, underline, italic, bold and last the clear button, which is the one
// called subscriptBtn. The expected lists in the tests rely on this order.
QList<bool> toggles(const LNFontStyleViewController &popover)
{
    return {popover.strikethroughBtn()->isChecked(), popover.underlineBtn()->isChecked(),
            popover.italicBtn()->isChecked(), popover.boldBtn()->isChecked(), popover.subscriptBtn()->isChecked()};
}

// The index counts circles from 0, so clicking circle 4 is reported to the delegate as colour 5.
void clickCircle(LNFontStyleViewController &popover, int index)
{
    QWidget *circle = popover.colorControl()->colorCirclesArray().at(index);
    QTest::mouseClick(circle, Qt::LeftButton, {}, circle->rect().center());
}

// Starts with bold, underline and colour 2 (circle 1) already set, so a first click on bold turns
// it off. The delegate is attached before the values are set, so a setter that reported its own
// change would show up as an extra line in the tests that compare the whole log.
struct Popover
{
    Popover()
    {
        controller.setDelegate(&recorder);
        controller.setFontStyle(LNFontStyleBold | LNFontStyleUnderline);
        controller.setColorIndex(2);  // red
        controller.view()->show();
    }
    // Declared before the controller so that it is destroyed after it: the controller holds a
    // pointer to it as its delegate.
    FormattingRecorder recorder;
    LNFontStyleViewController controller;
};

}  // namespace

TEST(LNFontStyleViewControllerTest, ShowsWhatWasSetBeforeAndAfterTheViewExists)
{
    LNFontStyleViewController controller;
    controller.setFontStyle(LNFontStyleBold | LNFontStyleStrikethrough);
    controller.setColorIndex(2);
    // Neither setter may create the view. The values are kept by the controller and have to appear
    // once view() builds the controls below.
    EXPECT_FALSE(controller.isViewLoaded());
    // Colour 2 comes back as 1, because the getter gives the circle and not the colour that was
    // set.
    EXPECT_EQ(controller.colorIndex(), 1);

    controller.view();
    EXPECT_EQ(toggles(controller), QList<bool>({true, false, false, true, false}));
    EXPECT_EQ(controller.colorControl()->selectedIndex(), 1);
    EXPECT_EQ(controller.colorControl()->geometry(), controller.colorView()->geometry());
    EXPECT_EQ(controller.colorControl()->colorCirclesArray().size(), 6);
    EXPECT_EQ(controller.colorControl()->borderType(), 1);
    EXPECT_EQ(controller.boldBtn()->alternativeImageName(), "bold_sel");
    EXPECT_FALSE(controller.boldBtn()->image().isNull());

    // The clear bit turns no toggle on; the clear button always shows off.
    controller.setFontStyle(LNFontStyleItalic | LNFontStyleClear);
    EXPECT_EQ(toggles(controller), QList<bool>({false, false, true, false, false}));

    // Colours 1 to 6 choose circles 0 to 5; 0 and anything else choose none.
    const QList<std::pair<qint64, qsizetype>> colours = {{6, 5}, {1, 0}, {0, KSNotFound}, {7, KSNotFound},
                                                         {-3, KSNotFound}, {qint64(KSNotFound), KSNotFound},
                                                         {std::numeric_limits<qint64>::min(), KSNotFound}};
    // The circle is the colour minus one, so 7 is just past the last circle, and the smallest
    // 64-bit number cannot even be reduced by one without overflow. Both must end as no choice.
    for (const auto &[color, circle] : colours) {
        controller.setColorIndex(color);
        EXPECT_EQ(controller.colorControl()->selectedIndex(), circle) << color;
    }
}

TEST(LNFontStyleViewControllerTest, NothingSetMeansNoColourChosen)
{
    LNFontStyleViewController controller;
    controller.view();
    EXPECT_EQ(controller.colorControl()->selectedIndex(), KSNotFound);
    EXPECT_EQ(toggles(controller), QList<bool>({false, false, false, false, false}));
}

TEST(LNFontStyleViewControllerTest, TogglesReportTheirOwnBitOnAndOff)
{
    Popover popover;
    // Bold was on, so its click reports an undo. Italic goes on and off again and strikethrough
    // goes on, which leaves strikethrough with the underline from the start.
    QTest::mouseClick(popover.controller.boldBtn(), Qt::LeftButton);
    QTest::mouseClick(popover.controller.italicBtn(), Qt::LeftButton);
    QTest::mouseClick(popover.controller.italicBtn(), Qt::LeftButton);
    QTest::mouseClick(popover.controller.strikethroughBtn(), Qt::LeftButton);
    EXPECT_EQ(popover.recorder.take(),
              QStringList({"undo style 8", "set style 4", "undo style 4", "set style 1"}));
    EXPECT_EQ(toggles(popover.controller), QList<bool>({true, true, false, false, false}));
    EXPECT_EQ(popover.controller.fontStyle(), LNFontStyleStrikethrough | LNFontStyleUnderline);
    EXPECT_EQ(popover.controller.colorControl()->selectedIndex(), 1) << "the colour is left alone";
}

TEST(LNFontStyleViewControllerTest, ClearButtonClearsStyleAndColourInOneReport)
{
    Popover popover;
    QTest::mouseClick(popover.controller.subscriptBtn(), Qt::LeftButton);
    // One report stands for the whole reset: no separate undo for bold or underline and no "color
    // none" may come with it.
    EXPECT_EQ(popover.recorder.take(), QStringList({"undo all"}));
    EXPECT_EQ(toggles(popover.controller), QList<bool>({false, false, false, false, false}));
    EXPECT_EQ(popover.controller.colorControl()->selectedIndex(), KSNotFound);
    EXPECT_EQ(popover.controller.fontStyle(), 0u);
    EXPECT_EQ(popover.controller.colorIndex(), -1);

    // Nothing is left to clear, but the button asks again: the rows may differ from the popover.
    QTest::mouseClick(popover.controller.subscriptBtn(), Qt::LeftButton);
    EXPECT_EQ(popover.recorder.take(), QStringList({"undo all"}));
    EXPECT_FALSE(popover.controller.subscriptBtn()->isChecked());
}

TEST(LNFontStyleViewControllerTest, ColourCircleChosenThenClickedAgainReportsNone)
{
    Popover popover;
    // Circle 4 is chosen and reported as 5, the same circle again takes the choice back, and
    // circle 0 is reported as 1.
    clickCircle(popover.controller, 4);
    EXPECT_EQ(popover.controller.colorControl()->selectedIndex(), 4);
    clickCircle(popover.controller, 4);
    EXPECT_EQ(popover.controller.colorControl()->selectedIndex(), KSNotFound);
    clickCircle(popover.controller, 0);
    EXPECT_EQ(popover.recorder.take(), QStringList({"color 5", "color none", "color 1"}));
    EXPECT_EQ(popover.controller.colorIndex(), 0);
    EXPECT_EQ(toggles(popover.controller), QList<bool>({false, true, false, true, false}))
        << "the style is left alone";
}

TEST(LNFontStyleViewControllerTest, WithoutDelegateClicksOnlyChangeWhatIsShown)
{
    LNFontStyleViewController controller;
    controller.view()->show();
    QTest::mouseClick(controller.boldBtn(), Qt::LeftButton);
    clickCircle(controller, 2);
    EXPECT_TRUE(controller.boldBtn()->isChecked());
    EXPECT_EQ(controller.colorControl()->selectedIndex(), 2);
}

TEST(LNFontStyleViewControllerTest, FollowsTheDesignStyle)
{
    LNFontStyleViewController controller;
    controller.view();
    const auto background = [&](QWidget *view) { return view->palette().color(QPalette::Window); };
    EXPECT_EQ(background(controller.view()), ColorPlus::colorWithHEX(0xF6F6F6));
    EXPECT_EQ(background(controller.separateView()), ColorPlus::colorWithHEX(0xCFCFCF));
    // The view exists already, so the new colours have to reach live widgets and not just ones
    // made later.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(background(controller.view()), ColorPlus::colorWithHEX(0x4F5B64));
    EXPECT_EQ(background(controller.separateView()), ColorPlus::colorWithHEX(0x3C4850));
    EXPECT_EQ(controller.colorControl()->colorCirclesArray().at(1)->color(), ColorPlus::colorWithHEX(0xFF7677));
}

TEST(LNFontStyleViewControllerTest, MenuVariantWorksInsideAMenuAndOutlivesIt)
{
    FormattingRecorder recorder;
    LNFontStyleViewControllerForMenu controller;
    controller.setDelegate(&recorder);
    // Italic is set before the menu exists, so the bold click below adds to a style and still
    // reports only its own bit, 8.
    controller.setFontStyle(LNFontStyleItalic);
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Add Note"));
        menu.addSeparator();
        // The menu is the parent handed to the action, and the view ends with it when this block
        // closes, while the controller lives on.
        menu.addAction(controller.makeMenuAction(&menu));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete"));
        menu.popup(QPoint(40, 40));
        // The clicks and the screenshots need the menu to be really on screen, so the test stops
        // here if it is not.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

        EXPECT_EQ(controller.separateView()->height(), 2);
        EXPECT_FALSE(controller.view()->autoFillBackground()) << "the menu's background shows through";
        EXPECT_EQ(controller.separateView()->palette().color(QPalette::Window), ColorPlus::colorWithHEX(0xDFDFDF));
        QTest::mouseClick(controller.boldBtn(), Qt::LeftButton);
        clickCircle(controller, 3);
        EXPECT_TRUE(menu.isVisible()) << "a choice inside the item leaves the menu open";
        saveScreenshot(&menu, QStringLiteral("formatting-menu-popover-light"));

        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
        EXPECT_EQ(controller.separateView()->palette().color(QPalette::Window), ColorPlus::colorWithHEX(0x4B535A));
        EXPECT_EQ(controller.boldBtn()->image().toImage(), KSImageStore::image("bold_dark").toImage());
        // Lets the pending repaints of the style change run before the picture is taken.
        QCoreApplication::processEvents();
        saveScreenshot(&menu, QStringLiteral("formatting-menu-popover-dark"));
    }
    // Both reports came from inside the menu; circle 3 is colour 4.
    EXPECT_EQ(recorder.take(), QStringList({"set style 8", "color 4"}));

    // The menu took the view with it; the controller makes a new one showing its state.
    EXPECT_FALSE(controller.isViewLoaded());
    controller.setFontStyle(LNFontStyleUnderline);
    controller.view();
    EXPECT_EQ(toggles(controller), QList<bool>({false, true, false, false, false}));
    EXPECT_EQ(controller.separateView()->height(), 2);
}

TEST(LNFontStyleViewControllerTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        // Set before the popover is made, so that its view is built in this style from the start.
        KSDesignStyleManager::instance().setDesignStyle(style);
        Popover popover;
        QCoreApplication::processEvents();
        const QString name = style == KSDesignStyleDark ? QStringLiteral("formatting-popover-dark")
                                                        : QStringLiteral("formatting-popover-light");
        ReadableScreenshot::expectReadableWindow(popover.controller.view(), name);
    }
}
