/*
 * Tests a combobox whose values come from a delegate and whose pull-down menu is built on opening.
 * Opening the menu asks the delegate for the values, and a pick goes back to it as an index. The
 * box does not change its own text on a pick, so the delegate has to set the new value. Further
 * tests cover when a click on the body may open the menu, and how the styled wrapper follows the
 * current design style.
 */
#include "support/Screenshots.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/controls/KSCombobox.h"
#include "foundation/controls/KSComboboxViewDesignSupported.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Offers fixed values and records the picks.
class Choices : public KSComboboxDelegate
{
public:
    qint64 numberOfItems() override { return values.size(); }
    QString ksComboboxValueAtIndex(qint64 index) override { return values.at(index); }
    QString ksComboboxSelectedItemValue() override { return selected; }
    // Records the pick and leaves the box alone, so a test can see that the field text does not
    // change by itself.
    void comboBoxSelected(KSCombobox *, int index) override { picks << index; }

    QStringList values;
    QString selected;
    QList<int> picks;
};

struct ComboboxFixture
{
    ComboboxFixture()
    {
        box.resize(120, 26);
        box.setDelegate(&choices);
        box.show();
    }
    // A menu left open by a test is closed before the box and the delegate go away. There is no
    // menu at all if the test never opened one.
    ~ComboboxFixture()
    {
        if (box.menu())
            box.menu()->close();
    }

    // Declared before the box so that it outlives it, as the box keeps a pointer to its delegate.
    Choices choices;
    KSCombobox box;
};

// Folds text and check mark into one string, so that a single comparison covers order, wording and
// checked state.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString());
    return texts;
}

}  // namespace

TEST(KSComboboxTest, FieldShowsValueSpaceSuffixWhileMenuItemsJoinThem)
{
    ComboboxFixture f;
    f.choices.values = {QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("A&B"), QStringLiteral("14")};
    f.choices.selected = QStringLiteral("14");
    f.box.setValueSuffix(QStringLiteral("pt"));
    f.box.setStringValue(QStringLiteral("14"));
    EXPECT_EQ(f.box.textField()->text(), QStringLiteral("14 pt"));
    // A null string does not blank the field, which goes on showing the value.
    f.box.setStringValue(QString());
    EXPECT_EQ(f.box.textField()->text(), QStringLiteral("14 pt"));

    // Builds and opens the menu without a mouse click; menu() has to be read after this.
    f.box.pullDownButtonPressed();
    ASSERT_TRUE(f.box.menu());
    // Both items equal to the current value are checked; "&" shows as itself.
    EXPECT_EQ(menuTexts(f.box.menu()), (QStringList{"12pt", "14pt [x]", "A&&Bpt", "14pt [x]"}));
    EXPECT_GE(f.box.menu()->minimumWidth(), f.box.width() + 100);

    // Triggers the third item directly; the delegate gets its position, 2, and not its text.
    f.box.menu()->actions().at(2)->trigger();
    EXPECT_EQ(f.choices.picks, QList<int>{2});
    EXPECT_EQ(f.box.textField()->text(), QStringLiteral("14 pt"));  // the delegate decides what shows

    f.box.setValueSuffix(QString());
    f.box.setStringValue(QStringLiteral("9"));
    // The space between value and suffix stays even when the suffix is null.
    EXPECT_EQ(f.box.textField()->text(), QStringLiteral("9 "));
}

TEST(KSComboboxTest, AnEmptyDelegateGivesAnEmptyMenu)
{
    ComboboxFixture f;
    f.box.pullDownButtonPressed();
    EXPECT_TRUE(f.box.menu()->actions().isEmpty());
    EXPECT_EQ(f.box.menu()->title(), QStringLiteral("font menu"));
}

TEST(KSComboboxTest, TheBodyOpensTheMenuOnlyOnceEnabledAndNotRightAfterItClosed)
{
    ComboboxFixture f;
    f.choices.values = {QStringLiteral("1")};
    // The body ignores clicks until the combobox is enabled, while the pull-down button below
    // works regardless.
    QTest::mouseClick(&f.box, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(f.box.menu(), nullptr);
    QTest::mouseClick(f.box.pullDownButton(), Qt::LeftButton);
    ASSERT_TRUE(f.box.menu());
    EXPECT_TRUE(f.box.menuIsOpened());
    f.box.menu()->close();

    f.box.setComboboxEnabled(true);
    // Opening builds a new menu in place of the old one, which may be allocated where the old one
    // was: the old one is watched, not compared by address.
    const QPointer<QMenu> closed = f.box.menu();
    QTest::mouseClick(&f.box, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_TRUE(closed);  // the release that closed a menu does not reopen it
    // menuIsOpened() goes on returning true for a short while after the menu closes, and body
    // clicks do nothing in that time. The test waits for it to turn false before it clicks again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.box.menuIsOpened(); }, 2000));
    QTest::mouseClick(&f.box, Qt::LeftButton, {}, QPoint(20, 12));
    // The QPointer is null now because opening the new menu destroyed the old one.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.box.menuIsOpened());
}

TEST(KSComboboxTest, StyledViewTakesTheColoursAndImagesOfTheStyle)
{
    KSComboboxViewDesignSupported view;
    view.resize(150, 26);
    view.setLeftIconImageName(QStringLiteral("check_icon"));
    EXPECT_EQ(view.leftIconImageView()->geometry(), QRect(4, 8, 12, 12));
    // The combobox starts at x 22, right of the icon, and takes the rest of the width: 150 - 22 =
    // 128.
    EXPECT_EQ(view.combobox()->geometry(), QRect(22, 1, 128, 26));
    EXPECT_EQ(ColorPlus::hex(view.combobox()->textColor()), 0x535353u);

    // The style manager is a shared instance; the view already exists and must restyle itself when
    // the style changes.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(ColorPlus::hex(view.combobox()->backgroundColor()), 0x37424Bu);
    EXPECT_EQ(ColorPlus::hex(view.combobox()->borderColor()), 0x525A61u);
    EXPECT_EQ(ColorPlus::hex(view.combobox()->textColor()), 0xC7C8CBu);
    // Equal cache keys mean both pixmaps share the same image data, so this proves that the dark
    // image from the store is shown, without comparing pixels.
    EXPECT_EQ(view.leftIconImageView()->pixmap().cacheKey(),
              KSImageStore::image(QStringLiteral("check_icon_dark")).cacheKey());
    // The base name is kept as it was set; the dark variant affects just the image that is looked
    // up.
    EXPECT_EQ(view.leftIconImageName(), QStringLiteral("check_icon"));
    EXPECT_EQ(view.combobox()->pullDownImageName(), QStringLiteral("pull"));
}
