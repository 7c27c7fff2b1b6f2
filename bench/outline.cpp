// Outline view benchmark: opens an outline of 10,000 and one of 100,000 rows in the outline view
// (the editing model behind it, bound by the outline controller) and times, each with the
// table's layout and one paint of the visible rows: opening, expand-all, one title edit, one
// added row, one deleted row, and the undo of the deletion. Every run pairs the two sizes, and
// the added and deleted rows with a full reload at 100,000 rows; the ratios printed are medians
// of the per-run ratios. The added and deleted rows are also timed on the model alone, their
// floor: the model recomputes its rows before the view hears of the change.
// Build it optimised (a Release build directory).
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "platform/KSUndoManager.h"
#include "views/controllers/KSOutlineViewController.h"
#include "views/outline/KSNSOutlineView.h"
#include "views/table/KSNSTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 5;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

// Top-level groups of ten rows: a title row and nine children, every other group collapsed.
void fillOutline(KSOutlineViewModel &model, int rows)
{
    const KSTreeItemPtr root = model.taskTree();
    root->beginLoading();
    for (int group = 0; group * 10 < rows; ++group) {
        const KSTreeItemPtr parent = model.itemClass().createObject();
        std::static_pointer_cast<KSTreeItemWithTitle>(parent)->setTitle(QStringLiteral("Group %1").arg(group));
        parent->setIsGroup(true);
        parent->setIsExpanded(group % 2 == 0);
        root->addChild(parent);
        for (int child = 1; child < 10 && group * 10 + child < rows; ++child) {
            const KSTreeItemPtr row = model.itemClass().createObject();
            std::static_pointer_cast<KSTreeItemWithTitle>(row)->setTitle(
                QStringLiteral("Row %1 of group %2, with a title of some length").arg(child).arg(group));
            row->setIsGroup(false);
            parent->addChild(row);
        }
    }
    root->endLoading();
}

struct Outline
{
    explicit Outline(int rows)
    {
        fillOutline(model, rows);
        window.resize(800, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.show();
    }

    // Milliseconds for the step, the table's layout and one paint of the visible rows.
    double timed(const std::function<void()> &step)
    {
        QElapsedTimer timer;
        timer.start();
        step();
        view->tableView()->viewport()->repaint();
        return timer.nsecsElapsed() / 1e6;
    }
    // A visible row about halfway down, a child row of an open group.
    qsizetype middleRow() const
    {
        qsizetype row = model.totalItemsCount() / 2;
        while (row < model.totalItemsCount() && model.itemAtIndex(row)->isGroup())
            ++row;
        return row;
    }

    QWidget window;  // first: the controller takes its view out of the window when it goes
    KSOutlineViewController controller;
    KSOutlineViewModel &model = *controller.model();
    KSNSOutlineView *view = controller.view();
};

// The same outline in the model alone, whose data source stands for the view's selection: what
// an added or deleted row costs before any view hears of it.
struct ModelOnly : KSOutlineViewModelDataSource
{
    explicit ModelOnly(int rows)
    {
        fillOutline(model, rows);
        model.setDataSource(this);
        model.dataUpdated();
        model.expandAll();
    }
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override { return selected; }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override { return {selected}; }
    double timed(const std::function<void()> &step)
    {
        QElapsedTimer timer;
        timer.start();
        step();
        return timer.nsecsElapsed() / 1e6;
    }

    KSOutlineViewModel model;
    qsizetype selected = KSNotFound;
};

struct Figures
{
    double open = 0, expandAll = 0, edit = 0, add = 0, remove = 0, undo = 0, reload = 0;
    double modelAdd = 0, modelRemove = 0;
};

// The view's deferred steps (resumed editing) wait for the clock: none of them is timed.
Figures measure(KSManualClock &clock, int rows)
{
    Figures f;
    Outline outline(rows);
    f.open = outline.timed([&] { outline.controller.reloadData(); });
    f.expandAll = outline.timed([&] { outline.controller.expandAll(); });
    outline.view->selectRowAtIndexPath(KSIndexPath{outline.middleRow()});
    outline.view->scrollSelectedRowToVisibleRect();
    outline.view->tableView()->viewport()->repaint();
    const KSTreeItemPtr edited = outline.model.itemAtIndex(outline.middleRow());
    f.edit = outline.timed([&] {
        std::static_pointer_cast<KSTreeItemWithTitle>(edited)->setTitle(QStringLiteral("Edited"));
    });
    clock.advance(1000);  // past the refusal window of the controller's adds
    f.add = outline.timed([&] {
        KSUndoManager::UserCommandScope command;
        outline.controller.addItem();
    });
    f.remove = outline.timed([&] {
        KSUndoManager::UserCommandScope command;
        outline.controller.deleteSelected();
    });
    f.undo = outline.timed([&] { outline.controller.undo(); });
    f.reload = outline.timed([&] { outline.controller.reloadData(); });

    ModelOnly alone(rows);
    alone.selected = outline.middleRow();
    f.modelAdd = alone.timed([&] {
        KSUndoManager::UserCommandScope command;
        alone.model.addItem();
    });
    alone.selected += 1;
    f.modelRemove = alone.timed([&] {
        KSUndoManager::UserCommandScope command;
        alone.model.removeSelected();
    });
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KSManualClock clock;
    QList<Figures> small, large;
    QList<double> openRatios, expandRatios, addRatios, removeRatios, modelAddRatios, modelRemoveRatios;
    for (int run = 0; run < kRuns; ++run) {
        small << measure(clock, 10000);
        large << measure(clock, 100000);
        openRatios << large.last().open / small.last().open;
        expandRatios << large.last().expandAll / small.last().expandAll;
        addRatios << large.last().add / large.last().reload;
        removeRatios << large.last().remove / large.last().reload;
        modelAddRatios << large.last().modelAdd / large.last().reload;
        modelRemoveRatios << large.last().modelRemove / large.last().reload;
    }
    const auto column = [](const QList<Figures> &figures, double Figures::*field) {
        QList<double> values;
        for (const Figures &f : figures)
            values << f.*field;
        return median(values);
    };
    const struct
    {
        const char *name;
        double Figures::*field;
    } steps[] = {{"opening", &Figures::open},       {"expand-all", &Figures::expandAll},
                 {"one title edit", &Figures::edit}, {"one added row", &Figures::add},
                 {"one deleted row", &Figures::remove}, {"undo of the deletion", &Figures::undo},
                 {"full reload", &Figures::reload}, {"  the model alone: add", &Figures::modelAdd},
                 {"  the model alone: delete", &Figures::modelRemove}};
    std::printf("median of %d runs, each step with its layout and one paint\n", kRuns);
    for (const auto &step : steps)
        std::printf("%-22s %9.2f ms at 10000 rows %9.2f ms at 100000 rows\n", step.name, column(small, step.field),
                    column(large, step.field));
    std::printf("opening, 100000 over 10000 rows:         %.2f (goal <= 12)\n", median(openRatios));
    std::printf("expand-all, 100000 over 10000 rows:      %.2f (goal <= 12)\n", median(expandRatios));
    std::printf("added row over full reload, 100000 rows:   %.3f (goal <= 0.2)\n", median(addRatios));
    std::printf("deleted row over full reload, 100000 rows: %.3f (goal <= 0.2)\n", median(removeRatios));
    std::printf("  of which the model alone:               %.3f and %.3f\n", median(modelAddRatios),
                median(modelRemoveRatios));
    return 0;
}
