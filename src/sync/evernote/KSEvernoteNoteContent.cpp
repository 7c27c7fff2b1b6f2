// The note content: what the service writes into a note for a document, and how it reads a note
// back into the rows of its document.

#include "KSEvernoteService.h"
#include "KSXHTMLEntities.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/system/KSLog.h"
#include "foundation/text/StringPlus.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/merge/KSTreeItemMerge.h"
#include "model/tree/KSTreeItemEventsNotifier.h"
#include "model/xml/EZDocument.h"
#include "platform/KSRunLoop.h"

using namespace Qt::StringLiterals;

namespace {

const QString kXMLDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"_s;
const QString kDocumentType = u"<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"_s;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// Moves both ends inward over a half-open range. For "  ab " with spaces trimmed, start stops at 2
// and end at 4, which leaves "ab"; when everything is trimmed the ends meet and the result is
// empty.
QString trimmedOf(const QString &text, const std::function<bool(QChar)> &trims)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(text[start]))
        ++start;
    while (end > start && trims(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Note markup may write its tags in either case, so "UL" and "ul" count as the same name.
bool named(const EZElement *element, QStringView name)
{
    return element->name().compare(name, Qt::CaseInsensitive) == 0;
}

bool isRowOrList(const EZElement *element)
{
    return named(element, u"li") || named(element, u"ul") || named(element, u"ol");
}

// The literal text "(null)" counts as missing, like an empty string. IDs, text runs and titles are
// all checked this way.
bool isText(const QString &text)
{
    return !text.isEmpty() && text != u"(null)"_s;
}

// Note markup from elsewhere: where the text stands among the elements, and the XHTML entities.
EZDocument parseNote(const QString &content)
{
    // Mixed content has to be kept for textRuns, from which itemTitleFromElement restores the
    // order of text and child elements. XML itself predefines only five entities, so others, such
    // as "nbsp", need the resolver.
    EZXMLBuilder::Options options;
    options.keepMixedContent = true;
    options.undeclaredEntity = &KSXHTMLEntities::textOfEntity;
    return EZDocument::documentFromXml(content, options);
}

// Whether every character of the word is one of the set's.
bool consistsOf(const QString &word, QStringView set)
{
    // An empty word passes as well; isAlphaNumericNumeration rules it out by its length check.
    return std::all_of(word.cbegin(), word.cend(), [set](QChar c) { return set.contains(c); });
}

}  // namespace

// ---- writing ---------------------------------------------------------------------------------------

QString KSEvernoteService::buildNoteContent(const std::shared_ptr<DMDocument> &doc,
                                            const QString &oldContent)
{
    // Without a document there are no rows to write, so the old content stays as it is, or an
    // empty note is made.
    if (!doc)
        return !oldContent.isEmpty() ? oldContent : kXMLDeclaration + kDocumentType + u"<en-note></en-note>"_s;
    // The formatter is a member and keeps its setting between calls, so the document's choice has
    // to be set before the list is built.
    m_formatter.setShowCheckboxes(doc->showCheckBox());
    const QString list = m_formatter.formatNumeration(doc->context(), doc->numerationStyle());
    // Only the first list block is exchanged, so the text around it in the note survives. A "ul"
    // is preferred even when an "ol" stands before it, and a replaced "ol" becomes a "ul", because
    // the new list brings its own tags.
    if (!oldContent.isEmpty()) {
        std::optional<Range> range = blockRange(u"ul"_s, oldContent);
        if (!range)
            range = blockRange(u"ol"_s, oldContent);
        if (range)
            return QString(oldContent).replace(range->start, range->length, list);
    }
    // The document ID travels in the lang attribute, where docIDFromNoteContent looks for it.
    return kXMLDeclaration + kDocumentType + u"\n<en-note lang=\""_s + EZElement::encodeAttributeValue(doc->ID())
        + u"\">"_s + list + u"</en-note>"_s;
}

// Finds the first block of the type, its tags included, by searching the text and pairing nested
// blocks. In "<ul><ul></ul></ul>" the first closing tag is at 8, but an opening one at 4 comes
// before it, so the search moves on to the closing tag at 13. No further opening tag follows, and
// the range is start 0, length 13 + 5 = 18.
std::optional<KSEvernoteService::Range> KSEvernoteService::blockRange(const QString &type,
                                                                      const QString &content)
{
    if (content.isEmpty() || type.size() != 2)
        return std::nullopt;
    // The opening text has no ">", so a tag with attributes is found too.
    const QString opening = u"<"_s + type;
    const QString closing = u"</"_s + type + u">"_s;
    const qsizetype start = content.indexOf(opening, 0, Qt::CaseInsensitive);
    if (start < 0)
        return std::nullopt;
    // The closing tag is looked for after the opening one: a stray closing tag before it must not
    // make a block that ends before it starts.
    qsizetype close = content.indexOf(closing, start + opening.size(), Qt::CaseInsensitive);
    qsizetype searchFrom = start + opening.size();
    // Each pass uses up one nested opening tag and one closing tag. When the closing tags run out
    // first, the block is incomplete and there is no range.
    while (close >= 0) {
        const qsizetype nested = content.indexOf(opening, searchFrom, Qt::CaseInsensitive);
        if (nested < 0 || nested >= close)
            return Range{start, close + closing.size() - start};
        // A block of the same name opens inside: the current closing tag is its own.
        close = content.indexOf(closing, close + closing.size(), Qt::CaseInsensitive);
        searchFrom = nested + opening.size();
    }
    return std::nullopt;
}

QString KSEvernoteService::docIDFromNoteContent(const QString &content)
{
    if (content.isEmpty())
        return {};
    const EZDocument document = parseNote(content);
    const EZElement *root = document.rootElement();
    if (!root || !named(root, u"en-note"))
        return {};
    const QString lang = root->valueForAttributeNamed(u"lang"_s);
    // The attribute may also hold a real language code. "en-US" has 5 characters, fewer than 11,
    // and so is not taken for a document ID.
    return lang.size() >= 11 ? lang : QString();
}

// ---- reading ---------------------------------------------------------------------------------------

bool KSEvernoteService::updateDocWithNote(const QString &docID, const KSEvernoteNote &note)
{
    // The merge below changes the document's tree and raises its events, so it is refused off the
    // main thread.
    if (!KSRunLoop::isMainThread() || docID.isEmpty())
        return false;
    const std::shared_ptr<DMDocument> doc = docWithID(docID);
    if (!doc || !doc->context())
        return false;
    if (!note.title.isEmpty())
        doc->setTitle(note.title);
    const EZDocument document = parseNote(note.content);
    const EZElement *root = document.rootElement();
    if (!root || !named(root, u"en-note"))
        return false;
    // Half a note read into a document would delete the rows that the rest holds.
    if (document.hasParseError()) {
        KSLog::log(u"WARNING::!!!Unable to read note into doc: %1 (%2): %3"_s.arg(note.guid, docID,
                                                                                  document.errorString()));
        return false;
    }

    const DMDocumentInnerObjectPtr context = doc->context();
    // The whole tree is searched for a "ul" before any "ol" is considered. Only a note without
    // either is read as plain text.
    const EZElement *list = findElementOfType(u"ul"_s, root);
    if (!list)
        list = findElementOfType(u"ol"_s, root);
    // The note's rows are gathered below a copy of the root, so the document's own tree stays
    // untouched until the merge.
    const auto newRoot = std::static_pointer_cast<DMDocumentInnerObject>(context->copyDeep(false));
    // Both members collect results while loadChildItem runs, so they must be reset before each
    // reading. The root's ID counts as used from the start, so no row of the note can take it.
    m_showCheckboxes = false;
    m_readIDs = {context->ID()};
    if (list)
        loadChildItemsToFromULBlockMergeWith(newRoot, list, doc);
    else
        loadChildItemsToFromTextBlockMergeWith(newRoot, root, doc);
    m_readIDs.clear();

    // The rows merged in while the document loads raise no events: the views hear that the
    // rows were replaced once it is done.
    context->willEvent(KSTreeItemEventTypeReplace);
    doc->beginLoading();
    // By now the flag tells whether a row of the note had a checkbox, so a note without one turns
    // the document's checkboxes off.
    doc->setShowCheckBox(m_showCheckboxes);
    // The root is the base as well, so every difference of the note's rows is taken over; the
    // merge reads the base while it rebuilds the root, hence a snapshot.
    const KSTreeItemPtr base = context->copyDeep(true);
    KSTreeItemMerge::mergeItemVersion(*context, *newRoot, base.get());
    doc->endLoading();
    doc->setModified(true);
    context->didEvent(KSTreeItemEventTypeReplace);

    // Reached only after the merge. A note that was refused above leaves these parameters alone
    // here.
    updateDocENParams(docID, note);
    KSLog::log(u"SYNC::Doc updated with note: %1 (%2)"_s.arg(note.guid, docID));
    return true;
}

// Searches depth first in document order, so an outer list is found before the lists inside it.
// The result points into the parsed tree and must not outlive it.
EZElement *KSEvernoteService::findElementOfType(const QString &type, const EZElement *element)
{
    if (!element)
        return nullptr;
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        EZElement *child = element->childAt(index);
        if (named(child, type))
            return child;
        if (child->childCount() > 0) {
            if (EZElement *found = findElementOfType(type, child))
                return found;
        }
    }
    return nullptr;
}

