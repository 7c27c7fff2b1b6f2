/*
 * Checks which archive DocInfoArchFactory chooses for a node, a file path or an XML text, and that
 * the first-format archive can read an old document. The choices are compared by address:
 * fileArch() of the shared instance is the reference for the current format, and null means that
 * there is no archive for the input.
 */
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/archive/DocInfoArchFactory.h"
#include "model/archive/KSArchDelegate.h"
#include "model/document/KSDocumentInfo.h"
#include "model/archive/KSDocumentInfoXML.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DocInfoArchFactoryTest, DocumentNodesAndFilesGetTheSharedArchive)
{
    FileInfoArch *shared = DocInfoArchFactory::instance().fileArch();
    auto document = KSTreeItem::create<KSDocumentInfo>();
    auto folderNode = KSTreeItem::create<KSDocumentInfo>();
    folderNode->setIsGroup(true);
    EXPECT_EQ(DocInfoArchFactory::archForDocInfo(document.get()), shared);
    EXPECT_EQ(DocInfoArchFactory::archForDocInfo(folderNode.get()), nullptr);
    EXPECT_EQ(DocInfoArchFactory::archForDocInfo(nullptr), nullptr);

    QTemporaryDir folder;
    QFile file(folder.filePath(u"D1"_s));
    // An empty file is enough: the choice by path asks for an existing file, not for readable
    // content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(DocInfoArchFactory::archForFile(file.fileName()), shared);
    EXPECT_EQ(DocInfoArchFactory::archForFile(folder.path()), nullptr);
    EXPECT_EQ(DocInfoArchFactory::archForFile(folder.filePath(u"missing"_s)), nullptr);
    EXPECT_EQ(DocInfoArchFactory::archForFile(QString()), nullptr);
}

TEST(DocInfoArchFactoryTest, ATextWithoutFormatVersionGetsTheFirstFormatArchive)
{
    KSArch *current = DocInfoArchFactory::archForXMLContent(u"<Document version=\"2.0\"><ID>x</ID></Document>"_s);
    EXPECT_EQ(current, DocInfoArchFactory::instance().fileArch());
    KSArch *first = DocInfoArchFactory::archForXMLContent(u"<Document><ChildItems/></Document>"_s);
    // A null pointer would also differ from the current archive and pass the next check, so it is
    // ruled out first.
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, current);
    // Text that is not XML also gets the first-format archive, so a non-null result does not mean
    // that the text can be loaded. Only the null string gives none.
    EXPECT_EQ(DocInfoArchFactory::archForXMLContent(u"not xml"_s), first);
    EXPECT_EQ(DocInfoArchFactory::archForXMLContent(QString()), nullptr);
}

TEST(DocInfoArchFactoryTest, TheFirstFormatArchiveReadsAnOldDocument)
{
    // MainItem stands for the root and does not become a row: its child "Buy milk" is expected
    // directly under the context, which then has one child.
    const QString text = u"<Document><Outline><MainItem><Title>Main</Title><ChildItems>"
                         "<ChildItem><Title>Buy milk</Title></ChildItem>"
                         "</ChildItems></MainItem></Outline></Document>"_s;
    auto document = KSTreeItem::create<DMDocument>();
    document->setContext(DMDocumentInnerObject::rootInnerObject());
    KSDocumentInfoXML xml(document);
    ASSERT_TRUE(DocInfoArchFactory::archForXMLContent(text)->loadObjectFromXMLString(&xml, text));
    // Stops here on a wrong count, as the next check dereferences the child at index 0.
    ASSERT_EQ(document->context()->totalChildCount(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<DMDocumentInnerObject>(document->context()->totalChildAtIndex(0))->title(),
              u"Buy milk"_s);
}

TEST(DocInfoArchFactoryTest, TheDelegateGoesToTheCurrentFormatArchiveOnly)
{
    KSArchDelegate delegate;
    DocInfoArchFactory::setArchsDelegate(&delegate);
    EXPECT_EQ(DocInfoArchFactory::instance().fileArch()->delegate(), &delegate);
    // "<Document/>" has no version attribute, so it selects the first-format archive, whose
    // delegate must still be null.
    EXPECT_EQ(DocInfoArchFactory::archForXMLContent(u"<Document/>"_s)->delegate(), nullptr);
}
