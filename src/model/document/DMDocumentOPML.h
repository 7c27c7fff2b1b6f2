// Filling an outline document from an OPML text: the head's "title" and "expansionState", the
// body's "outline" elements as rows. The rows are built apart from the document, on a pool
// thread, and only attached to it on the main thread, so the document never belongs to two
// threads.
#pragma once

#include "DMDocument.h"
#include "model/xml/EZElement.h"
#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace DMDocumentOPML {

// What an OPML text holds, in rows that belong to no document yet.
struct OPMLContent
{
    std::optional<QString> title;      // the last head "title", when there is one
    DMDocumentInnerObjectPtr context;  // a new root row for the last "body"; none without a body
    KSError error;                     // why the text is not a sound outline; what did parse is kept
};

enum OPMLErrorCode : qint64 { OPMLErrorNotText = 1, OPMLErrorDamaged = 2, OPMLErrorNoBody = 3 };
inline constexpr char kOPMLErrorDomain[] = "OPML";

// A new root row (empty title) holding the rows of the body's child elements; every row is
// collapsed but those whose pre-order numbers (the root not counted) are in expanded.
DMDocumentInnerObjectPtr contextWithEzElement(const EZElement &body, const QList<qint64> &expanded);

// The pure part of an import; safe on any thread. Data is decoded by OPMLTextDecoder first.
OPMLContent contentWithOPMLString(const QString &text);
OPMLContent contentWithOPMLData(QByteArrayView data);

// Main thread. Replaces the document's content by the rows of the body element.
void applyBody(DMDocument &document, const EZElement &body,
               const QList<qint64> &expanded);
// Main thread. Puts the content into the document without reporting it, takes its title (renamed
// when a sibling document has it), then reports one title change so the list and the save pass
// see the document changed. Without a body the content stays as it was.
void applyContent(DMDocument &document, const OPMLContent &content);

// The error is null when the text was a sound outline; the document got what could be read.
using CompletionBlock = std::function<void(const KSError &error)>;

// Returns at once. The text is read on a pool thread; on the main thread the content goes into
// the document (when it still exists) and then the block runs. Callers hand in a new document
// and leave it alone until the block has run.
void loadOPMLText(const std::shared_ptr<DMDocument> &document, const QString &text,
                  CompletionBlock completion);
// The same for the bytes of a file, decoded on the pool thread as well.
void loadOPMLData(const std::shared_ptr<DMDocument> &document, const QByteArray &data,
                  CompletionBlock completion);

}  // namespace DMDocumentOPML
