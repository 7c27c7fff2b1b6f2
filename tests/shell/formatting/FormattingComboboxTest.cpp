/*
 * Drives the toolbar's numbering, filter and font-size boxes through their own menus and checks
 * what they report and show. Small factories build a box already connected to a
 * FormattingRecorder, openMenu clicks its pull-down button, and the tests then compare the
 * recorder's log, the field's text and the marked menu item. Values set by code, such as a
 * document's hide flags, must show in the box without being reported; only a user's choice may
 * reach the delegate. The last test draws the three boxes together and one open menu in both
 * design styles.
 */
#include "FormattingRecorder.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/ViewPlus.h"
#include "support/ReadableScreenshot.h"
#include "shell/formatting/LNToolbarItemsManager.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Enables the box first, as a disabled one takes no clicks. Gives null when there is no menu or it
// doesn't appear on screen in time.
QMenu *openMenu(KSComboboxViewDesignSupported *view)
{
    view->setComboboxEnabled(true);
    QTest::mouseClick(view->combobox()->pullDownButton(), Qt::LeftButton);
    QMenu *menu = view->combobox()->menu();
    return menu && QTest::qWaitForWindowExposed(menu) ? menu : nullptr;
}

// Puts the check state into the text, "* " for a marked item and two spaces for the others, so one
// list comparison covers both wording and mark.
QStringList comboMenuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isChecked() ? u"* "_s : u"  "_s) + action->text();
    return texts;
}

// One choice in one of the three toolbar boxes, made with the mouse in the box's own menu.
struct Choice
{
    const char *name;
    // Builds a new box reporting to the given recorder; the caller takes ownership.
    std::function<KSComboboxViewDesignSupported *(FormattingRecorder &)> make;
    // The position in the menu, not the value: for font sizes position 0 is 12 pt, so 14 is 26 pt.
    int index;
    QStringList reports;  // with the box's field text at the moment of the report
    QString fieldAfter;
};

LNNumerationStyleView *numbering(FormattingRecorder &recorder)
{
    auto *view = new LNNumerationStyleView;
    view->setDelegate(&recorder);
    return view;
}

// The flags are set before the delegate, so the starting state can't end up in the recorder's log.
LNFiltersView *filter(FormattingRecorder &recorder, bool hideChecked, bool hideUnchecked)
{
    auto *view = new LNFiltersView;
    view->setHideCheckHideUnchecked(hideChecked, hideUnchecked);
    view->setDelegate(&recorder);
    return view;
}

LNFontView *fontSize(FormattingRecorder &recorder)
{
    auto *view = new LNFontView;
    // Also set ahead of the delegate; 14 is the size that the reports in the choices table still
    // show in the field.
    view->setFontSize(14);
    view->setDelegate(&recorder);
    return view;
}

}  // namespace

TEST(FormattingComboboxTest, EachChoiceReportsItsValueAndShowsIt)
{
    // The numbering and filter boxes show the choice before they report it; the font-size box
    // reports first and shows the size after.
    const QList<Choice> choices = {
        {"numbering 2", [](auto &r) { return numbering(r); }, 2, {"numbering 2 [1. 1. 1. ]"}, "1. 1. 1. "},
        {"numbering 3", [](auto &r) { return numbering(r); }, 3, {"numbering 3 [I. A. 1. ]"}, "I. A. 1. "},
        {"filter 1", [](auto &r) { return filter(r, false, false); }, 1, {"filter 0 1 [Show only checked ]"},
         "Show only checked "},
        {"filter 2", [](auto &r) { return filter(r, false, false); }, 2, {"filter 1 0 [Show only unchecked ]"},
         "Show only unchecked "},
        {"filter 0", [](auto &r) { return filter(r, true, false); }, 0, {"filter 0 0 [Show all rows ]"},
         "Show all rows "},
        {"size 0", [](auto &r) { return fontSize(r); }, 0, {"size 12 [    14 pt]"}, "    12 pt"},
        {"size 14", [](auto &r) { return fontSize(r); }, 14, {"size 26 [    14 pt]"}, "    26 pt"},
    };
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.name);
        // Each choice starts from a new recorder and box. The recorder is declared first so that
        // it outlives the box, which holds it as its delegate.
        FormattingRecorder recorder;
        std::unique_ptr<KSComboboxViewDesignSupported> view(choice.make(recorder));
        view->resize(view->sizeHint());
        view->show();
        // Gives the recorder the box whose field it quotes in brackets; that text is what tells
        // whether the field changed before or after the report.
        recorder.combobox = view->combobox();
        QMenu *menu = openMenu(view.get());
        ASSERT_TRUE(menu);
        QAction *item = menu->actions().value(choice.index);
        ASSERT_TRUE(item);
        // The click lands in the middle of the item as laid out, so the choice takes the same path
        // as a user's.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_EQ(recorder.take(), choice.reports);
        EXPECT_EQ(view->combobox()->textField()->text(), choice.fieldAfter);
        // The next menu marks the choice.
        menu = openMenu(view.get());
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->actions().value(choice.index)->isChecked());
        menu->close();
    }
}

