// Times what the outline does with a selection of every row of a flat outline of 10,000 and of
// 100,000 rows: reducing it to its topmost rows, sorting and filtering its index paths, deleting
// it as one batch or grouped by parent, deleting every row one by one, and moving 1% of the rows.
// All but the move should grow about linearly: the ratio compares the two sizes. Then it builds
// flat outlines of 10,000, 100,000 and 400,000 rows (or of the row counts given as arguments) by
// adding rows one at a time at the end, as the editor adds them, which should grow linearly too:
// once on the tree alone and once through the outline model's add command, which keeps the
// model's rows and undo steps up to date at each row. Both are paired with their floor, making
// the same rows alone. Rows carry titles and notes of mixed length, as the program's do.
#include "BenchRows.h"

#include "editing/outline/KSOutlineViewModel.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/tree/KSTreeItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

KSTreeItemPtr flatOutline(int rows, KSTreeItemList &children)
{
    const KSTreeItemPtr root = KSTreeItem::create();
    root->setNeedsReloading(false);
    root->setIsGroup(true);
    children.clear();
    children.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(BenchRows::title(i));
        row->setNotes(BenchRows::note(i));
        row->setNeedsReloading(false);
        children << row;
    }
    root->setChildItems(children);
    return root;
}

// Milliseconds taken by step on a fresh outline of the given size.
double timed(int rows, const std::function<void(const KSTreeItemPtr &, const KSTreeItemList &)> &step)
{
    KSTreeItemList children;
    const KSTreeItemPtr root = flatOutline(rows, children);
    QElapsedTimer timer;
    timer.start();
    step(root, children);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds to build an outline of that many rows, one row added at a time, and its floor:
// the same rows made and kept in a list without adding them (the allocations and first touches
// of the memory every row needs, which on a shared or virtualised machine grow faster than the
// rows).
struct Build
{
    double outline = 0, model = 0, floor = 0;
};

double makeRows(int rows, const DMDocumentInnerObjectPtr &root)
{
    KSTreeItemList kept;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        const auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(BenchRows::title(i));
        row->setNotes(BenchRows::note(i));
        if (root)
            root->addChild(row);
        else
            kept << row;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds to add that many rows through the outline model's add command, each at the end.
double addThroughModel(int rows)
{
    KSOutlineViewModel model;
    model.taskTree();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i)
        model.addItem();
    const double time = double(timer.nsecsElapsed()) / 1e6;
    if (model.totalItemsCount() != rows)
        qFatal("the model shows %lld rows of %d", qlonglong(model.totalItemsCount()), rows);
    return time;
}

// Which goes first alternates, so that neither always finds the memory the other just freed.
Build buildOutline(int rows, bool floorFirst)
{
    Build build;
    if (floorFirst)
        build.floor = makeRows(rows, nullptr);
    build.outline = makeRows(rows, DMDocumentInnerObject::rootInnerObject());
    build.model = addThroughModel(rows);
    if (!floorFirst)
        build.floor = makeRows(rows, nullptr);
    return build;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const struct {
        const char *name;
        std::function<void(const KSTreeItemPtr &, const KSTreeItemList &)> step;
    } steps[] = {
        {"topmost rows of the selection", [](auto &, auto &rows) { KSTreeItem::parentItemsFromItems(rows); }},
        {"filter and sort its paths",
         [](auto &, auto &rows) {
             QList<KSIndexPath> paths;
             for (qsizetype i = rows.size() - 1; i >= 0; --i)
                 paths << KSIndexPath{i};
             KSTreeItem::filterAndSortPaths(paths);
         }},
        {"delete it as one batch", [](auto &root, auto &rows) { root->deleteChildren(rows); }},
        {"delete it grouped by parent",
         [](auto &root, auto &rows) { root->deleteChildrenOfParents(rows, true); }},
        {"delete every row one by one", [](auto &root, auto &) { root->deleteAllChildren(); }},
        // Each moved row is found, taken out and put in by position in a list of every row, so
        // this step grows with the square of the size.
        {"move every 100th row to the end",
         [](auto &root, auto &rows) {
             QList<KSIndexPath> paths;
             for (qsizetype i = 0; i < rows.size(); i += 100)
                 paths << KSIndexPath{i};
             root->moveItemsAtPathsToPath(paths, KSIndexPath{rows.size()});
         }},
    };
    for (const auto &step : steps) {
        const double small = timed(10000, step.step), large = timed(100000, step.step);
        out << step.name << ": " << small << " ms at 10000 rows, " << large << " ms at 100000 rows, ratio "
            << large / small << "\n";
    }
    // Paired runs, alternating the outline and its floor; the medians of the per-pair ratios.
    constexpr int kBuildRuns = 3;
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    QList<double> times, models, floors, ratios, modelRatios;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.size() < 2)
        sizes = {10000, 100000, 400000};
    for (const int rows : std::as_const(sizes)) {
        QList<double> outline, model, floor, ratio, modelRatio;
        for (int run = 0; run < kBuildRuns; ++run) {
            const Build build = buildOutline(rows, run % 2 == 1);
            outline << build.outline;
            model << build.model;
            floor << build.floor;
            ratio << build.outline / build.floor;
            modelRatio << build.model / build.floor;
        }
        times << median(outline);
        models << median(model);
        floors << median(floor);
        ratios << median(ratio);
        modelRatios << median(modelRatio);
        out << "building an outline by adding " << rows << " rows one at a time: " << times.last() << " ms, "
            << times.last() * 1000 / rows << " us a row; through the outline model " << models.last() << " ms, "
            << models.last() * 1000 / rows << " us a row; making the rows alone " << floors.last()
            << " ms; ratios over it " << ratios.last() << " and " << modelRatios.last() << "\n";
    }
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        out << "  " << sizes[i] << " / " << sizes[i - 1] << " rows: the tree " << times[i] / times[i - 1]
            << ", through the model " << models[i] / models[i - 1] << ", the floor alone " << floors[i] / floors[i - 1]
            << " (goal for 100000 / 10000: 15)\n";
    }
    return 0;
}
