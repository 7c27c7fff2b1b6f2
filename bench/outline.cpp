// Outline view benchmark: opens outlines of 10,000, 100,000 and 1,000,000 rows in the editor's
// outline view (the editor model over a document behind it, bound by the editor's outline
// controller; rows with titles and notes of mixed length, as the program's) and times, each with
// the table's layout and one paint of the visible rows: opening, expand-all, one title edit, one
// added row, one deleted row, and the undo of the deletion. Every run pairs the two sizes, and
// the added and deleted rows with a full reload at the largest size; the ratios printed are
// medians of the per-run ratios. The added and deleted rows are also timed on the model alone, their
// floor: the model brings its rows up to date before the view hears of the change.
// Build it optimised (a Release build directory). Arguments: the number of runs (5), then the row
// counts, comma-separated (10000,100000,1000000).
#include "BenchRows.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "platform/KSScheduler.h"
#include "platform/KSUndoManager.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 5;
constexpr int kDefaultSizes[] = {10000, 100000, 1000000};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

// A document whose rows report to the editor model. Top-level groups of ten rows: a title row and
// nine children, every other group collapsed; titles and notes of mixed length.
std::shared_ptr<DMDocument> makeDocument(int rows)
{
    auto document = KSTreeItem::create<DMDocument>();
    const auto root = DMDocumentInnerObject::rootInnerObject();
    for (int group = 0; group * 10 < rows; ++group) {
        auto parent = KSTreeItem::create<DMDocumentInnerObject>();
        parent->setTitle(BenchRows::title(group * 10));
        parent->setNotes(BenchRows::note(group * 10));
        parent->setIsGroup(true);
        parent->setIsExpanded(group % 2 == 0);
        root->addChild(parent);
        for (int child = 1; child < 10 && group * 10 + child < rows; ++child) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(BenchRows::title(group * 10 + child));
            row->setNotes(BenchRows::note(group * 10 + child));
            row->setIsGroup(true);
            parent->addChild(row);
        }
    }
    document->setContext(root);
    return document;
}

// The editor pane's settings: checkboxes, font size 18, notes on every row.
class Pane : public LNEditorOutlineViewControllerDelegate, public LNEditorOutlineViewControllerDataSource
{
public:
    void editorCreateOutline(LNEditorOutlineViewControllerBase *,
                             const KSTreeItemList &) override
    {
    }
    void editorNeedsToolBarUpdate() override {}
    bool editorShowsCheckBoxes() override { return true; }
    qint32 editorOutlineViewControllerFontSize() override { return 18; }
    bool editorRowHeightFitsText() override { return false; }
    bool editorShowsNotesOfSelectedRowOnly() override { return false; }
};

// The model shows the document's rows and hears their changes.
void showDocument(LNFileEditorOutlineViewModel &model, const std::shared_ptr<DMDocument> &document)
{
    document->context()->setEventsNotifier(static_cast<KSOutlineViewModel *>(&model));
    model.setTreeItem(document->context());
}

struct Outline
{
    explicit Outline(int rows)
        : document(makeDocument(rows))
    {
        controller.setDelegate(&pane);
        controller.setDataSource(&pane);
        controller.updateEditorControllerSettings();
        showDocument(model, document);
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
        while (row < model.totalItemsCount() && model.itemAtIndex(row)->level() < 2)
            ++row;
        return row;
    }

    ~Outline()
    {
        controller.setDelegate(nullptr);
        controller.setDataSource(nullptr);
    }

    Pane pane;
    std::shared_ptr<DMDocument> document;
    QWidget window;  // before the controller: the controller takes its view out of the window when it goes
    LNEditorOutlineViewController controller;
    LNFileEditorOutlineViewModel &model = *controller.editorModel();
    LNEditorOutlineView *view = controller.editorView();
};

// The same outline in the model alone, whose data source stands for the view's selection: what
// an added or deleted row costs before any view hears of it.
struct ModelOnly : KSOutlineViewModelDataSource
{
    explicit ModelOnly(int rows)
        : document(makeDocument(rows))
    {
        model.setDataSource(this);
        showDocument(model, document);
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

    std::shared_ptr<DMDocument> document;
    LNFileEditorOutlineViewModel model;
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
        std::static_pointer_cast<DMDocumentInnerObject>(edited)->setTitle(QStringLiteral("Edited"));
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : kRuns;
    QList<int> sizes;
    if (argc > 2) {
        for (const QByteArray &size : QByteArray(argv[2]).split(','))
            sizes << std::max(10, size.toInt());
    } else {
        sizes = QList<int>(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    }
    const qsizetype last = sizes.size() - 1;
    KSManualClock clock;
    QList<QList<Figures>> figures(sizes.size());  // [size][run]
    QList<double> openRatios, expandRatios, addRatios, removeRatios, modelAddRatios, modelRemoveRatios;
    for (int run = 0; run < runs; ++run) {
        for (qsizetype size = 0; size < sizes.size(); ++size)
            figures[size] << measure(clock, sizes.at(size));
        const Figures &large = figures[last].last();
        const Figures &previous = figures[qMax<qsizetype>(last - 1, 0)].last();
        openRatios << large.open / previous.open;
        expandRatios << large.expandAll / previous.expandAll;
        addRatios << large.add / large.reload;
        removeRatios << large.remove / large.reload;
        modelAddRatios << large.modelAdd / large.reload;
        modelRemoveRatios << large.modelRemove / large.reload;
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
    std::printf("median of %d runs, each step with its layout and one paint, in ms\n%-26s", runs, "rows");
    for (const int size : sizes)
        std::printf(" %10d", size);
    std::printf("\n");
    for (const auto &step : steps) {
        std::printf("%-26s", step.name);
        for (const QList<Figures> &atSize : std::as_const(figures))
            std::printf(" %10.2f", column(atSize, step.field));
        std::printf("\n");
    }
    const int largest = sizes.at(last);
    const int previous = sizes.at(qMax<qsizetype>(last - 1, 0));
    std::printf("opening, %d over %d rows:         %.2f (goal <= 12)\n", largest, previous, median(openRatios));
    std::printf("expand-all, %d over %d rows:      %.2f (goal <= 12)\n", largest, previous, median(expandRatios));
    std::printf("added row over full reload, %d rows:   %.3f (goal <= 0.2)\n", largest, median(addRatios));
    std::printf("deleted row over full reload, %d rows: %.3f (goal <= 0.2)\n", largest, median(removeRatios));
    std::printf("  of which the model alone:               %.3f and %.3f\n", median(modelAddRatios),
                median(modelRemoveRatios));
    return 0;
}
