#include "DMDocumentOPML.h"

#include "DMDocumentInnerObjectOPML.h"
#include "model/xml/EZDocument.h"
#include "OPMLTextDecoder.h"
#include "model/threads/ThreadPlus.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"

using namespace Qt::StringLiterals;

namespace {

KSError opmlError(DMDocumentOPML::OPMLErrorCode code, const QString &description)
{
    KSLog::log(u"ERROR::OPML import: %1"_s.arg(description));
    return KSError(QString::fromLatin1(DMDocumentOPML::kOPMLErrorDomain), code, description);
}

// "0,4,9": the pre-order numbers of expanded rows; a piece that is no number counts as 0.
QList<qint64> expansionStateFromText(const QString &text)
{
    QList<qint64> numbers;
    // An empty state (what a document with nothing expanded is written with) expands nothing.
    if (text.trimmed().isEmpty())
        return numbers;
    for (const QString &piece : text.split(u','))
        numbers << StringPlus::integerValue(piece);
    return numbers;
}

}  // namespace

DMDocumentInnerObjectPtr DMDocumentOPML::contextWithEzElement(const EZElement &body, const QList<qint64> &expanded)
{
    auto root = KSTreeItem::create<DMDocumentInnerObject>();
    root->setID(newUUIDString());
    root->setIsGroup(true);
    root->beginLoading();
    for (qsizetype i = 0; i < body.childCount(); ++i)
        root->addChild(DMDocumentInnerObjectOPML::innerObjectFromElement(*body.childAt(i)));

    const KSTreeItemList rows = root->allElementsArrayWithRoot(false);
    for (const KSTreeItemPtr &row : rows)
        row->setIsExpanded(false);
    for (const qint64 number : expanded) {
        // Taken unsigned, a negative number is huge: one comparison leaves out both ends.
        if (quint64(number) < quint64(rows.size()))
            rows.at(qsizetype(number))->setIsExpanded(true);
    }
    root->endLoading();
    return root;
}

DMDocumentOPML::OPMLContent DMDocumentOPML::contentWithOPMLString(const QString &text)
{
    OPMLContent content;
    const EZDocument document = EZDocument::documentWithXMLString(text);
    if (document.hasParseError())
        content.error = opmlError(OPMLErrorDamaged, u"The OPML text is damaged (%1)."_s.arg(document.errorString()));
    // A text that merely breaks off gives what parsed before the fault; one refused at the
    // parser's limits gives nothing, not even a title that entity expansion blew up.
    const EZElement *root = document.stoppedAtLimit() ? nullptr : document.rootElement();
    if (!root)
        return content;

    // The root is taken whatever its name; heads and bodies count in their order, so an
    // expansion state written after the body applies to nothing.
    QList<qint64> expanded;
    for (qsizetype i = 0; i < root->childCount(); ++i) {
        const EZElement &section = *root->childAt(i);
        if (section.name().compare(u"head"_s, Qt::CaseInsensitive) == 0) {
            for (qsizetype j = 0; j < section.childCount(); ++j) {
                const EZElement &entry = *section.childAt(j);
                if (entry.name() == u"title"_s)
                    content.title = entry.value();
                else if (entry.name() == u"expansionState"_s)
                    expanded = expansionStateFromText(entry.value());
            }
        } else if (section.name().compare(u"body"_s, Qt::CaseInsensitive) == 0) {
            content.context = contextWithEzElement(section, expanded);
        }
    }
    if (!content.context && !content.error)
        content.error = opmlError(OPMLErrorNoBody, u"The OPML text has no body."_s);
    return content;
}

DMDocumentOPML::OPMLContent DMDocumentOPML::contentWithOPMLData(QByteArrayView data)
{
    if (const std::optional<OPMLTextDecoder::Text> text = OPMLTextDecoder::decode(data))
        return contentWithOPMLString(text->text);
    OPMLContent content;
    content.error = opmlError(OPMLErrorNotText, u"The file is not an OPML text in any known encoding."_s);
    return content;
}

void DMDocumentOPML::applyBody(DMDocument &document, const EZElement &body,
                               const QList<qint64> &expanded)
{
    document.setContext(contextWithEzElement(body, expanded));
}

void DMDocumentOPML::applyContent(DMDocument &document, const OPMLContent &content)
{
    document.beginLoading();
    if (content.title) {
        document.setTitle(*content.title);
        document.fixNameIfNeeded();
    }
    if (content.context)
        document.setContext(content.context);
    document.endLoading();

    // The content went in silently; one reported title change lets the document list show it and
    // the store save it.
    const QString title = document.title();
    document.setTitle(u"1"_s);
    document.setTitle(title);
}

namespace {

void importInBackground(const std::shared_ptr<DMDocument> &document,
                        std::function<DMDocumentOPML::OPMLContent()> read, DMDocumentOPML::CompletionBlock completion)
{
    // The pool thread never holds the document: whoever drops it last does so on the main thread.
    std::weak_ptr<DMDocument> target = document;
    ThreadPlus::performBlockInBackground([target, read = std::move(read), completion = std::move(completion)]() mutable {
        DMDocumentOPML::OPMLContent content = read();
        // The block moves on too, so that what it holds is let go on the main thread.
        ThreadPlus::performBlockOnMainThread([target, content = std::move(content), completion = std::move(completion)] {
            if (const std::shared_ptr<DMDocument> document = target.lock())
                DMDocumentOPML::applyContent(*document, content);
            if (completion)
                completion(content.error);
        });
    });
}

}  // namespace

void DMDocumentOPML::loadOPMLText(const std::shared_ptr<DMDocument> &document,
                                  const QString &text, CompletionBlock completion)
{
    importInBackground(document, [text] { return contentWithOPMLString(text); }, std::move(completion));
}

void DMDocumentOPML::loadOPMLData(const std::shared_ptr<DMDocument> &document,
                                  const QByteArray &data, CompletionBlock completion)
{
    importInBackground(document, [data] { return contentWithOPMLData(data); }, std::move(completion));
}