// Turns list markup into rows below the parent. For the formatter's output "<li>A</li>", then a
// container item with "<ul><li>B</li></ul>", A is added to the parent. The container is then read
// with A, the last row so far, as the parent, and B ends up below A.
void KSEvernoteService::loadChildItemsToFromULBlockMergeWith(const DMDocumentInnerObjectPtr &parent,
                                                             const EZElement *element,
                                                             const std::shared_ptr<DMDocument> &doc)
{
    if (!parent || !element || !doc)
        return;
    // A nested list belongs to the row written just before it. While the parent has no rows yet,
    // the list's rows go to the parent itself.
    const auto lastRowOr = [](const DMDocumentInnerObjectPtr &row) {
        const auto last = std::static_pointer_cast<DMDocumentInnerObject>(row->totalLastObject());
        return last ? last : row;
    };
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        const EZElement *child = element->childAt(index);
        if (named(child, u"li")) {
            if (isContainerLi(child))
                loadChildItemsToFromULBlockMergeWith(lastRowOr(parent), child, doc);
            else
                loadChildItem(parent, child, doc, true);
        } else if (named(child, u"ul") || named(child, u"ol")) {
            loadChildItemsToFromULBlockMergeWith(lastRowOr(parent), child, doc);
        } else {
            // Other elements, such as a "div" around items, add no level: their content is read
            // for the same parent.
            loadChildItemsToFromULBlockMergeWith(parent, child, doc);
        }
    }
}

