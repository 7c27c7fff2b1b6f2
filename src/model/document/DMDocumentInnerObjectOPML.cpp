#include "DMDocumentInnerObjectOPML.h"

#include "model/xml/EZXMLBuilder.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;

// A document file nests its rows below "Document", "Properties" and "context", one element per
// row level: the rows an import makes must fit well inside what the file reader accepts.
static_assert(DMDocumentInnerObjectOPML::kMaxNestingDepth + 16 < EZXMLBuilder::kMaxDepth);

namespace {

const QString kOutline = u"outline"_s;
const QString kText = u"text"_s;
const QString kNote = u"_note"_s;
const QString kStatus = u"_status"_s;
const QString kChecked = u"checked"_s;
const QString kIndeterminate = u"indeterminate"_s;

// Broken writers leave "(null)" or "<null>" where they had no text.
QString validText(const QString &text)
{
    return !text.isEmpty() && StringPlus::isValid(text) ? text : QString();
}

// The "_status" value of every row of a subtree (null for none), found in one walk up from the
// leaves. Asking each row instead walks its whole subtree again for every row above it.
using Statuses = QHash<const DMDocumentInnerObject *, QString>;

QString collectStatuses(const DMDocumentInnerObject &row, Statuses &statuses)
{
    // A leaf answers what it stores; a row with children is checked when all its rows are.
    const KSTreeItemList children = row.childItems();
    bool allChecked = !children.isEmpty() || row.completionState() == DMCompletionStateChecked;
    bool someChecked = false;
    for (const KSTreeItemPtr &child : children) {
        if (const auto childRow = std::dynamic_pointer_cast<DMDocumentInnerObject>(child)) {
            const QString status = collectStatuses(*childRow, statuses);
            allChecked = allChecked && status == kChecked;
            someChecked = someChecked || !status.isNull();
        }
    }
    const QString status = allChecked ? kChecked : someChecked ? kIndeterminate : QString();
    statuses.insert(&row, status);
    return status;
}

DMDocumentInnerObjectPtr rowWithAttributes(const EZElement &element)
{
    auto row = KSTreeItem::create<DMDocumentInnerObject>();
    // Imported rows are new rows: fresh IDs, given here while nothing listens.
    row->setID(newUUIDString());
    row->setIsGroup(true);
    row->setTitle(validText(element.valueForAttributeNamed(kText)));
    row->setNotes(validText(element.valueForAttributeNamed(kNote)));
    // Before any child is added, so it reaches this row alone.
    if (element.valueForAttributeNamed(kStatus) == kChecked)
        row->setCompletionState(DMCompletionStateChecked);
    return row;
}

std::unique_ptr<EZElement> elementOf(const DMDocumentInnerObject &row, const Statuses &statuses)
{
    std::unique_ptr<EZElement> element = EZElement::elementWithName(kOutline);
    element->addAttribute(kText, validText(row.title()));
    if (const QString note = validText(row.notes()); !note.isEmpty())
        element->addAttribute(kNote, note);
    if (const QString status = statuses.value(&row); !status.isNull())
        element->addAttribute(kStatus, status);
    for (const KSTreeItemPtr &child : row.childItems()) {
        if (const auto childRow = std::dynamic_pointer_cast<DMDocumentInnerObject>(child))
            element->addChild(elementOf(*childRow, statuses));
    }
    return element;
}

void appendCompactText(QString &text, const DMDocumentInnerObject &row, qint64 depth, const Statuses &statuses)
{
    const QString indent(qMax<qint64>(depth, 0), u'\t');
    text += indent + u"<outline "_s;
    if (const QString status = statuses.value(&row); !status.isNull())
        text += u"_status=\"%1\" "_s.arg(status);
    if (!row.notes().isEmpty())
        text += u"_note=\"%1\" "_s.arg(StringPlus::escapingStringWithString(row.notes()));
    text += u"text=\"%1\""_s.arg(StringPlus::escapingStringWithString(row.title()));
    const KSTreeItemList children = row.childItems();
    if (children.isEmpty()) {
        text += u" />\n"_s;
        return;
    }
    text += u">\n"_s;
    for (const KSTreeItemPtr &child : children) {
        if (const auto childRow = std::dynamic_pointer_cast<DMDocumentInnerObject>(child))
            appendCompactText(text, *childRow, depth + 1, statuses);
    }
    text += indent + u"</outline>\n"_s;
}

}  // namespace

std::unique_ptr<EZElement> DMDocumentInnerObjectOPML::toElement(const DMDocumentInnerObject &row)
{
    Statuses statuses;
    collectStatuses(row, statuses);
    return elementOf(row, statuses);
}

DMDocumentInnerObjectPtr DMDocumentInnerObjectOPML::innerObjectFromElement(const EZElement &element)
{
    const DMDocumentInnerObjectPtr top = rowWithAttributes(element);
    // Inside a loading bracket nothing is reported or validated while the rows come together.
    top->beginLoading();
    // Depth first with a stack of its own, so that no nesting an element tree can hold reaches
    // the end of the thread's stack here.
    struct Pending
    {
        const EZElement *source;
        DMDocumentInnerObject *row;
        int depth;
    };
    std::vector<Pending> pending{{&element, top.get(), 0}};
    bool leftOut = false;
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.depth + 1 == kMaxNestingDepth) {  // the element itself is the first level
            leftOut = leftOut || next.source->childCount() > 0;
            continue;
        }
        for (qsizetype i = 0; i < next.source->childCount(); ++i) {
            const EZElement *childElement = next.source->childAt(i);
            const DMDocumentInnerObjectPtr child = rowWithAttributes(*childElement);
            next.row->addChild(child);
            pending.push_back({childElement, child.get(), next.depth + 1});
        }
    }
    top->endLoading();
    if (leftOut)
        KSLog::log(u"WARNING::Rows nested deeper than %1 levels were not imported"_s.arg(kMaxNestingDepth));
    return top;
}

QString DMDocumentInnerObjectOPML::opmlString(const DMDocumentInnerObject &row)
{
    return opmlStringWithBaseLevel(row, 0);
}

QString DMDocumentInnerObjectOPML::opmlStringWithBaseLevel(const DMDocumentInnerObject &row, qint64 baseLevel)
{
    Statuses statuses;
    collectStatuses(row, statuses);
    QString text;
    appendCompactText(text, row, baseLevel + row.level(), statuses);
    return text;
}
