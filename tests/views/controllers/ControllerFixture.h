// An outline controller over its real model and view in a shown window, with a recording pane as
// its delegate and data source, and the manual clock for every delay.
#pragma once

#include "editing/OutlineFixture.h"
#include "model/TestTreeItems.h"
#include "outline/OutlineViewFixtures.h"
#include "views/controllers/KSOutlineViewController.h"
#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"
#include "views/table/KSCellView.h"

#include <QPointer>

// Stores an edited title on its item, as the program's outlines do.
class TitleStoringOutlineView : public TestOutlineView
{
public:
    void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) override
    {
        const QString id = cell->ID();
        TestOutlineView::cellViewDidEndEditing(cell, newTitle);
        const KSTreeItemPtr item = dataSource() ? dataSource()->outlineViewItemById(id) : nullptr;
        if (auto *titled = dynamic_cast<KSTreeItemWithTitle *>(item.get()))
            titled->setTitle(newTitle);
    }
};

// The base model with the hooks a test needs to turn: adding into groups, no tree, an add that
// makes nothing.
class ControllerTestModel : public KSOutlineViewModel
{
public:
    using KSOutlineViewModel::KSOutlineViewModel;
    bool addsIntoGroups = true;
    bool hasNoTree = false;
    bool addsNothing = false;

    KSTreeItemPtr taskTree() const override { return hasNoTree ? nullptr : KSOutlineViewModel::taskTree(); }
    KSTreeItemPtr addItem() override { return addsNothing ? nullptr : KSOutlineViewModel::addItem(); }

protected:
    bool _shouldAddItemIntoTheGroup() const override { return addsIntoGroups; }
};

class TestController : public KSOutlineViewController
{
public:
    ControllerTestModel *testModel() const { return static_cast<ControllerTestModel *>(model()); }
    TitleStoringOutlineView *testView() const { return static_cast<TitleStoringOutlineView *>(view()); }

protected:
    KSOutlineViewModel *modelClass() override { return new ControllerTestModel(static_cast<KSOutlineViewModelDelegate *>(this), nullptr); }
    KSOutlineView *viewClass() override { return new TitleStoringOutlineView; }
};

// The pane: logs every report ("added X", "can display editing", "loaded", ...).
class RecordingPane : public KSOutlineViewControllerDelegate, public KSOutlineViewControllerDataSource
{
public:
    QStringList log;
    bool locked = false;

    QStringList take() { return std::exchange(log, {}); }
    void controllerCanDisplayEditingDidChange(KSOutlineViewController *) override
    {
        log << QStringLiteral("can display editing");
    }
    void outlineItemAdded(KSOutlineViewController *, const KSTreeItemPtr &item) override
    {
        log << QStringLiteral("added ") + OutlineFixture::titleOf(*item);
    }
    void controllerNeedsControlButtonsUpdate(KSOutlineViewController *) override { log << "buttons"; }
    void controllerDidFinishTitleEditing(KSOutlineViewController *) override { log << "title edited"; }
    void outlineControllerDidLoadData(KSOutlineViewController *) override { log << QStringLiteral("loaded"); }
    bool isOutlineControllerLocked(KSOutlineViewController *) override { return locked; }
};

struct ControllerWindow
{
    // The outline of the text (OutlineFixture's form), shown; the refusal window after creation
    // has passed unless told otherwise.
    explicit ControllerWindow(const QString &text, bool waitPastCreation = true, QSize size = QSize(320, 300))
    {
        controller.setDelegate(&pane);
        controller.setDataSource(&pane);
        OutlineFixture::buildOutline(model().taskTree(), text, model().itemClass());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.mainView());
        window.resize(size);
        model().dataUpdated();
        model().undoManager()->removeAllActions();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        if (waitPastCreation)
            clock.advance(150);
        pane.take();
    }
    ~ControllerWindow()
    {
        controller.setDelegate(nullptr);
        controller.setDataSource(nullptr);
    }

    ControllerTestModel &model() const { return *controller.testModel(); }
    TitleStoringOutlineView *view() const { return controller.testView(); }
    KSTreeItemPtr item(const QString &id) const { return model().taskTree()->itemByID(id); }
    QString tree() const { return OutlineFixture::treeText(model().taskTree()); }
    QString rows() const { return OutlineFixture::rowsText(model()); }
    qsizetype row(const QString &id) { return controller.outlineViewRowOfItem(id); }
    void select(const QStringList &ids)
    {
        controller.clearSelection();
        controller.selectOutlinesWithIDS(ids);
    }
    QStringList selectedTitles() const
    {
        QStringList titles;
        for (const qsizetype row : view()->currentSelectedRowsArray())
            titles << OutlineFixture::titleOf(*model().itemAtIndex(row));
        return titles;
    }
    QString shownRows() const { return shownRowsOf(view()); }
    // The title of the row being edited, as typed; empty when none is edited.
    QString editedTitle() const
    {
        KSCellView *cell = view()->editingCell();
        return cell ? cell->titleView()->toPlainText() : QString();
    }
    QString editedTitleOwner() const
    {
        KSCellView *cell = view()->editingCell();
        return cell ? OutlineFixture::titleOf(*item(cell->ID())) : QString();
    }
    // Runs the command as the command dispatcher does: one user command, one undo step.
    template<typename Command>
    void command(Command &&run)
    {
        KSUndoManager::UserCommandScope scope;
        run();
    }

    KSManualClock clock;  // first: the controller's creation time and every delay are its
    RecordingPane pane;
    QWidget window;
    TestController controller;  // after the window: it deletes its view, which leaves the window
};