TEST(FormattingComboboxTest, MenusListTheirValuesAndMarkTheShownOne)
{
    FormattingRecorder recorder;
    std::unique_ptr<LNNumerationStyleView> styles(numbering(recorder));
    styles->show();
    EXPECT_EQ(styles->currentNumerationStyle(), 0);
    // The field adds a space after the text, which the menu items below don't have.
    EXPECT_EQ(styles->combobox()->textField()->text(), "None ");
    EXPECT_EQ(comboMenuTexts(openMenu(styles.get())), QStringList({"* None", "  1.", "  1. 1. 1.", "  I. A. 1."}));

    std::unique_ptr<LNFiltersView> rows(filter(recorder, false, true));
    rows->show();
    EXPECT_EQ(comboMenuTexts(openMenu(rows.get())),
              QStringList({"  Show all rows", "* Show only checked", "  Show only unchecked"}));

    std::unique_ptr<LNFontView> sizes(fontSize(recorder));
    sizes->show();
    const QStringList texts = comboMenuTexts(openMenu(sizes.get()));
    ASSERT_EQ(texts.size(), 15);
    EXPECT_EQ(texts.first(), "      12pt");
    // Sizes run from 12 to 26 in steps of one, 15 in all, so 14 pt stands at position 2.
    EXPECT_EQ(texts.at(2), "*     14pt");
    EXPECT_EQ(texts.last(), "      26pt");
    EXPECT_TRUE(recorder.log.isEmpty()) << "opening a menu reports nothing";
}

TEST(FormattingComboboxTest, FilterStateFromTheDocumentsHideFlags)
{
    struct Flags
    {
        bool hideChecked, hideUnchecked;
        LNFilterState state;
        const char *title;
    };
    const QList<Flags> cases = {{false, false, LNFilterStateAll, "Show all rows"},
                                {false, true, LNFilterStateChecked, "Show only checked"},
                                {true, false, LNFilterStateUnchecked, "Show only unchecked"},
                                // Both set (the menu commands allow it): hidden checked rows win.
                                {true, true, LNFilterStateUnchecked, "Show only unchecked"}};
    FormattingRecorder recorder;
    std::unique_ptr<LNFiltersView> view(filter(recorder, false, false));
    // One box goes through all the cases, so each state must also replace the one before it.
    for (const Flags &flags : cases) {
        view->setHideCheckHideUnchecked(flags.hideChecked, flags.hideUnchecked);
        EXPECT_EQ(view->filterState(), flags.state) << flags.title;
        EXPECT_EQ(view->combobox()->textField()->text(), QString::fromUtf8(flags.title) + u' ');
        EXPECT_EQ(LNToolbarItemsManager::filterDescription(flags.state), flags.title);
    }
    EXPECT_TRUE(recorder.log.isEmpty()) << "showing the document's flags reports nothing";
    // Numbers outside the three states give an empty description.
    EXPECT_EQ(LNToolbarItemsManager::filterDescription(3), "");
    EXPECT_EQ(LNToolbarItemsManager::filterDescription(-1), "");
}

TEST(FormattingComboboxTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        // Set before the boxes are built, so they are created in the style they are drawn in.
        KSDesignStyleManager::instance().setDesignStyle(style);
        FormattingRecorder recorder;
        QWidget toolbar;
        auto *layout = new QHBoxLayout(&toolbar);
        auto *styles = numbering(recorder);
        styles->setCurrentNumerationStyle(2);
        auto *rows = filter(recorder, false, true);
        auto *sizes = fontSize(recorder);
        for (KSComboboxViewDesignSupported *box : {static_cast<KSComboboxViewDesignSupported *>(styles),
                                                   static_cast<KSComboboxViewDesignSupported *>(rows),
                                                   static_cast<KSComboboxViewDesignSupported *>(sizes)}) {
            box->setFixedSize(box->sizeHint());
            box->setComboboxEnabled(true);
            // Adding a box to the toolbar's layout makes it a child of the toolbar, which deletes
            // it; hence no smart pointers here. The recorder is declared before the toolbar and so
            // outlives the boxes.
            layout->addWidget(box);
        }
        const quint32 ground = style == KSDesignStyleDark ? 0x2B353D : 0xECECEC;
        ViewPlus::setBackgroundColor(&toolbar, ColorPlus::colorWithHEX(ground));
        toolbar.show();
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QString suffix = style == KSDesignStyleDark ? u"-dark"_s : u"-light"_s;
        ReadableScreenshot::expectReadableWindow(&toolbar, u"formatting-comboboxes"_s + suffix);
        QMenu *menu = openMenu(rows);
        ASSERT_TRUE(menu);
        ReadableScreenshot::expectReadableMenu(menu, u"formatting-filter-menu"_s + suffix);
        menu->close();
    }
}