// Rows come from the root element's title and from the titles of its direct "div" children. Deeper
// elements make no rows of their own, and the rows have no children, as nothing is read
// recursively.
void KSEvernoteService::loadChildItemsToFromTextBlockMergeWith(const DMDocumentInnerObjectPtr &parent,
                                                               const EZElement *element,
                                                               const std::shared_ptr<DMDocument> &doc)
{
    if (!parent || !element || !doc || !named(element, u"en-note"))
        return;
    if (!itemTitleFromElement(element).isEmpty())
        loadChildItem(parent, element, doc, false);
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        const EZElement *child = element->childAt(index);
        if (named(child, u"div") && !itemTitleFromElement(child).isEmpty())
            loadChildItem(parent, child, doc, false);
    }
}

// Builds a row completely, with its style, check state and children, before it is put below the
// parent. The returned row may therefore stand in no tree: when the parent is missing or already
// has an equal child, it is not added.
DMDocumentInnerObjectPtr KSEvernoteService::loadChildItem(
    const DMDocumentInnerObjectPtr &parent, const EZElement *element, const std::shared_ptr<DMDocument> &doc,
    bool recursive)
{
    const DMDocumentInnerObjectPtr row = itemFromMergeWith(element, doc);
    if (!row)
        return nullptr;
    // The row may be a copy of a document row with its old style. The reader below only adds style
    // bits, so without the reset a style removed in the note would stay.
    row->setFontStyle(0);
    loadTextStyleToFrom(*row, element);
    if (loadCheckStateToFrom(*row, element))
        m_showCheckboxes = true;
    // Lists written inside the item itself become the row's children: in
    // "<li>A<ul><li>B</li></ul></li>", B goes below A.
    if (recursive)
        loadChildItemsToFromULBlockMergeWith(row, element, doc);
    if (row == parent || !parent)
        return row;
    const KSTreeItemList siblings = parent->childItems();
    const bool placed = std::any_of(siblings.cbegin(), siblings.cend(),
                                    [&](const KSTreeItemPtr &sibling) { return sibling->isEqual(*row); });
    if (placed)
        return row;
    // Every row ID stands once in the whole tree, not only below this parent: the merge matches
    // rows by ID wherever they are.
    if (m_readIDs.contains(row->ID())) {
        // A second row with the same ID, for instance an item duplicated in the note, becomes a
        // row of its own. Its notes were copied from the document's row and would otherwise appear
        // twice.
        row->fixIDsDeep(false);
        row->setNotes({});
    }
    // Recorded after a repeated ID has been replaced, so the set holds the ID that the row really
    // carries.
    m_readIDs.insert(row->ID());
    parent->setIsGroup(true);
    parent->addChild(row);
    return row;
}

