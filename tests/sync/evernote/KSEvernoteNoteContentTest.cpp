// The note content of the Evernote service: what it writes into a note for a document, and how
// it reads a note (its own list or one edited or written in Evernote) back into the document.
#include "sync/evernote/KSEvernoteService.h"

#include "SyncTestSupport.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSynchronizedItems.h"

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"
#include "model/document/KSNumeration.h"
#include "model/xml/EZDocument.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using RowPtr = std::shared_ptr<DMDocumentInnerObject>;
using DocPtr = std::shared_ptr<DMDocument>;

// Ends without a line break. The expected texts add their own, because a document's content has a
// break before en-note while the text written for no document has none.
const QString kHeader = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                        u"<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"_s;
const QString kDocID = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;

// A data source made of one in-memory folder, so the service finds its documents by ID without a
// store or a disk. It answers yes to each question about files and conflicts.
class TreeDataSource : public KSSyncServiceDataSource
{
public:
    std::shared_ptr<DMFolder> tree = [] {
        auto folder = KSTreeItem::create<DMFolder>();
        folder->setIsGroup(true);
        return folder;
    }();

    QString documentsFolder() override { return {}; }
    std::function<bool(const QString &)> ftValidationBlock() override
    {
        return [](const QString &) { return true; };
    }
    bool canMergeConflictVersionsForItem(const QString &) override { return true; }
    KSTreeItemPtr docsTreeToSyncWithEvernote() override { return tree; }
};

// A row as "title|state|style|colour|notes", indented by level; IDs when asked.
void dumpRows(const KSTreeItem &parent, int depth, bool ids, QStringList &out)
{
    // Goes down in document order, a row before its children. The cast is unchecked, so the parent
    // has to be a tree of rows, such as a document's context.
    for (const KSTreeItemPtr &child : parent.childItems()) {
        const auto row = std::static_pointer_cast<DMDocumentInnerObject>(child);
        // A row "a1" one level down, with nothing set, gives "  a1|0|0|0|". The last field is
        // empty when the row has no notes.
        out << QString(depth * 2, u' ') + (ids ? row->ID() + u" "_s : QString())
                   + u"%1|%2|%3|%4|%5"_s.arg(row->title())
                         .arg(row->completionState())
                         .arg(row->fontStyle())
                         .arg(row->color())
                         .arg(row->notes());
        dumpRows(*row, depth + 1, ids, out);
    }
}

// The tests call the service's writing and reading methods directly on one document, so no pass
// and no account is involved.
class NoteContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSSynchronizedItems::instance();  // the documents' Evernote mark lives in the registry
        KSEvernoteService::Setup setup;
        setup.sync = withoutTimer(&scratch.defaults);
        service = std::make_unique<KSEvernoteService>(setup);
        settle({}, 20);
        service->setDataSource(&source);
        doc = addDocument(kDocID);
    }
    // The service was given the address of source, so it goes while source still exists.
    void TearDown() override { service.reset(); }

    // The ID is set before the document joins the tree, so it is never in the tree under the ID
    // the factory gave it.
    DocPtr addDocument(const QString &id)
    {
        auto made = std::static_pointer_cast<DMDocument>(DMDocumentsFactory().createDocument());
        made->setID(id);
        made->setTitle(u"Doc"_s);
        source.tree->addChild(made);
        return made;
    }
    // With an empty id the row keeps the ID it was created with. The numbering test relies on that
    // ID to find a row again after a read.
    static RowPtr addRow(const KSTreeItemPtr &parent, const QString &title, const QString &id = {})
    {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        if (!id.isEmpty())
            row->setID(id);
        row->setTitle(title);
        parent->addChild(row);
        return row;
    }
    static QStringList rows(const DocPtr &document, bool ids = false)
    {
        QStringList out;
        dumpRows(*document->context(), 0, ids, out);
        return out;
    }
    // The stamp 1000 and the GUID are what a successful read records in the document, and
    // RowsAreMatchedByID checks both.
    static KSEvernoteNote noteWith(const QString &body, const QString &title = {})
    {
        KSEvernoteNote note;
        note.guid = u"note-guid"_s;
        note.title = title;
        note.updated = 1000;
        note.content = kHeader + u"\n<en-note>"_s + body + u"</en-note>"_s;
        return note;
    }
    // Reads the body into the document; the rows as dumped.
    QStringList read(const QString &body, bool ids = false)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failed read the rows are still dumped, so the caller's comparison shows them too.
        EXPECT_TRUE(service->updateDocWithNote(kDocID, noteWith(body))) << body.toStdString();
        return rows(doc, ids);
    }

    ScratchDefaults scratch;
    TreeDataSource source;
    std::unique_ptr<KSEvernoteService> service;
    DocPtr doc;
};

}  // namespace

