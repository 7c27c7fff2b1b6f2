#include "app/toolbar/LNToolbarCustomizationSheet.h"

#include "app/toolbar/LNToolBar.h"
#include "app/toolbar/LNToolBarButton.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "menus/CommandsWindow.h"
#include "platform/KSUserDefaults.h"
#include "support/Screenshots.h"
#include "shell/formatting/LNToolbarItemsManager.h"

#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char itemIdentifiersKey[] = "LNToolBarItemIdentifiers";

LNToolbarCustomizationSheet *openSheet(CommandsWindow &w)
{
    std::unique_ptr<QMenu> menu(w.toolBar->createPopupMenu());
    for (QAction *item : menu->actions()) {
        if (item->text() == "Customize Toolbar...")
            item->trigger();
    }
    auto *sheet = qobject_cast<LNToolbarCustomizationSheet *>(w.toolBar->customizationSheet());
    EXPECT_TRUE(sheet && sheet->isVisible());
    return sheet;
}

// Lets a dragged item go over the view at the point, as the drag would.
void drop(QListWidget *view, const QByteArray &source, QPoint at)
{
    QMimeData data;
    data.setData(QStringLiteral("application/x-lintavo-toolbar-item"), source);
    // The drop goes where the drag entered.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
}

// Just left of the middle of the row's item at the place.
QPoint before(QListWidget *row, int place)
{
    const QRect item = row->visualItemRect(row->item(place));
    return QPoint(item.center().x() - 2, item.center().y());
}

// What the toolbar shows, read from its own items, separators as "|".
QString shownItems(const LNToolBar &bar)
{
    QStringList shown;
    for (QAction *item : bar.actions()) {
        if (item->isSeparator())
            shown << QStringLiteral("|");
        else if (!item->objectName().isEmpty())
            shown << item->objectName();
        else
            shown << QStringLiteral("space");
    }
    return shown.join(u' ');
}

QString enabledButtons(CommandsWindow &w)
{
    w.toolBar->validateVisibleItems();
    w.clock.advance(100);
    QStringList types;
    for (int type = LNToolBarItemTypeComment; type <= LNToolBarItemTypeFontStyle; ++type) {
        if (w.toolBar->buttonForType(LNToolBarItemType(type))->isEnabled())
            types << QString::number(type);
    }
    return types.join(u' ');
}

double luminance(QColor colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

TEST(LNToolbarCustomizationTest, TheSheetRearrangesAddsAndRemovesAndTheSetSurvivesARestart)
{
    QString edited;
    {
        CommandsWindow w;
        LNToolbarCustomizationSheet *sheet = openSheet(w);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->parentWidget(), &w);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        QListWidget *row = sheet->currentSetView();
        QListWidget *palette = sheet->paletteView();
        ASSERT_EQ(row->count(), LNToolBar::defaultItemIdentifiers().size());
        ASSERT_EQ(palette->count(), LNToolBar::allowedItemIdentifiers().size());

        // "print" dragged off the row onto the palette leaves the toolbar.
        const int print = int(w.toolBar->itemIdentifiers().indexOf("print"));
        drop(palette, "set:" + QByteArray::number(print), palette->rect().center());
        EXPECT_FALSE(w.toolBar->itemIdentifiers().contains("print"));
        EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypePrint));
        // From the palette to the front of the row.
        drop(row, "palette:print", before(row, 0));
        // "search", the last item, moved to the second place.
        drop(row, "set:" + QByteArray::number(row->count() - 1), before(row, 1));
        // A space from the palette after "print"; a second one after it.
        drop(row, "palette:space", before(row, 1));
        drop(row, "palette:space", before(row, 2));
        // A button already in the row moves rather than doubling.
        drop(row, "palette:addFolder", before(row, 0));
        // The flexible space added from the keyboard at the end; Delete removes the selection.
        palette->setFocus();
        palette->setCurrentRow(int(LNToolBar::allowedItemIdentifiers().indexOf("flexibleSpace")));
        QTest::keyClick(palette, Qt::Key_Return);
        row->setFocus();
        row->setCurrentRow(3);
        QTest::keyClick(row, Qt::Key_Delete);

        const QStringList start = {"addFolder", "print", "space", "search", "addDocument", "separator", "addRow"};
        EXPECT_EQ(w.toolBar->itemIdentifiers().mid(0, 7), start);
        EXPECT_EQ(w.toolBar->itemIdentifiers().constLast(), "flexibleSpace");
        EXPECT_EQ(w.toolBar->itemIdentifiers().count("search"), 1);
        EXPECT_TRUE(shownItems(*w.toolBar).startsWith("addFolder print space search addDocument | addRow"));
        EXPECT_TRUE(w.toolBar->buttonForType(LNToolBarItemTypePrint)->isVisible());
        // The row shows what the toolbar shows.
        ASSERT_EQ(row->count(), w.toolBar->itemIdentifiers().size());
        for (int place = 0; place < row->count(); ++place)
            EXPECT_EQ(row->item(place)->data(Qt::UserRole).toString(), w.toolBar->itemIdentifiers().at(place));

        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(w.toolBar->customizationSheet());
        edited = shownItems(*w.toolBar);
    }
    // The next start shows the same set.
    CommandsWindow w;
    EXPECT_EQ(shownItems(*w.toolBar), edited);
}

