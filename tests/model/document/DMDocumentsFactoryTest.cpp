/*
 * Turns scanned file information into a tree of nodes, then loads those nodes' content from disk
 * and exports it, checking the results against real files. The fixture installs a temporary folder
 * as the documents folder shared by all KSDocumentInfo nodes, and the factory it owns makes the
 * nodes. Where content is loaded, storedDocument first writes a file, and a second node with the
 * same ID then reads it. What that second node reports about its rows and version can therefore
 * only have come from the file.
 */
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"
#include "model/xml/EZElement.h"
#include "model/xml/KSTreeItemXML.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class DMDocumentsFactoryTest : public ::testing::Test
{
protected:
    // The source is shared state and the lambda captures this, so TearDown has to replace it
    // before the fixture and its temporary folder are gone.
    void SetUp() override
    {
        KSDocumentInfo::setDocumentsFolderSource([this] { return documents.path(); });
    }
    void TearDown() override { KSDocumentInfo::setDocumentsFolderSource({}); }

    // Describes a scan result without touching the disk: nested entries stand for the directory
    // tree. Files get size 100, which the scan test reads back from the node, and folders get 0.
    static KSFileInfoPtr fileInfo(const QString &path, bool folder, QList<KSFileInfoPtr> entries = {})
    {
        auto info = KSFileInfo::fileInfo();
        info->setPath(path);
        info->setIsFolder(folder);
        info->setSize(folder ? 0 : 100);
        info->setChildItems(entries);
        return info;
    }

    // A document of the factory whose file holds one row titled after the document.
    std::shared_ptr<DMDocument> storedDocument(const QString &id, const QString &title)
    {
        auto document = std::static_pointer_cast<DMDocument>(factory.createDocument());
        document->setID(id);
        document->setTitle(title);
        auto row = DMDocumentInnerObject::rootInnerObject();
        row->setTitle(title + u" row"_s);
        document->context()->addChild(row);
        // Differs from the -1 of a node without a version, so reading 4 back proves that the file
        // was parsed.
        document->setVersionNumber(4);
        auto root = EZElement::elementWithName(u"Document"_s);
        root->addAttribute(u"version"_s, u"2.0"_s);
        KSTreeItemXML::saveSelfRecursive(*document, root.get(), true);
        // The path follows from the ID, so the ID has to be set before this point. The file is
        // flushed and closed when the local QFile is destroyed on return, so callers can open it
        // at once.
        QFile file(document->path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(root->prettyXMLData());
        return document;
    }

    QTemporaryDir documents;
    DMDocumentsFactory factory;
};

TEST_F(DMDocumentsFactoryTest, NodesFromScannedFiles)
{
    const QString id = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s;
    const QString base = documents.path();
    // One entry of each kind: settings file, document named by a bare ID, and folder. The nodes
    // keep the order of the entries, which is why the checks below can go by index 0, 1 and 2.
    auto scanned = fileInfo(base, true,
                            {fileInfo(base + u"/.app.settings"_s, false), fileInfo(base + u'/' + id, false),
                             fileInfo(base + u"/Sub"_s, true, {fileInfo(base + u"/Sub/Notes.lnd"_s, false)})});
    const KSDocumentInfoPtr root = factory.createDocWithFileInfo(scanned);
    ASSERT_TRUE(std::dynamic_pointer_cast<DMFolder>(root));
    ASSERT_EQ(root->totalChildCount(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<DMAppSettings>(root->totalChildAtIndex(0)));

    auto document = std::dynamic_pointer_cast<DMDocument>(root->totalChildAtIndex(1));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->ID(), id);
    // The content has not been read yet, so the file name has to serve as the title.
    EXPECT_EQ(document->title(), id);
    EXPECT_EQ(document->size(), 100u);
    EXPECT_TRUE(document->needsReloading());
    EXPECT_FALSE(document->modified());
    EXPECT_TRUE(document->context()); // a new root row until the content is read

    auto sub = std::dynamic_pointer_cast<DMFolder>(root->totalChildAtIndex(2));
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isGroup());
    EXPECT_EQ(sub->title(), u"Sub"_s);
    // The title drops the extension: "Notes.lnd" becomes "Notes".
    EXPECT_EQ(std::dynamic_pointer_cast<KSDocumentInfo>(sub->totalChildAtIndex(0))->title(), u"Notes"_s);
    EXPECT_FALSE(factory.createDocWithFileInfo(nullptr));
}

TEST_F(DMDocumentsFactoryTest, LoadContentReadsTheFileOnce)
{
    auto stored = storedDocument(u"DOC-A"_s, u"Plan"_s);
    // A node separate from the stored one. It shares only the ID and title, and the ID is enough
    // to lead it to the same file.
    auto node = KSTreeItem::create<DMDocument>();
    node->setID(u"DOC-A"_s);
    node->setTitle(u"Plan"_s);
    ASSERT_FALSE(node->isContentLoaded());
    {
        LogRecorder log;
        ASSERT_TRUE(node->loadContent());
        EXPECT_TRUE(log.lines().contains(u"LOAD::Loaded doc content: DOC-A"_s));
    }
    // Reading sets values on the node, yet must not leave it looking edited.
    EXPECT_FALSE(node->modified());
    EXPECT_EQ(node->versionNumber(), 4);
    ASSERT_TRUE(node->context());
    EXPECT_EQ(std::dynamic_pointer_cast<DMDocumentInnerObject>(node->context()->totalChildAtIndex(0))->title(),
              u"Plan row"_s);
    // The row tree has to point back to the node that read it, not to the one that wrote the file.
    EXPECT_EQ(node->context()->document(), node);

    // With the file gone, a second read from disk would fail, so success shows that the loaded
    // state is reused.
    QFile::remove(node->path());
    EXPECT_TRUE(node->loadContent()); // loaded already: the file is not needed
}