// The rows are dumped once and then go through eight rounds of write, local edit and read, four
// styles by two checkbox settings. Each round starts from what the last one read, so a loss in one
// shows in the later ones as well.
TEST_F(NoteContentTest, TheFormattersListReadsBackAsTheSameRowsInEveryNumberingStyle)
{
    const RowPtr first = addRow(doc->context(), u"First & <last> \"quoted\""_s);
    first->setFontStyle(LNFontStyleBold | LNFontStyleUnderline);
    first->setColor(2);
    first->setNotes(u"a row note"_s);
    const RowPtr child = addRow(first, u"Child"_s);
    // 15 sets all four style bits at once: bold 8, italic 4, underline 2 and strikethrough 1.
    child->setFontStyle(15);
    child->setColor(5);
    const RowPtr grandchild = addRow(child, u"Grandchild"_s);
    grandchild->setColor(6);
    grandchild->setCompletionState(DMCompletionStateChecked);
    // Style 1 would take "2019" off a bare title, so this row comes back whole only if the written
    // marker stands before it and just that one marker is removed.
    const RowPtr second = addRow(doc->context(), u"2019 plans"_s);  // a number typed as the first word
    second->setFontStyle(LNFontStyleItalic | LNFontStyleStrikethrough);
    second->setCompletionState(DMCompletionStateChecked);
    // A row without a title still has to come back as a row of its own.
    addRow(doc->context(), {});
    // The colours run from 1 to 6 and start again: sibling 5 gets 6, sibling 6 gets 1 and sibling
    // 11 gets 6.
    for (int sibling = 0; sibling < 12; ++sibling)  // numbering texts with several digits and letters
        addRow(second, u"Item %1"_s.arg(sibling))->setColor(1 + sibling % 6);
    // The row is looked up by this ID in each round, so the test does not depend on a read keeping
    // the same row objects.
    const QString secondID = second->ID();

    // Dumped with IDs, so a row that came back with the right text under a new ID would fail the
    // comparison.
    const QStringList written = rows(doc, true);
    for (const qint64 style : {0, 1, 2, 3}) {
        for (const bool checkboxes : {true, false}) {
            doc->setNumerationStyle(style);
            doc->setShowCheckBox(checkboxes);
            const QString content = service->buildNoteContent(doc, {});
            // Parsed before it is read, so that a writer's mistake is reported here and not as a
            // failed read.
            ASSERT_TRUE(EZDocument::documentWithXMLString(content).errorString().isEmpty()) << content.toStdString();
            // A note read back over local edits brings the note's rows back; without checkboxes
            // the rows keep their own check states.
            std::static_pointer_cast<KSTreeItemWithTitle>(doc->context()->itemByID(secondID))->setTitle(u"edited"_s);
            addRow(doc->context(), u"added locally"_s);
            KSEvernoteNote note;
            note.guid = u"guid"_s;
            note.content = content;
            ASSERT_TRUE(service->updateDocWithNote(kDocID, note));
            EXPECT_EQ(rows(doc, true), written) << "style " << style << " checkboxes " << checkboxes;
            EXPECT_EQ(doc->showCheckBox(), checkboxes);
        }
    }
    EXPECT_EQ(doc->evernoteGUID(), u"guid"_s);
}