TEST(LNToolbarCustomizationTest, StoredSetsAreReadSkippingWhatIsUnknown)
{
    struct Case
    {
        const char *stored;  // nullptr: nothing stored
        const char *shown;
    };
    const Case cases[] = {
        {"bogus,print,print,separator,separator,numerationStyle,fromALaterVersion,space", "print | | numerationStyle space"},
        {"", ""},
        {",,,", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        KSUserDefaults::standardUserDefaults().setObject(QString::fromLatin1(c.stored), itemIdentifiersKey);
        CommandsWindow w;
        EXPECT_EQ(shownItems(*w.toolBar), c.shown);
        // The boxes and buttons left out stay usable when they come back.
        EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeUndo));
    }

    // "Restore Default Set" brings back the set of a new user, now and at the next start.
    QString defaults;
    {
        CommandsWindow w;
        LNToolbarCustomizationSheet *sheet = openSheet(w);
        ASSERT_TRUE(sheet);
        QTest::mouseClick(sheet->restoreDefaultButton(), Qt::LeftButton);
        EXPECT_EQ(w.toolBar->itemIdentifiers(), LNToolBar::defaultItemIdentifiers());
        EXPECT_EQ(sheet->currentSetView()->count(), LNToolBar::defaultItemIdentifiers().size());
        for (const auto &[identifier, type] : LNToolbarItemsManager::toolBarItemsDictionary().asKeyValueRange())
            EXPECT_TRUE(w.toolBar->buttonForType(type)) << identifier.toStdString();
        defaults = shownItems(*w.toolBar);
        EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey(itemIdentifiersKey).isValid());
    }
    CommandsWindow w;
    EXPECT_EQ(shownItems(*w.toolBar), defaults);
    EXPECT_EQ(w.toolBar->itemIdentifiers(), LNToolBar::defaultItemIdentifiers());
}

TEST(LNToolbarCustomizationTest, EveryButtonIsEnabledWhileTheSheetIsOpen)
{
    CommandsWindow w;
    w.closeDocument();
    EXPECT_EQ(enabledButtons(w), "3 5 24 25");
    LNToolbarCustomizationSheet *sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    // At once, before any debounced validation, and through every validation while it is open.
    QStringList all;
    for (int type = LNToolBarItemTypeComment; type <= LNToolBarItemTypeFontStyle; ++type) {
        all << QString::number(type);
        EXPECT_TRUE(w.toolBar->buttonForType(LNToolBarItemType(type))->isEnabled()) << type;
    }
    EXPECT_FALSE(w.toolBar->willCustomize());
    EXPECT_TRUE(w.toolBar->customizationPaletteIsRunning());
    EXPECT_EQ(enabledButtons(w), all.join(u' '));
    // The boxes still follow the document: there is none.
    EXPECT_FALSE(w.toolBar->fontSizeItem()->isEnabled());

    QTest::keyClick(sheet, Qt::Key_Return);  // Done is the default button
    EXPECT_FALSE(w.toolBar->customizationPaletteIsRunning());
    w.clock.advance(100);
    EXPECT_EQ(enabledButtons(w), "3 5 24 25");
}

