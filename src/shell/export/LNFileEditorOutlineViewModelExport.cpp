/*
 * Exports an outline as PDF, OPML, HTML or a copy of its document file, and prints it.
 * saveFileWithUrlSaveType checks the target and picks the writer: the first three formats are
 * written before it returns, while the copy runs on the file-processing thread, and either way the
 * result reaches the callback through the main event loop. PDF and print share one list of rows
 * and one numbering from the view model, whereas OPML and HTML start from the document's own tree.
 * Output files go through QSaveFile, so a failed export leaves an existing target as it was.
 */
#include "LNFileEditorOutlineViewModelExport.h"

#include "LNPrintObject.h"
#include "LNPrintView.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "foundation/text/StringPlus.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObjectOPML.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/xml/EZXMLWriter.h"
#include "platform/KSScheduler.h"
#include "sync/evernote/KSENContentFormatter.h"
#include "foundation/text/KSTextMeasurer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStringEncoder>

namespace LNFileEditorOutlineViewModelExport {

namespace {

// Replaces the file at path with the data; false (and no trace of a new file) when it cannot.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr)
{
    QSaveFile file(path);
    // QSaveFile collects the data in a temporary file and renames it on commit, so the path holds
    // either the old content or all of the new. The size is compared because write can return -1
    // or fewer bytes than asked for.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

// `name` with `extension` in the temporary folder; "" for a name that would not stay inside it.
QString temporaryPathWithName(const QString &name, const QString &extension)
{
    const QString safe = StringPlus::safeFileName(name);
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        return {};
    return QDir(KSPaths::temporaryPath()).filePath(QStringLiteral("%1.%2").arg(safe, extension));
}

// The folder of the path; "" for a path without one, and for the root folder.
QString folderOfPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/tmp/a.pdf" gives "/tmp". In "/a.pdf" the slash is at 0 and in "a.pdf" there is none (-1),
    // so both give "".
    return slash > 0 ? path.left(slash) : QString();
}

void reportOnMainThread(const std::function<void(bool)> &done, bool written)
{
    // Queued even when the caller is on the main thread already, so done runs after the caller has
    // returned, whatever the save type. Both values are captured by copy because the originals may
    // be gone by then. An empty done posts nothing.
    if (done)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, written] { done(written); },
                                  Qt::QueuedConnection);
}

// The rows as drawn: display order, rows inside collapsed groups included, the display filter
// applied.
KSTreeItemList itemsToDraw(const LNFileEditorOutlineViewModel &model)
{
    const KSTreeItemPtr root = model.taskTree();
    if (!root || !document(model))
        return {};
    return root->toArrayWithSearch(true, [&model](const KSTreeItem &item) {
        // The cast comes first, so a tree item that is not a document row is left out whatever the
        // display filter says.
        return dynamic_cast<const DMDocumentInnerObject *>(&item) && model.shouldDisplayItem(item);
    });
}

LNPrintObject::NumerationStringForItem numberingOf(const LNFileEditorOutlineViewModel &model)
{
    // The function holds the model by reference, so whatever keeps it, such as a print layout,
    // must not be used after the model is gone.
    return [&model](const KSTreeItemPtr &item) { return model.numerationStringForItem(item); };
}

QByteArray opmlData(const DMDocument &document)
{
    const DMDocumentInnerObjectPtr root = document.context();
    // The numbers of the expanded groups with shown children, counting every row whatever its
    // state, so that a row's number does not depend on what is expanded above it.
    QStringList expanded;
    if (root) {
        const KSTreeItemList rows = root->allElementsArrayWithRoot(false);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Positions count from 0 in the list without the root: if the rows at 0 and 3 qualify,
            // the text becomes "0,3". An expanded row without children is left out.
            if (rows.at(i)->isExpanded() && rows.at(i)->childCount() > 0)
                expanded << QString::number(i);
        }
    }
    auto head = EZElement::elementWithName(QStringLiteral("head"));
    head->addChild(EZElement::elementWithNameAndValue(QStringLiteral("title"), document.title()));
    head->addChild(EZElement::elementWithNameAndValue(QStringLiteral("expansionState"), expanded.join(u',')));
    auto body = EZElement::elementWithName(QStringLiteral("body"));
    // Without a root the file is still complete, with an empty expansion state and an empty body.
    if (root) {
        for (const KSTreeItemPtr &child : root->fastEnumerator()) {
            if (const auto *row = dynamic_cast<const DMDocumentInnerObject *>(child.get()))
                body->addChild(DMDocumentInnerObjectOPML::toElement(*row));
        }
    }
    EZElement opml(QStringLiteral("opml"));
    opml.addAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // Both parts are handed over here, head first, so nothing may be added to either of them after
    // this point.
    opml.addChild(std::move(head));
    opml.addChild(std::move(body));
    // Other programs read this file: an empty title or text stays empty rather than the
    // "(null)" that the program's own files hold, which they would show as it stands.
    EZXMLStreamWriter writer({});
    writer.setNullForEmptyValues(false);
    writer.writeHeader();
    writer.writeElement(opml);
    return writer.takeBytes();
}

}  // namespace