TEST_F(NoteContentTest, ANoteIsWrittenWithTheDocumentsIDAndRewrittenByReplacingItsListOnly)
{
    addRow(doc->context(), u"Row"_s, u"R1"_s);
    doc->setShowCheckBox(false);
    // The row's ID travels in the value attribute of its li, which is how a later read matches the
    // item to the row.
    const QString list = u"<ul>\n<li type=\"disc\" value=\"R1\">Row</li>\n</ul>"_s;
    const QString fresh = kHeader + u"\n<en-note lang=\""_s + kDocID + u"\">"_s + list + u"</en-note>"_s;
    struct Case
    {
        const char *name;
        QString old;
        QString expected;
    };
    // The first list gives way as a whole block, whatever its kind or letter case. For the nested
    // lists the inner closing tag must not end the block: "a<ul>…</ul></li></ul>" goes up to the
    // second closing tag, and the list "keep" after it stays.
    const Case cases[] = {
        {"no old content", {}, fresh},
        {"text around the list", u"<en-note><div>before</div><ul><li>old</li></ul><p>after</p></en-note>"_s,
         u"<en-note><div>before</div>"_s + list + u"<p>after</p></en-note>"_s},
        {"a numbered list made in Evernote", u"<en-note><OL><li>x</li></OL></en-note>"_s,
         u"<en-note>"_s + list + u"</en-note>"_s},
        {"nested lists of the same name", u"<en-note><ul><li>a<ul><li>b</li></ul></li></ul><ul>keep</ul></en-note>"_s,
         u"<en-note>"_s + list + u"<ul>keep</ul></en-note>"_s},
        {"a stray closing tag first", u"<en-note></ul>x<ul><li>a</li></ul></en-note>"_s,
         u"<en-note></ul>x"_s + list + u"</en-note>"_s},
        {"no list: written afresh", u"<en-note lang=\"other\"><div>text</div></en-note>"_s, fresh},
    };
    for (const Case &c : cases)
        EXPECT_EQ(service->buildNoteContent(doc, c.old), c.expected) << c.name;

    // A document without rows, and no document at all.
    const DocPtr empty = addDocument(u"EMPTY-0000-0000-0000-000000000000"_s);
    // Without rows no list is written at all, but the root still carries the document's ID.
    EXPECT_EQ(service->buildNoteContent(empty, {}),
              kHeader + u"\n<en-note lang=\"EMPTY-0000-0000-0000-000000000000\"></en-note>"_s);
    EXPECT_EQ(service->buildNoteContent(nullptr, {}), kHeader + u"<en-note></en-note>"_s);
    // Without a document the old content is handed back as it is, even when it is no markup.
    EXPECT_EQ(service->buildNoteContent(nullptr, u"old"_s), u"old"_s);
    // Two opening tags and one closing tag never balance, so there is no range. The next line
    // shows that a balanced block under the name ulx has none either.
    EXPECT_FALSE(KSEvernoteService::blockRange(u"ul"_s, u"<ul><ul></ul>"_s));
    EXPECT_FALSE(KSEvernoteService::blockRange(u"ulx"_s, u"<ulx></ulx>"_s));
}