// Recognises the item that appendItem writes around a row's children. Such an item is no row
// itself; the text must match exactly, the space after the colon included.
bool KSEvernoteService::isContainerLi(const EZElement *element)
{
    if (!element)
        return false;
    const QString style = element->valueForAttributeNamed(u"style"_s);
    return !style.isEmpty() && style.contains(u"display: inline"_s);
}

DMDocumentInnerObjectPtr KSEvernoteService::itemFromMergeWith(const EZElement *element,
                                                              const std::shared_ptr<DMDocument> &doc)
{
    if (!element || !doc)
        return nullptr;
    QString id = element->valueForAttributeNamed(u"value"_s);
    if (!isText(id))
        id.clear();
    DMDocumentInnerObjectPtr row;
    if (!id.isEmpty() && doc->context()) {
        // A known row is copied so that what the note does not carry, such as the row's notes, is
        // kept through the merge. The document's own row must not be changed here, since the merge
        // still compares against it.
        if (const auto known = std::dynamic_pointer_cast<DMDocumentInnerObject>(doc->context()->itemByID(id)))
            row = std::static_pointer_cast<DMDocumentInnerObject>(known->copyDeep(false));
    }
    if (!row) {
        row = KSTreeItem::create<DMDocumentInnerObject>();
        // An ID that the document does not know is kept, so the row can be matched by it at the
        // next reading.
        if (!id.isEmpty())
            row->setID(id);
    }
    row->setIsGroup(true);
    // Trimming comes first because appendItem writes a space before the number, and a leading
    // space would hide the first word. " 1. Milk" becomes "1. Milk" and then "Milk".
    QString title = removeNumerationNumerationStyle(trimSpaces(itemTitleFromElement(element)), doc->numerationStyle());
    if (!isText(title))
        title.clear();
    // This also takes off white space that trimSpaces leaves, such as no-break spaces at the ends.
    row->setTitle(title.trimmed());
    return row;
}

