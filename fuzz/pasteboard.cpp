// Fuzz target of the paste path: the bytes go on the clipboard as copied rows or as plain text,
// and an outline pastes them into the row being edited or as rows of their own; or as the IDs of
// dragged rows, which the outline drops; or as rows of the previous major version, which the
// editor pastes into a document. Nothing may crash, and undoing the paste or drop must bring back
// the outline exactly (its dictionary form).
// One input takes one of the six ways, chosen by the sum of its bytes, so that any change to an
// input can move it to another way, and each input pastes once.
// Caps: inputs over kMaxInputSize bytes are not pasted; deep rows cost the square of their depth
// (each level is copied, pasted and compared), and the readers' own depth limits are checked
// where the tests replay the refused seeds. Plain text is cut after kMaxTextSize bytes: each line
// becomes a row, and a few lines go every way that hundreds do.
// The clipboard is the offscreen platform's, inside this process; every folder the program could
// touch is a temporary one.
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewModelDataSource.h"
#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "editing/pasteboard/KSPasteboardWriter.h"
#include "editing/pasteboard/Pasteboard.h"
#include "model/document/DMDocument.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "platform/KSUndoManager.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxInputSize = 8192;
constexpr qsizetype kMaxTextSize = 256;

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The second row selected and focused.
class Selection : public KSOutlineViewModelDataSource
{
public:
    qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *) override { return 1; }
    QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *) override { return {1}; }
};

KSTreeItemPtr row(const QString &title)
{
    auto item = KSTreeItemWithTitle::itemWithTitle<KSTreeItemWithTitle_EventsNotifier>(title);
    item->setID(title);
    return item;
}

enum class Way { RowsIntoTitle, Rows, TextIntoTitle, Text, DraggedRows, PreviousVersionRows };

void pasteOnce(const QByteArray &bytes, Way way)
{
    Selection selection;
    KSOutlineViewModel model;
    model.setDataSource(&selection);
    const KSTreeItemPtr a = row(QStringLiteral("A"));
    a->addChild(row(QStringLiteral("B")));
    model.taskTree()->addChild(a);
    model.taskTree()->addChild(row(QStringLiteral("C")));
    model.dataUpdated();
    model.undoManager()->removeAllActions();
    const QVariantMap before = KSTreeItemDictionaryForm::toDictionary(*model.taskTree());

    auto *data = new QMimeData;
    if (way == Way::RowsIntoTitle || way == Way::Rows)
        data->setData(Pasteboard::outlineItemsPboardType(), bytes);
    else if (way == Way::TextIntoTitle || way == Way::Text)
        data->setText(QString::fromUtf8(bytes.left(kMaxTextSize)));
    else
        data->setData(Pasteboard::localReorderPboardType(), bytes);
    Pasteboard::setGeneralPasteboard(data);
    {
        KSUndoManager::UserCommandScope command;
        if (way == Way::DraggedRows) {
            if (const auto ids = KSPasteboardWriter::propertyListFromMimeData(Pasteboard::generalPasteboard())) {
                KSOutlineViewReorderHelperObject drop{*ids, QStringLiteral("A"), 1};
                if (model.canReorder(drop))
                    model.reorderUsingHelperObject(drop);
            }
        } else if (way == Way::RowsIntoTitle || way == Way::TextIntoTitle) {
            model.pasteIntoTitle();
        } else {
            model.paste();
        }
    }
    if (model.canUndo())
        model.undo();
    require(KSTreeItemDictionaryForm::toDictionary(*model.taskTree()) == before, "undo does not restore the outline");
}

// The editor on a document whose rows report straight to it, pasting the previous version's rows.
void pastePreviousVersionRows(const QByteArray &bytes)
{
    Selection selection;
    LNFileEditorOutlineViewModel model;
    model.setDataSource(&selection);
    auto document = KSTreeItem::create<DMDocument>();
    auto root = DMDocumentInnerObject::rootInnerObject();
    for (const char *title : {"A", "B"}) {
        auto item = KSTreeItem::create<DMDocumentInnerObject>();
        item->setTitle(QString::fromLatin1(title));
        root->addChild(item);
    }
    document->setContext(root);
    root->setEventsNotifier(static_cast<KSOutlineViewModel *>(&model));
    root->beginObservation();
    model.setTreeItem(root);
    const QVariantMap before = KSTreeItemDictionaryForm::toDictionary(*root);

    auto *data = new QMimeData;
    data->setData(Pasteboard::ln1OutlineItemsPboardType(), bytes);
    Pasteboard::setGeneralPasteboard(data);
    {
        KSUndoManager::UserCommandScope command;
        model.paste();
    }
    if (model.canUndo())
        model.undo();
    require(KSTreeItemDictionaryForm::toDictionary(*root) == before, "undo does not restore the document");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir home;
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(variable, QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    if (const auto way = Way(sum % 6); way == Way::PreviousVersionRows)
        pastePreviousVersionRows(bytes);
    else
        pasteOnce(bytes, way);
    return 0;
}