TEST_F(NoteContentTest, TheDocumentIDIsTheLangOfAnENoteRootOfElevenCharactersOrMore)
{
    struct Case
    {
        QString content;
        QString id;
    };
    // The length tells an ID from a language code: "en-US" has five characters and "1234567890"
    // ten, so both give an empty ID, while the eleven of "12345678901" are taken. The root's name
    // is matched in either letter case, and a div with the same lang does not count.
    const Case cases[] = {
        {u"<en-note lang=\""_s + kDocID + u"\"/>"_s, kDocID},
        {u"<EN-NOTE lang=\"12345678901\"></EN-NOTE>"_s, u"12345678901"_s},
        {u"<en-note lang=\"en-US\"/>"_s, {}},
        {u"<en-note lang=\"1234567890\"/>"_s, {}},
        {u"<en-note/>"_s, {}},
        {u"<div lang=\""_s + kDocID + u"\"/>"_s, {}},
        {u"not markup"_s, {}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KSEvernoteService::docIDFromNoteContent(c.content), c.id) << c.content.toStdString();
}

TEST_F(NoteContentTest, NumberingIsRemovedOverEveryMarkerTheFormatterWritesAndWordsTypedInEvernote)
{
    // Every numbering text of the first levels and positions, in the styles that have one.
    for (const qint64 style : {1, 2, 3}) {
        // Level 0 gives a path of one position and level 7 a path of eight, so 3 styles, 8 levels
        // and 8 positions make 192 markers.
        for (qsizetype level = 0; level < 8; ++level) {
            // The positions go beyond 26, where one letter of the alphabet is no longer enough.
            for (const qsizetype index : {0, 1, 3, 8, 11, 25, 26, 48}) {
                // Round brackets make a list of level ones, so level 2 with index 3 becomes 1, 1,
                // 3. Braces would make a list of the two values instead.
                QList<qsizetype> path(level, 1);
                path << index;
                const QString marker =
                    KSNumeration::numberForPath(KSIndexPath(path), style);
                // With an empty marker the check below would pass without anything having been
                // removed.
                ASSERT_FALSE(marker.isEmpty());
                // The leading space is trimmed first because a marker counts only at the very
                // start of the text, as " 3 leading space" shows further down.
                EXPECT_EQ(KSEvernoteService::removeNumerationNumerationStyle(
                              KSEvernoteService::trimSpaces(u" "_s + marker + u" Title"_s), style),
                          u"Title"_s)
                    << marker.toStdString() << " style " << style;
            }
        }
    }
    struct Case
    {
        QString text;
        qint64 style;
        QString expected;
    };
    // One call takes one marker, so "I. II. two markers" keeps its "II.". In style 1 a bare number
    // is enough, in style 3 a letter needs its punctuation, and a text that is only a marker
    // becomes empty.
    const Case cases[] = {
        {u"2019 plans"_s, 1, u"plans"_s},
        {u"2019 plans"_s, 0, u"2019 plans"_s},
        {u"3."_s, 3, u""_s},
        {u"Buy milk"_s, 2, u"Buy milk"_s},
        {u" 3 leading space"_s, 1, u" 3 leading space"_s},
        {u"I. II. two markers"_s, 3, u"II. two markers"_s},
        {u"ab) lower letters"_s, 3, u"lower letters"_s},
        {u"A) mixed is no marker"_s, 3, u"A) mixed is no marker"_s},
        {u"X plain"_s, 3, u"X plain"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KSEvernoteService::removeNumerationNumerationStyle(c.text, c.style), c.expected)
            << c.text.toStdString();
}

TEST_F(NoteContentTest, ListsWrittenInEvernoteAreReadWithTheirTextStyleColourAndCheckStateInDocumentOrder)
{
    struct Case
    {
        const char *name;
        QString body;
        QStringList rows;
        bool checkboxes;
    };
    // The style belongs to the whole row, even when a part of the title has it: one bold word
    // gives 8, and strong with em gives 8 + 4 = 12. Colours written as rgb() or as a hex value
    // both become the row's colour number, here 2 and 5.
    const Case cases[] = {
        {"formatting inside a title keeps its place", u"<ul><li>Buy <b>milk</b> now</li></ul>"_s,
         {u"Buy milk now|0|8|0|"_s}, false},
        {"styles by element and by span",
         u"<ul><li><strong>a</strong><em>b</em></li><li><span style=\"text-decoration: line-through\">c</span></li>"
         u"<li><span style=\"color: rgb(255, 118, 119); text-decoration: underline\">d</span></li>"
         u"<li><font color=\"#3F9CE4\"><u><strike>e</strike></u></font></li></ul>"_s,
         {u"ab|0|12|0|"_s, u"c|0|1|0|"_s, u"d|0|2|2|"_s, u"e|0|3|5|"_s}, false},
        {"checkboxes", u"<ol><li><en-todo checked=\"TRUE\"/>done</li><li><div><en-todo/>open</div></li></ol>"_s,
         {u"done|3|0|0|"_s, u"open|0|0|0|"_s}, true},
        {"nested lists, directly and inside items",
         u"<ul><li>a<ul><li>a1</li></ul></li><ul><li>a2</li></ul><div><li>b</li></div></ul>"_s,
         {u"a|0|0|0|"_s, u"  a1|0|0|0|"_s, u"  a2|0|0|0|"_s, u"b|0|0|0|"_s}, false},
        {"a nested row's style stays its own", u"<ul><li>a<ul><li><b>b</b></li></ul></li></ul>"_s,
         {u"a|0|0|0|"_s, u"  b|0|8|0|"_s}, false},
        {"entities", u"<ul><li>a&nbsp;b &eacute;t&eacute; &amp; &lt;x&gt; &bogus;c &#x263A;</li></ul>"_s,
         {u"a\u00A0b \u00E9t\u00E9 & <x> c \u263A|0|0|0|"_s}, false},
        {"no list: the text and each division", u"<div>A</div>\n<div>B</div>"_s,
         {u"AB|0|0|0|"_s, u"A|0|0|0|"_s, u"B|0|0|0|"_s}, false},
        {"a bulleted list goes before a numbered one", u"<div>intro</div><ol><li>one</li></ol><ul><li>two</li></ul>"_s,
         {u"two|0|0|0|"_s}, false},
    };
    // The cases share one document, so each read also has to clear the rows of the case before it
    // and set the checkbox flag back.
    for (const Case &c : cases) {
        EXPECT_EQ(read(c.body), c.rows) << c.name;
        EXPECT_EQ(doc->showCheckBox(), c.checkboxes) << c.name;
    }
}

TEST_F(NoteContentTest, RowsAreMatchedByIDKeepingTheirNotesAndEveryIDStandsOnce)
{
    // The note below says nothing of a colour or a row note, so both can only come from this local
    // row.
    const RowPtr kept = addRow(doc->context(), u"kept"_s, u"KEPT"_s);
    kept->setNotes(u"note of kept"_s);
    kept->setColor(3);
    addRow(doc->context(), u"deleted in Evernote"_s, u"GONE"_s);
    // Written with this-> because the new variable is already in scope in its own initialiser and
    // hides the method.
    const QStringList read = this->read(u"<ul><li value=\"NEW\">new</li><li value=\"KEPT\">renamed</li>"
                                        u"<li value=\"KEPT\">again</li><li value=\"(null)\">typed</li></ul>"_s,
                                        true);
    // The lines below index the list, so a wrong size has to stop the test here.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0], u"NEW new|0|0|0|"_s);
    EXPECT_EQ(read[1], u"KEPT renamed|0|0|3|note of kept"_s);
    // The second item of one ID gets a fresh ID and no note; an item without one, a fresh ID.
    EXPECT_TRUE(read[2].endsWith(u" again|0|0|3|"_s)) << read[2].toStdString();
    // The repeated ID still lends its colour to the second item, but the ID itself stays with the
    // first. The value "(null)" on the fourth item counts as no ID.
    EXPECT_FALSE(read[2].startsWith(u"KEPT"_s));
    EXPECT_TRUE(read[3].endsWith(u" typed|0|0|0|"_s));
    QSet<QString> ids;
    for (const QString &line : read)
        ids.insert(line.section(u' ', 0, 0));
    EXPECT_EQ(ids.size(), 4);
    // The document is saved and its link recorded, without a mark for the next exchange.
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(doc->evernoteGUID(), u"note-guid"_s);
    EXPECT_EQ(doc->updatedInEvernote(), 1000);
    EXPECT_FALSE(doc->needToSyncWithEvernote());
}

TEST_F(NoteContentTest, ANoteThatIsNoWholeENMLDocumentLeavesTheRowsAlone)
{
    addRow(doc->context(), u"mine"_s);
    const QStringList before = rows(doc);
    // In turn: markup that is cut off, a sound document with another root, text without markup,
    // and nothing at all.
    const QString damaged[] = {
        u"<en-note><ul><li>half"_s,
        u"<div><ul><li>not en-note</li></ul></div>"_s,
        u"plain text"_s,
        u""_s,
    };
    for (const QString &content : damaged) {
        KSEvernoteNote note;
        note.guid = u"g"_s;
        note.title = u"Title from Evernote"_s;
        note.content = content;
        EXPECT_FALSE(service->updateDocWithNote(kDocID, note)) << content.toStdString();
        EXPECT_EQ(rows(doc), before) << content.toStdString();
    }
    // The title is taken from the note even though its rows are refused.
    EXPECT_EQ(doc->title(), u"Title from Evernote"_s);
    // An unknown ID and an empty one both make the read return false.
    EXPECT_FALSE(service->updateDocWithNote(u"NO-SUCH-DOC"_s, noteWith(u"<ul><li>x</li></ul>"_s)));
    EXPECT_FALSE(service->updateDocWithNote({}, noteWith(u"<ul><li>x</li></ul>"_s)));
}

TEST_F(NoteContentTest, DeepNestingIsReadWithoutRunningOutOfStack)
{
    QString body;
    // Each level opens a list inside the item before it, so the rows form one chain 1000 deep.
    const int depth = 1000;
    for (int level = 0; level < depth; ++level)
        body += u"<ul><li>r%1"_s.arg(level);
    for (int level = 0; level < depth; ++level)
        body += u"</li></ul>"_s;
    const QStringList read = this->read(body);
    EXPECT_EQ(read.size(), depth);
    // Formatting nested as deep.
    EXPECT_EQ(this->read(u"<ul><li>"_s + QString(u"<b>"_s).repeated(depth) + u"x"_s
                         + QString(u"</b>"_s).repeated(depth) + u"</li></ul>"_s),
              QStringList{u"x|0|8|0|"_s});
}

// The seeds of the note reader's fuzz target read without a crash, and a read note always leaves
// a tree whose IDs are unique.
TEST_F(NoteContentTest, TheNoteReadersFuzzCorpusReadsCleanly)
{
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/enote"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong path would give an empty list, and the loop would then pass without reading a seed.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        KSEvernoteNote note;
        note.guid = u"g"_s;
        note.content = QString::fromUtf8(file.readAll());
        // The result is ignored because a seed need not be a whole note. The document is shared by
        // all seeds, so each is read over the rows the earlier ones left.
        service->updateDocWithNote(kDocID, note);
        QSet<QString> ids;
        const KSTreeItemList all = doc->context()->allElementsArray();
        for (const KSTreeItemPtr &item : all)
            ids.insert(item->ID());
        // The set drops repeated IDs, so the two sizes differ as soon as one ID stands twice.
        EXPECT_EQ(ids.size(), all.size()) << name.toStdString();
    }
}