TEST_F(DMDocumentsFactoryTest, FolderLoadsEveryChildAndReportsFailure)
{
    storedDocument(u"DOC-B"_s, u"Kept"_s);
    auto folder = std::static_pointer_cast<DMFolder>(factory.createGroup());
    folder->setIsGroup(true);
    EXPECT_TRUE(folder->loadContent()); // nothing to load
    // The document without a file comes first, so DOC-B being loaded afterwards shows that the
    // folder carries on past a failure and reports it only in its result.
    for (const QString &id : {u"DOC-MISSING"_s, u"DOC-B"_s}) {
        auto document = KSTreeItem::create<DMDocument>();
        document->setID(id);
        document->setTitle(u"Title of "_s + id);
        folder->addChild(document);
    }
    LogRecorder log;
    EXPECT_FALSE(folder->loadContent());
    EXPECT_FALSE(std::static_pointer_cast<DMDocument>(folder->childWithId(u"DOC-MISSING"_s))->isContentLoaded());
    EXPECT_TRUE(std::static_pointer_cast<DMDocument>(folder->childWithId(u"DOC-B"_s))->isContentLoaded());
    EXPECT_TRUE(log.lines().contains(u"LOAD::Unable to load doc content: DOC-MISSING"_s));

    auto plainGroup = makeItem<KSDocumentInfo>(u"G"_s);
    EXPECT_FALSE(plainGroup->loadContent());
}

TEST_F(DMDocumentsFactoryTest, DamagedFileIsNotRead)
{
    auto stored = storedDocument(u"DOC-C"_s, u"Cut"_s);
    QFile file(stored->path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Half of the file leaves elements unclosed, so the XML cannot be parsed and the node gets no
    // root row.
    file.resize(file.size() / 2);
    file.close();
    auto node = KSTreeItem::create<DMDocument>();
    node->setID(u"DOC-C"_s);
    EXPECT_FALSE(node->loadContent());
    EXPECT_FALSE(node->context());

    // Well-formed, but without the node's item part.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Document version=\"2.0\"><VersionNumber>3</VersionNumber></Document>");
    file.close();
    EXPECT_FALSE(node->loadContent());
    // The file does contain version 3. A refused file must not leave some of its values behind, so
    // the node stays at -1.
    EXPECT_EQ(node->versionNumber(), -1);

    // Damaged only inside the base version, which loading passes over.
    auto whole = storedDocument(u"DOC-D"_s, u"Whole"_s);
    QFile wholeFile(whole->path());
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    QByteArray bytes = wholeFile.readAll();
    wholeFile.close();
    // The last occurrence of the title lies in the base version. An undeclared entity there makes
    // the XML ill-formed, and the whole file is refused although the damaged part is not needed.
    bytes.insert(bytes.lastIndexOf("Whole"), "&bogus;");
    ASSERT_TRUE(wholeFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wholeFile.write(bytes);
    wholeFile.close();
    auto damagedBase = KSTreeItem::create<DMDocument>();
    damagedBase->setID(u"DOC-D"_s);
    EXPECT_FALSE(damagedBase->loadContent());
}

TEST_F(DMDocumentsFactoryTest, ExportUsesFreeNames)
{
    QTemporaryDir target;
    auto work = std::static_pointer_cast<DMFolder>(factory.createGroup());
    work->setIsGroup(true);
    work->setTitle(u"Work"_s);
    work->addChild(storedDocument(u"P1"_s, u"Plan"_s));
    work->addChild(storedDocument(u"P2"_s, u"Plan"_s));
    work->addChild(storedDocument(u"P3"_s, u"a/b"_s));

    work->saveToPath(target.path());
    // The second export finds "Work" taken and goes to "Work 1" instead of mixing with or
    // overwriting the first.
    work->saveToPath(target.path());
    const QDir out(target.path());
    EXPECT_EQ(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{u"Work"_s, u"Work 1"_s}));
    QStringList written = QDir(out.filePath(u"Work"_s)).entryList(QDir::Files);
    // QStringList sorts by character code: a space comes before a dot, so "Plan 1.lnd" precedes
    // "Plan.lnd", and capitals come before small letters.
    written.sort();
    EXPECT_EQ(written, (QStringList{u"Plan 1.lnd"_s, u"Plan.lnd"_s, u"a_b.lnd"_s}));
    QFile copy(out.filePath(u"Work/Plan.lnd"_s));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("Plan row"));

    // Titles from elsewhere never lead out of the export folder.
    auto up = std::static_pointer_cast<DMFolder>(factory.createGroup());
    up->setIsGroup(true);
    up->setTitle(u".."_s);
    up->addChild(storedDocument(u"P4"_s, u"Escaped"_s));
    const QString inner = out.filePath(u"Work"_s);
    // The title ".." is written as "__". Used as it stands, it would lead from Work back to the
    // target folder and put Escaped.lnd beside Work, which is where the last check looks.
    up->saveToPath(inner);
    EXPECT_TRUE(QFile::exists(inner + u"/__/Escaped.lnd"_s));
    EXPECT_FALSE(QFile::exists(out.filePath(u"Escaped.lnd"_s)));
}

} // namespace