QString KSEvernoteService::itemTitleFromElement(const EZElement *element)
{
    if (!element)
        return {};
    QString title;
    const auto addRun = [&](const QString &run) {
        // Only line breaks are cut from a run. Its spaces are needed, as they part the words from
        // those in the neighbouring elements.
        const QString text = trimmedOf(run, isLineBreak);
        if (isText(text))
            title += text;
    };
    // The element's text and its children's titles interleave as written: "Buy <b>milk</b> now".
    const QList<EZElement::TextRun> &runs = element->textRuns();
    qsizetype run = 0;
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        // A run's childIndex is the index of the child it stands before. In the example "Buy " has
        // 0 and " now" has 1, so at index 0 only "Buy " is added, then "milk" from the child, and
        // " now" by the loop after the last child.
        for (; run < runs.size() && runs[run].childIndex <= index; ++run)
            addRun(runs[run].text);
        const EZElement *child = element->childAt(index);
        // The title ends at the first nested row or list. Text after it is not added either,
        // because the return skips the closing loop.
        if (isRowOrList(child))
            return title;
        const QString childTitle = itemTitleFromElement(child);
        if (isText(childTitle))
            title += childTitle;
    }
    for (; run < runs.size(); ++run)
        addRun(runs[run].text);
    // A tree read without mixed content knows only the joined text, which goes first.
    if (runs.isEmpty() && element->hasValue())
        title.prepend(trimmedOf(element->value(), isLineBreak));
    return title;
}

QString KSEvernoteService::trimSpaces(const QString &text)
{
    return trimmedOf(text, [](QChar c) { return c == u' ' || c == u'\t' || isLineBreak(c); });
}

// Undoes the numbering that appendItem wrote before the title. With a numbering style set, "2.1.
// Milk" has the first word "2.1.", which is recognised, and "Milk" remains; a text that is only
// "3." becomes empty.
QString KSEvernoteService::removeNumerationNumerationStyle(const QString &text, qint64 style)
{
    if (style == KSNumerationStyleNone || text.isEmpty())
        return text;
    const qsizetype space = text.indexOf(u' ');
    const QString firstWord = space < 0 ? text : text.left(space);
    // The first word is empty when the text starts with a space, so the caller has to trim it
    // before.
    if (firstWord.isEmpty())
        return text;
    QString result = text;
    if (StringPlus::isAllDigits(firstWord) || isAlphaNumericNumeration(firstWord))
        result = space < 0 ? QString() : text.mid(space + 1);
    return trimSpaces(result);
}

// Accepts a word that ends in "." or ")" and whose characters all come from one set, so "IV.",
// "2.1." and "(a)" are numbers. "2.a." is not, as it mixes digits and letters. Capitals go with
// the full stop and small letters with the bracket.
bool KSEvernoteService::isAlphaNumericNumeration(const QString &word)
{
    // One character is too short: it would be the closing mark alone.
    if (word.size() < 2)
        return false;
    if (word.endsWith(u'.'))
        return consistsOf(word, u"IVXLCDM.") || consistsOf(word, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ.")
            || consistsOf(word, u"1234567890.");
    if (word.endsWith(u')'))
        return consistsOf(word, u"abcdefghijklmnopqrstuvwxyz()") || consistsOf(word, u"1234567890()")
            || consistsOf(word, u"ivxlcdm()");
    return false;
}

// Collects the styles of the elements down to the first nested row or list. A row has a single
// style for its whole title, so a "b" around one word makes the entire row bold. Styles of nested
// tags add up, and of several colours the last one read wins.
void KSEvernoteService::loadTextStyleToFrom(DMDocumentInnerObject &row, const EZElement *element)
{
    if (!element)
        return;
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        const EZElement *child = element->childAt(index);
        if (named(child, u"b") || named(child, u"strong"))
            row.setFontStyle(row.fontStyle() | LNFontStyleBold);
        else if (named(child, u"i") || named(child, u"em"))
            row.setFontStyle(row.fontStyle() | LNFontStyleItalic);
        else if (named(child, u"u"))
            row.setFontStyle(row.fontStyle() | LNFontStyleUnderline);
        else if (named(child, u"strike"))
            row.setFontStyle(row.fontStyle() | LNFontStyleStrikethrough);
        else if (named(child, u"font")) {
            if (const QString color = child->valueForAttributeNamed(u"color"_s); !color.isEmpty()) {
                // A colour text that cannot be parsed leaves the row's colour as it was.
                if (const std::optional<QColor> parsed = ColorPlus::colorWithHEXString(color))
                    row.setColor(ColorPlus::fontColorInteger(*parsed));
            }
        } else if (named(child, u"span")) {
            const QString style = child->valueForAttributeNamed(u"style"_s);
            loadColorFromStyleTo(style, row);
            loadTextStyleFromStyleTo(style, row);
        }
        // Nested rows and lists have styles of their own.
        if (isRowOrList(child))
            return;
        loadTextStyleToFrom(row, child);
    }
}