TEST(LNToolbarCustomizationTest, TheContextMenuAndTheViewMenuCustomizeAndHideTheToolbar)
{
    {
        CommandsWindow w;
        std::unique_ptr<QMenu> menu(w.toolBar->createPopupMenu());
        QStringList texts;
        for (QAction *item : menu->actions())
            texts << item->text();
        EXPECT_EQ(texts, QStringList({"Hide Toolbar", "Customize Toolbar..."}));
        // The View menu starts with the same two items.
        const QList<QAction *> view = w.mainMenu->viewMenu()->actions();
        ASSERT_GE(view.size(), 3);
        EXPECT_EQ(view.at(0), w.toolBar->toggleShownAction());
        EXPECT_EQ(view.at(1), w.toolBar->customizeAction());
        EXPECT_TRUE(view.at(2)->isSeparator());

        w.toolBar->toggleShownAction()->trigger();
        EXPECT_TRUE(w.toolBar->isHidden());
        EXPECT_EQ(w.toolBar->toggleShownAction()->text(), "Show Toolbar");
    }
    {
        // Hidden at the next start; customizing shows it again.
        CommandsWindow w;
        EXPECT_TRUE(w.toolBar->isHidden());
        EXPECT_EQ(w.toolBar->toggleShownAction()->text(), "Show Toolbar");
        w.toolBar->customizeAction()->trigger();
        EXPECT_TRUE(w.toolBar->isVisible());
        EXPECT_EQ(w.toolBar->toggleShownAction()->text(), "Hide Toolbar");
        ASSERT_TRUE(w.toolBar->customizationSheet());
        w.toolBar->customizationSheet()->accept();
    }
    CommandsWindow w;
    EXPECT_FALSE(w.toolBar->isHidden());
}

TEST(LNToolbarCustomizationTest, ScreenshotsOfTheSheetInBothStyles)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        SCOPED_TRACE(style);
        KSDesignStyleManager::instance().setDesignStyle(style);
        CommandsWindow w;
        LNToolbarCustomizationSheet *sheet = openSheet(w);
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        saveScreenshot(sheet, QStringLiteral("toolbar_customization") + (style == KSDesignStyleDark ? "_dark" : ""));

        // On screen, whole.
        EXPECT_TRUE(sheet->screen()->availableGeometry().contains(sheet->frameGeometry()))
            << sheet->frameGeometry().x() << "," << sheet->frameGeometry().y() << " " << sheet->frameGeometry().width()
            << "x" << sheet->frameGeometry().height();
        // Every palette item in sight with its whole name; the buttons' titles fit them.
        QListWidget *palette = sheet->paletteView();
        for (int place = 0; place < palette->count(); ++place) {
            QListWidgetItem *item = palette->item(place);
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_TRUE(palette->viewport()->rect().contains(palette->visualItemRect(item)));
            EXPECT_LE(palette->fontMetrics().horizontalAdvance(item->text()), palette->gridSize().width());
            EXPECT_FALSE(item->icon().isNull());
        }
        for (QPushButton *button : {sheet->restoreDefaultButton(), sheet->doneButton()})
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_TRUE(sheet->rect().contains(sheet->doneButton()->geometry()));

        // The style's colours reach the sheet, and its text reads on them.
        const QPalette colours = palette->palette();
        EXPECT_EQ(colours.color(QPalette::Base).lightness() < 128, style == KSDesignStyleDark);
        EXPECT_GE(contrast(colours.color(QPalette::Text), colours.color(QPalette::Base)), 7.0);
        EXPECT_GE(contrast(sheet->palette().color(QPalette::WindowText), sheet->palette().color(QPalette::Window)), 7.0);
        // The drawn picture: the palette's background is the style's, and the first name under
        // its picture is drawn in ink that stands out from it.
        const QImage shot = palette->viewport()->grab().toImage();
        const QRect first = palette->visualItemRect(palette->item(0));
        EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3).rgb(), colours.color(QPalette::Base).rgb());
        int ink = 0;
        const QRect name = first.adjusted(0, first.height() / 2, 0, 0) & shot.rect();
        for (int y = name.top(); y <= name.bottom(); ++y) {
            for (int x = name.left(); x <= name.right(); ++x) {
                if (contrast(shot.pixelColor(x, y), colours.color(QPalette::Base)) >= 4.5)
                    ++ink;
            }
        }
        EXPECT_GT(ink, 20);
        sheet->accept();
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