std::shared_ptr<DMDocument> document(const LNFileEditorOutlineViewModel &model)
{
    return model.ownerDocument();
}

// ---- the export command ---------------------------------------------------------------------------

void saveFileWithUrlSaveType(LNFileEditorOutlineViewModel &model, const QUrl &url, LNSaveType type,
                             KSScheduler &scheduler, std::function<void(bool written)> done)
{
    // A URL that is not a local file becomes an empty path and so fails in the same way as a path
    // without a folder.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (folderOfPath(path).isEmpty()) {
        scheduler.after(QStringLiteral("saveAtPathAlert"), 1000,
                        [] { showAlertWithTitle(QStringLiteral("Could't save at this path")); });
        // The caller hears of the failure without waiting for the alert, which the scheduler shows
        // later.
        reportOnMainThread(done, false);
        return;
    }
    bool written = false;
    switch (type) {
    case LNSaveTypePDF:
        // saveToPdf returns the number of pages, and 0 stands for a failure.
        written = saveToPdfFileWithPath(model, path) > 0;
        break;
    case LNSaveTypeOPML:
        written = saveToOpmlFileWithPath(model, path);
        break;
    case LNSaveTypeDocument:
        copyDocumentFileToPath(model, path, std::move(done));
        // Leaves past the shared report below. The copy ends on another thread and reports for
        // itself; falling through would add a report of false before the copy has finished.
        return;
    case LNSaveTypeHTML:
        written = saveToHtmlFileWithPath(model, path);
        break;
    // A type without a writer creates no file and is reported as not written.
    default:
        break;
    }
    reportOnMainThread(done, written);
}

// ---- OPML -----------------------------------------------------------------------------------------

bool saveToOpmlFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path)
{
    const std::shared_ptr<DMDocument> doc = document(model);
    if (!doc)
        return false;
    QString error;
    if (writeFileAtomically(path, opmlData(*doc), &error))
        return true;
    KSLog::log(QStringLiteral("ERROR::OPML file save: %1").arg(error));
    return false;
}

QString opmlDocumentPathWithName(const QString &name)
{
    return temporaryPathWithName(name, QStringLiteral("opml"));
}

QString saveToOpmlFileWithName(const LNFileEditorOutlineViewModel &model, const QString &name)
{
    const QString path = opmlDocumentPathWithName(name);
    // An unusable name and a failed write both give "", so a path that is returned names a file
    // that has been written.
    return !path.isEmpty() && saveToOpmlFileWithPath(model, path) ? path : QString();
}

// ---- PDF and print --------------------------------------------------------------------------------

std::unique_ptr<LNPrintObject> printObject(const LNFileEditorOutlineViewModel &model, const KSTextMeasurer &measurer)
{
    // Uses the same rows and numbering as printDocumentToPrinter, so that the PDF and the paper
    // show the same outline.
    return std::make_unique<LNPrintObject>(document(model), itemsToDraw(model), numberingOf(model), measurer);
}

int saveToPdfFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path)
{
    return saveToPdf(model, path, KSTextMeasurer::fontMeasurer());
}

