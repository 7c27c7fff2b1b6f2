// Times the three-way merge of outlines of 10,000 and 100,000 rows, each side having changed 1%
// of the rows (adds, deletes, moves and edits in equal shares). The cost should grow about
// linearly: the last line gives the ratio of the two times.
#include "model/merge/KSTreeItemMerge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

class Row : public KSTreeItem
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { changeValue(titleKey(), m_title, title); }

    static const KSTreeItemPropertyKey &titleKey()
    {
        static const auto key = KSTreeItemPropertyKey::make<Row, QString, &Row::title, &Row::setTitle>(u"title"_s);
        return key;
    }

private:
    QString m_title;
};

const KSTreeItemClassInfo &Row::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<Row, KSTreeItem>(u"Row"_s, {&titleKey()});
    return info;
}

std::shared_ptr<Row> newRow(QRandomGenerator &random)
{
    auto row = KSTreeItem::create<Row>();
    row->setIsGroup(true);
    row->setTitle(u"Row "_s + QString::number(random.generate()));
    return row;
}

KSTreeItemList allRows(const KSTreeItemPtr &root)
{
    KSTreeItemList rows{root};
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows += rows.at(i)->childItems();
    return rows;
}

void change(const KSTreeItemPtr &root, int count, QRandomGenerator &random)
{
    root->beginLoading();
    KSTreeItemList rows = allRows(root);
    for (int step = 0; step < count; ++step) {
        const KSTreeItemPtr row = rows.at(random.bounded(int(rows.size())));
        const KSTreeItemPtr parent = row->parent();
        switch (step % 4) {
        case 0: {
            const auto added = newRow(random);
            row->addChildAtIndex(added, random.bounded(int(row->totalChildCount()) + 1));
            rows.append(added);
            break;
        }
        case 1:
            if (parent && row->totalChildCount() == 0) {
                parent->deleteChild(row);
                rows.removeOne(row);
            }
            break;
        case 2: {
            const KSTreeItemPtr target = rows.at(random.bounded(int(rows.size())));
            if (parent && target != row && !row->isParentForItem(target.get())) {
                parent->deleteChild(row);
                target->addChildAtIndex(row, random.bounded(int(target->totalChildCount()) + 1));
            }
            break;
        }
        default:
            std::static_pointer_cast<Row>(row)->setTitle(u"Edited "_s + QString::number(random.generate()));
        }
    }
    root->endLoading();
}

// The time of a merge, and of a plain walk over the same three trees that only reads every ID:
// the floor that memory sets for anything that visits every row.
struct Figures
{
    double merge = std::numeric_limits<double>::max();
    double walk = std::numeric_limits<double>::max();
};

qsizetype walk(const KSTreeItemPtr &root)
{
    qsizetype characters = 0;
    KSTreeItemList stack{root};
    while (!stack.isEmpty()) {
        const KSTreeItemPtr item = stack.takeLast();
        characters += item->ID().size();
        stack += item->childItems();
    }
    return characters;
}

Figures measure(int rowCount)
{
    QRandomGenerator random(rowCount);
    const auto base = newRow(random);
    base->beginLoading();
    // Written like an outline: each row goes below the previous one, indented, level or outdented.
    KSTreeItemPtr previous = newRow(random);
    base->addChild(previous);
    for (int i = 2; i < rowCount; ++i) {
        const auto row = newRow(random);
        const int step = random.bounded(100);
        KSTreeItemPtr parent = previous->parent();
        if (step < 25 && previous->level() < 12)
            parent = previous;
        else if (step >= 85 && parent != base)
            parent = parent->parent();
        parent->addChild(row);
        previous = row;
    }
    base->endLoading();
    const KSTreeItemPtr local = base->copy();
    const KSTreeItemPtr other = base->copy();
    change(local, rowCount / 100, random);
    change(other, rowCount / 100, random);

    // The best of a few runs, each on a fresh copy of the local tree: other programs running at
    // the same time only ever make a run slower.
    Figures best;
    for (int run = 0; run < 5; ++run) {
        const KSTreeItemPtr merged = local->copy();
        QElapsedTimer timer;
        timer.start();
        KSTreeItemMerge::mergeItemVersion(*merged, *other, base.get());
        best.merge = std::min(best.merge, timer.nsecsElapsed() / 1e6);
        const KSTreeItemPtr walked = local->copy();
        timer.restart();
        const qsizetype characters = walk(walked) + walk(other) + walk(base);
        best.walk = std::min(best.walk, timer.nsecsElapsed() / 1e6);
        if (characters == 0)
            return {};
    }
    return best;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    // A first round warms the heap up: in a fresh process the first trees lie packed in memory,
    // which a program that has run for a while never sees.
    measure(10'000);
    measure(100'000);
    const Figures small = measure(10'000);
    const Figures large = measure(100'000);
    out << "merge of 10000 rows, 1% changed on each side: " << small.merge << " ms\n";
    out << "merge of 100000 rows, 1% changed on each side: " << large.merge << " ms\n";
    out << "ratio 100000 / 10000: " << large.merge / small.merge << "\n";
    out << "per row: " << small.merge / 10 << " us at 10000 rows, " << large.merge / 100 << " us at 100000 rows\n";
    out << "for comparison, a walk reading every ID of the three trees: " << small.walk << " ms and "
        << large.walk << " ms, ratio " << large.walk / small.walk << "\n";
    return 0;
}
