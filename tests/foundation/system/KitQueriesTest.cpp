// The small kit queries: responder search, first-responder views, installed applications.
#include "foundation/system/ResponderSearch.h"
#include "foundation/system/WindowFirstResponder.h"
#include "foundation/system/WorkspacePlus.h"

#include "support/TestEnvironment.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

TEST(KitQueriesTest, TheResponderSearchClimbsToTheFirstObjectDeclaringTheMethod)
{
    QDialog window; // the window's own class declares the slot "accept"
    auto *panel = new QWidget(&window);
    auto *field = new QLineEdit(panel);
    using ResponderSearch::upperResponder;
    EXPECT_EQ(upperResponder(field, "accept"), &window);
    // The search begins with the starting object itself: QLineEdit declares selectAll, so it
    // climbs no further.
    EXPECT_EQ(upperResponder(field, "selectAll"), field);
    EXPECT_EQ(upperResponder(panel, "noSuchMethod"), nullptr);
    // An empty method name or a null start gives null.
    EXPECT_EQ(upperResponder(field, ""), nullptr);
    EXPECT_EQ(upperResponder(nullptr, "accept"), nullptr);
}

TEST(KitQueriesTest, FirstResponderViewsAreTheFocusedWidgetAndItsEnclosingOnes)
{
    QWidget window, other;
    auto *panel = new QWidget(&window);
    auto *field = new QLineEdit(panel);
    EXPECT_TRUE(WindowFirstResponder::firstResponderViewsArray(&window).isEmpty());
    field->setFocus();
    // The list runs from the outermost view to the focused one and leaves out the window itself.
    // The window is never shown: being recorded as its focus widget is enough for the field.
    EXPECT_EQ(WindowFirstResponder::firstResponderViewsArray(&window), (QList<QWidget *>{panel, field}));
    EXPECT_TRUE(WindowFirstResponder::isFirstResponderView(&window, panel));
    EXPECT_FALSE(WindowFirstResponder::isFirstResponderView(&window, &other));
}

TEST(KitQueriesTest, AnApplicationIsInstalledWhenItsDesktopEntryIs)
{
    const QString applications = TestEnvironment::rootPath() + "/data/applications";
    QDir().mkpath(applications);
    // The entry stays empty, so its presence under the test's own data folder is what counts, not
    // its content.
    QFile entry(applications + "/com.example.Other.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(WorkspacePlus::canOpenAppWithBundleId("com.example.Other"));
    EXPECT_FALSE(WorkspacePlus::canOpenAppWithBundleId("com.example.Missing"));
    EXPECT_FALSE(WorkspacePlus::canOpenAppWithBundleId(QString()));
    // Joined to the folder as a path, this id would lead back to the entry created above, so a
    // plain check for an existing file would accept it.
    EXPECT_FALSE(WorkspacePlus::canOpenAppWithBundleId("../applications/com.example.Other"));
}
