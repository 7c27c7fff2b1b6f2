// The export and print operations of the editor's model: the editor pane's export command calls
// saveFileWithUrlSaveType with the path and the type chosen in the save panel (LNSavePanelView),
// and its print command calls printDocument. They read the model's document (its owner) and the
// rows as the model shows them; none of them changes the document. Main thread only.
//
// Every file is written atomically: a failed write leaves no partial file and an existing file as
// it was. The rows drawn into a PDF or printed are those the model's display filter admits, rows
// inside collapsed groups included; the OPML file holds every row.
#pragma once

#include "LNSaveType.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DMDocument;
class DMDocumentInnerObject;
class KSScheduler;
class KSTextMeasurer;
class KSTreeItem;
class LNFileEditorOutlineViewModel;
class LNPrintObject;
class QPrinter;
class QWidget;
using KSTreeItemPtr = std::shared_ptr<KSTreeItem>;

namespace LNFileEditorOutlineViewModelExport {

// The document that owns the model's rows, the source of every export; none without one.
std::shared_ptr<DMDocument> document(const LNFileEditorOutlineViewModel &model);

// ---- the export command -------------------------------------------------------------------------
// The writing step of the export command. The type decides the format, whatever the path's
// extension. A path whose folder is empty or "/" writes nothing, and one second later (on the
// scheduler's clock) the alert "Could't save at this path" is shown. Types 0, 1 and 3 are written
// before this returns; type 2 (the document file) is copied on the file-processing thread, so call
// it after starting the store's save when the document has unsaved changes: the copy follows that
// save. `done`, when given, hears on the main thread whether the file was written.
void saveFileWithUrlSaveType(LNFileEditorOutlineViewModel &model, const QUrl &url, LNSaveType type,
                             KSScheduler &scheduler, std::function<void(bool written)> done = {});

// ---- OPML ---------------------------------------------------------------------------------------
// A head with the document's title and the numbers of the expanded groups, then every row as an
// "outline" element; written in UTF-8. A failed write is only logged ("ERROR::OPML file save: ").
bool saveToOpmlFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path);
// "<name>.opml" in the program's temporary folder, the name made safe for a file name; "" for a
// name that is empty or "." or ".." once made safe.
QString opmlDocumentPathWithName(const QString &name);
// Writes the file there; answers its path, "" when nothing was written.
QString saveToOpmlFileWithName(const LNFileEditorOutlineViewModel &model, const QString &name);

// ---- PDF and print ------------------------------------------------------------------------------
// The layout of the model's rows (see LNPrintObject).
std::unique_ptr<LNPrintObject> printObject(const LNFileEditorOutlineViewModel &model,
                                           const KSTextMeasurer &measurer);
// Pages of 612 x 792 points; answers the number of pages written, 0 when the file could not be.
int saveToPdfFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path);
int saveToPdf(const LNFileEditorOutlineViewModel &model, const QString &path,
              const KSTextMeasurer &measurer);
// As for OPML, with ".pdf".
QString pdfDocumentPathWithName(const QString &name);
QString saveToPdfFileWithName(const LNFileEditorOutlineViewModel &model, const QString &name);

// Shows the print dialog over the parent and prints when the user confirms.
void printDocument(const LNFileEditorOutlineViewModel &model, QWidget *parent);
// Prints without asking to a printer set up for the pages (LNPrintView::configurePrinter is
// applied here); answers the pages printed.
int printDocumentToPrinter(const LNFileEditorOutlineViewModel &model, QPrinter &printer,
                           const KSTextMeasurer &measurer);

// ---- HTML and the document file -----------------------------------------------------------------
// Whether a top-level row goes into the HTML file: a checked row is left out while the document
// hides checked rows; while it hides unchecked rows, an unchecked row stays only when a checked
// row lies below it.
bool shouldAddRowToHtml(const DMDocument &document, const DMDocumentInnerObject &row);
// A page with the document's title and its rows as a nested list (notes and titles encoded),
// in UTF-16 with a byte-order mark.
bool saveToHtmlFileWithPath(const LNFileEditorOutlineViewModel &model, const QString &path);
// Replaces the target with the bytes of the document's own file, on the file-processing thread;
// refused (with an "ERROR::" log line) when the target is that file itself. `done` as above.
void copyDocumentFileToPath(const LNFileEditorOutlineViewModel &model, const QString &path,
                            std::function<void(bool written)> done = {});

}  // namespace LNFileEditorOutlineViewModelExport
