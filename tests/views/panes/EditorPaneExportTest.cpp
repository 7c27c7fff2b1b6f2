#include "EditorPaneFixture.h"

#include "foundation/text/StringPlus.h"
#include "views/export/LNSavePanelView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(EditorPaneTest, ExportWritesTheTypeChosenInThePanelWhateverTheExtension)
{
    const auto document = addDocument(QStringLiteral("Plan: Q1/Q2"), {QStringLiteral("r1"), QStringLiteral("r2")});
    pane->setDocument(document);
    main->take();
    const QByteArray ownFile = bytesOf(document->path());
    ASSERT_FALSE(ownFile.isEmpty());
    QTemporaryDir folder;
    const struct
    {
        int popUpIndex;
        const char *fileName;
        const char *extension;
        QByteArray startsWith;
    } cases[] = {
        {0, "a.html", "lnd", ownFile},
        {1, "b.pdf", "opml", QByteArrayLiteral("<?xml")},
        {2, "c.lnd", "pdf", QByteArrayLiteral("%PDF-")},
        {3, "d.opml", "html", QByteArray("\xFF\xFE<\0u\0l\0>\0", 10)},
    };
    for (const auto &c : cases) {
        pane->saveWithUserSelectedType();
        QFileDialog *panel = pane->savePanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->nameFilters(), QStringList(LNSavePanelView::allTypesNameFilter()));
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), StringPlus::safeFileName(document->title()));
        // A name without an extension gets the shown type's; the panel opens in the documents
        // folder, here (none in the test's home) in the home folder.
        EXPECT_EQ(panel->defaultSuffix(), u"lnd"_s);
        EXPECT_EQ(panel->directory().absolutePath(), QDir::homePath());
        auto *accessory = panel->findChild<LNSavePanelView *>();
        ASSERT_TRUE(accessory);
        accessory->saveTypeButton()->setCurrentIndex(c.popUpIndex);
        emit accessory->saveTypeButton()->activated(c.popUpIndex);
        EXPECT_EQ(panel->defaultSuffix(), QLatin1String(c.extension));

        const QString path = folder.filePath(QString::fromLatin1(c.fileName));
        panel->selectFile(path);
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
        EXPECT_EQ(bytesOf(path).left(c.startsWith.size()), c.startsWith) << c.fileName;
        QTRY_VERIFY(!pane->savePanel());
    }
    EXPECT_EQ(main->take(), QStringList(QStringLiteral("willCopy Plan: Q1/Q2")));

    // Cancel writes nothing.
    pane->saveWithUserSelectedType();
    ASSERT_TRUE(pane->savePanel());
    pane->savePanel()->selectFile(folder.filePath(QStringLiteral("e.opml")));
    QMetaObject::invokeMethod(pane->savePanel(), "reject");
    QTRY_VERIFY(!pane->savePanel());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("e.opml"))));

    // Types other than the panel's do nothing.
    for (const LNSaveType type : {LNSaveTypePDF, LNSaveTypeOPML, LNSaveTypeDocument, LNSaveTypeHTML}) {
        pane->saveWithType(type);
        EXPECT_FALSE(pane->savePanel()) << type;
    }
    pane->saveWithType(LNSaveTypeUserSelected);
    EXPECT_TRUE(pane->savePanel());
    QMetaObject::invokeMethod(pane->savePanel(), "reject");
}