// Reads a colour in the form "color: rgb(255, 0, 0)". The parts are split at a comma followed by a
// space and there must be three of them; with any other form the row keeps its colour.
void KSEvernoteService::loadColorFromStyleTo(const QString &style, DMDocumentInnerObject &row)
{
    const QString marker = u"color: rgb("_s;
    const qsizetype start = style.indexOf(marker);
    if (start < 0)
        return;
    const qsizetype from = start + marker.size();
    const qsizetype end = style.indexOf(u')', from);
    if (end < 0)
        return;
    const QStringList parts = style.mid(from, end - from).split(u", "_s);
    if (parts.size() != 3)
        return;
    const QColor color = ColorPlus::colorWithIntRedGreenBlue(int(StringPlus::integerValue(parts[0])),
                                                            int(StringPlus::integerValue(parts[1])),
                                                            int(StringPlus::integerValue(parts[2])));
    row.setColor(ColorPlus::fontColorInteger(color));
}

void KSEvernoteService::loadTextStyleFromStyleTo(const QString &style, DMDocumentInnerObject &row)
{
    const QString marker = u"text-decoration:"_s;
    const qsizetype start = style.indexOf(marker);
    if (start < 0)
        return;
    // The marker ends at the colon, so the value is found with or without a space after it.
    const QString decoration = style.mid(start + marker.size());
    if (decoration.contains(u"line-through"_s, Qt::CaseInsensitive))
        row.setFontStyle(row.fontStyle() | LNFontStyleStrikethrough);
    else if (decoration.contains(u"underline"_s, Qt::CaseInsensitive))
        row.setFontStyle(row.fontStyle() | LNFontStyleUnderline);
}

// The first checkbox found in the element, at any depth, decides the state. The result tells the
// caller whether there was one; without one the row keeps the state it had.
bool KSEvernoteService::loadCheckStateToFrom(DMDocumentInnerObject &row, const EZElement *element)
{
    if (!element)
        return false;
    for (qsizetype index = 0; index < element->childCount(); ++index) {
        const EZElement *child = element->childAt(index);
        // Checkboxes in nested rows belong to those rows. They are passed over, and the search
        // goes on with the next sibling.
        if (isRowOrList(child))
            continue;
        if (named(child, u"en-todo")) {
            const bool checked =
                child->valueForAttributeNamed(u"checked"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0;
            // A checkbox without the "checked" attribute, as the formatter writes it for an open
            // row, reads as unchecked.
            row.setCompletionState(checked ? DMCompletionStateChecked : DMCompletionStateUnchecked);
            return true;
        }
        if (loadCheckStateToFrom(row, child))
            return true;
    }
    return false;
}
