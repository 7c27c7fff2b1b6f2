/*
 * Checks the ViewPlus helpers on small widget trees: edge arithmetic, searches up and down the
 * tree, focus queries and background colour.
 */
#include "foundation/design/ViewPlus.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace ViewPlus;

TEST(ViewPlusTest, FrameArithmetic)
{
    QWidget parent;
    QWidget view(&parent);
    view.setGeometry(5, 10, 40, 100);
    // The vertical names run against Qt's: bottom is the smaller y, 10, and top is y plus height,
    // 10 + 100 = 110.
    EXPECT_EQ(bottom(&view), 10);
    EXPECT_EQ(top(&view), 110);
    EXPECT_EQ(right(&view), 45);
    EXPECT_EQ(center(&view), QPointF(25, 60));

    // The edge at 110 stays put, so the height becomes 110 - 30 = 80. In the same way setXFixRight
    // keeps 45 and leaves a width of 45 - 15 = 30.
    setYFixBottom(&view, 30);
    EXPECT_EQ(view.geometry(), QRect(5, 30, 40, 80));
    setXFixRight(&view, 15);
    EXPECT_EQ(view.geometry(), QRect(15, 30, 30, 80));
    setWidth(&view, 7);
    setY(&view, 2);
    EXPECT_EQ(view.geometry(), QRect(15, 2, 7, 80));
}

TEST(ViewPlusTest, TreeSearchesGoDepthFirstFromTheViewItself)
{
    QWidget root;
    auto *middle = new QWidget(&root);
    auto *deepLabel = new QLabel(middle);
    auto *laterLabel = new QLabel(&root);
    auto *field = new QLineEdit(middle);

    EXPECT_EQ(rootView(&root), nullptr);
    EXPECT_EQ(rootView(field), &root);
    // The deeper label wins over the root's direct child because its parent, middle, was added
    // first.
    EXPECT_EQ(subviewWithClass<QLabel>(&root), deepLabel);
    EXPECT_EQ(subviewsWithClass<QLabel>(&root), (QList<QLabel *>{deepLabel, laterLabel}));
    // Part of a class name is enough to match.
    EXPECT_EQ(subviewWithClassName(&root, QStringLiteral("LineEd")), field);
    EXPECT_EQ(superViewWithClassName(field, QStringLiteral("QWidget")), middle);
    EXPECT_EQ(subviewWithClass<QLineEdit>(laterLabel), nullptr);
}

TEST(ViewPlusTest, FindFirstResponderFindsAnEditedFieldTwoLevelsDown)
{
    QWidget window;
    auto *middle = new QWidget(&window);
    auto *field = new QLineEdit(middle);
    auto *proxied = new QWidget(&window);
    window.show();
    field->setFocus();
    EXPECT_EQ(findFirstResponder(&window), field);
    EXPECT_TRUE(isFirstResponder(field));
    EXPECT_FALSE(isFirstResponder(middle));

    proxied->setFocusProxy(field);
    // The proxy passes focus on to the field: only the New variant counts that as the widget's
    // own, and the search below finds nothing because the field is not inside proxied.
    EXPECT_FALSE(isFirstResponder(proxied));
    EXPECT_TRUE(isFirstResponderNew(proxied));
    EXPECT_EQ(findFirstResponder(proxied), nullptr);
}

TEST(ViewPlusTest, BackgroundColourShowsWhateverRoleTheParentGaveTheWidget)
{
    QWidget parent;
    parent.setBackgroundRole(QPalette::Base);  // as an item view's viewport does
    QWidget child(&parent);
    child.resize(10, 10);
    // The child inherits Base as its background role, so a colour set for the Window role alone
    // would not be painted.
    setBackgroundColor(&child, QColor(Qt::red));
    EXPECT_EQ(child.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    setBackgroundColor(&child, QColor());  // an invalid colour changes nothing
    EXPECT_EQ(child.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
}