int saveToPdf(const LNFileEditorOutlineViewModel &model, const QString &path,
              const KSTextMeasurer &measurer)
{
    // Holding the shared pointer keeps the document alive until the export is done.
    const std::shared_ptr<DMDocument> doc = document(model);
    if (!doc)
        return 0;
    const std::unique_ptr<LNPrintObject> layout = printObject(model, measurer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    // Stays 0 when the painter cannot start, which the check after the block treats as a failure.
    int pages = 0;
    {
        // The block ends the painter and the writer before the commit, so that nothing still
        // writes to the file when it is moved into place.
        QPdfWriter writer(&file);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(doc->title());
        // At 72 dots per inch one painter unit equals one point, the unit of the page size below,
        // so the layout draws without scaling.
        writer.setResolution(72);
        // ExactMatch keeps the layout's own size instead of exchanging it for a standard size that
        // is close to it.
        writer.setPageSize(QPageSize(QSizeF(LNPrintObject::kPdfPageWidth, LNPrintObject::kPdfPageHeight),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
        // With no margins the painter's origin is the corner of the page, so white space at the
        // edges has to come from the layout.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (painter.begin(&writer)) {
            pages = layout->pdfPageCount();
            for (int page = 1; page <= pages; ++page) {
                // The writer starts out on its first page, so 3 pages take 2 calls; a call before
                // the first would leave a blank page in front.
                if (page > 1)
                    writer.newPage();
                layout->drawPdfPage(painter, page);
            }
            painter.end();
        }
    }
    // With 0 pages the commit is not even tried, so an existing file is not replaced by an empty
    // PDF.
    if (pages == 0 || !file.commit()) {
        file.cancelWriting();
        return 0;
    }
    return pages;
}

QString pdfDocumentPathWithName(const QString &name)
{
    return temporaryPathWithName(name, QStringLiteral("pdf"));
}

QString saveToPdfFileWithName(const LNFileEditorOutlineViewModel &model, const QString &name)
{
    const QString path = pdfDocumentPathWithName(name);
    return !path.isEmpty() && saveToPdfFileWithPath(model, path) > 0 ? path : QString();
}

void printDocument(const LNFileEditorOutlineViewModel &model, QWidget *parent)
{
    if (!document(model))
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from these settings and the user's choices
    // come on top.
    LNPrintView::configurePrinter(printer);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted)
        printDocumentToPrinter(model, printer, KSTextMeasurer::fontMeasurer());
}

int printDocumentToPrinter(const LNFileEditorOutlineViewModel &model, QPrinter &printer,
                           const KSTextMeasurer &measurer)
{
    if (!document(model))
        return 0;
    LNPrintView view;
    view.setItemsDocumentDelegate(itemsToDraw(model), document(model), numberingOf(model), measurer);
    // Applied here as well, so that a caller who brings a printer without going through the dialog
    // gets the same settings.
    LNPrintView::configurePrinter(printer);
    return view.printToPrinter(printer);
}

// ---- HTML and the document file -------------------------------------------------------------------

bool shouldAddRowToHtml(const DMDocument &document, const DMDocumentInnerObject &row)
{
    // Every state other than checked counts as unchecked in the two tests below.
    const bool checked = row.completionState() == DMCompletionStateChecked;
    if (document.hideCheckedElements() && checked)
        return false;
    if (document.hideUncheckedElements() && !checked)
        return row.hasCheckedSubItems();
    return true;
}

bool saveToHtmlFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path)
{
    const std::shared_ptr<DMDocument> doc = document(model);
    if (!doc)
        return false;
    KSENContentFormatter formatter;
    formatter.setShowCheckboxes(doc->showCheckBox());
    // Rows are chosen by the document's hide settings through shouldAddRowToHtml, not by the view
    // model's display filter that PDF and print use.
    const QString markup = formatter.listMarkup(
        doc->context(), KSNumerationStyle(doc->numerationStyle()),
        [&doc](const DMDocumentInnerObject &row) { return shouldAddRowToHtml(*doc, row); }, false);
    // UTF-16 with a byte-order mark, which a browser reads before anything else; the page says
    // the same for readers that look for a declaration.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-16\"/>\n<title>")
                         + EZElement::encodeEntities(doc->title()) + QStringLiteral("</title>\n</head>\n<body>\n")
                         + markup + QStringLiteral("\n</body>\n</html>\n");
    // The encoder writes the byte-order mark only with this flag. Without it the bytes would stand
    // in the machine's own order with nothing to tell a reader which one that is.
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    const QByteArray data = encoder.encode(page);
    QString error;
    if (writeFileAtomically(path, data, &error))
        return true;
    KSLog::log(QStringLiteral("ERROR::HTML file save: %1").arg(error));
    return false;
}

void copyDocumentFileToPath(const LNFileEditorOutlineViewModel &model, const QString &path,
                            std::function<void(bool written)> done)
{
    const std::shared_ptr<DMDocument> doc = document(model);
    if (!doc) {
        // Reported on this path too, so that a caller waiting for done is not left without an
        // answer.
        reportOnMainThread(done, false);
        return;
    }
    // Queued behind any save already on the file-processing thread, so the copy holds what the
    // user sees. Only paths cross to the worker.
    KSFileProcessingThread::instance().performBlock([source = doc->path(), target = path, done] {
        // Canonical paths have links and ".." resolved, so a target that reaches the document
        // under another name is recognised. The result is "" for a file that does not exist: a new
        // target therefore never matches, and a missing source goes on to fail at open.
        const QString canonicalSource = QFileInfo(source).canonicalFilePath();
        if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(target).canonicalFilePath()) {
            KSLog::log(QStringLiteral("ERROR::Document file export onto the document itself refused: %1")
                           .arg(QFileInfo(target).fileName()));
            reportOnMainThread(done, false);
            return;
        }
        QFile file(source);
        QString error;
        bool written = false;
        // readAll has no failure value of its own, since an empty result can also mean an empty
        // file. The file's error is therefore asked before the bytes may replace the target.
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (const QByteArray bytes = file.readAll(); file.error() != QFileDevice::NoError)
            error = file.errorString();
        else
            written = writeFileAtomically(target, bytes, &error);
        if (!written)
            KSLog::log(QStringLiteral("ERROR::Document file export: %1").arg(error));
        // This still runs on the worker thread; the report carries the result back to the main
        // one.
        reportOnMainThread(done, written);
    });
}

}  // namespace LNFileEditorOutlineViewModelExport
