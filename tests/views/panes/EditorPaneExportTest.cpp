/*
 * Drives the pane's export through its save panel and judges the result by the files found on
 * disk. Each test opens a stored document, asks for the panel and works on it as a user would. A
 * file may appear, or a panel close, only in a later turn of the event loop, so the tests wait for
 * that before they go on.
 */
#include "EditorPaneFixture.h"

#include "foundation/text/StringPlus.h"
#include "shell/export/LNSavePanelView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The export panel as the user drives it: a type picked in the pop-up, a name typed, Return.
TEST_F(EditorPaneTest, TypedExtensionChoosesTheTypeAndOtherNamesGetTheChosenOnes)
{
    const auto document = addDocument(QStringLiteral("Plan: Q1/Q2"), {QStringLiteral("r1"), QStringLiteral("r2")});
    pane->setDocument(document);
    main->take();
    const QByteArray ownFile = bytesOf(document->path());
    // An empty array would let the prefix check below pass for any file.
    ASSERT_FALSE(ownFile.isEmpty());
    // Indexed by the LNSaveType value, so the entries must keep the enum's order. The HTML entry
    // states its length because it holds null bytes: a 2-byte UTF-16 byte order mark and 8
    // characters of 2 bytes make 18, ending after the P.
    const QByteArray startOf[] = {
        QByteArrayLiteral("%PDF-"),                               // LNSaveTypePDF
        QByteArrayLiteral("<?xml"),                               // LNSaveTypeOPML
        ownFile,                                                  // LNSaveTypeDocument
        QByteArray("\xFF\xFE<\0!\0D\0O\0C\0T\0Y\0P\0E\0", 18),  // LNSaveTypeHTML
    };
    // In the pop-up's order, not the enum's: the position is the number of Down presses that reach
    // the type.
    const LNSaveType popUpTypes[] = {LNSaveTypeDocument, LNSaveTypeOPML, LNSaveTypePDF, LNSaveTypeHTML};
    const struct
    {
        const char *typed;
        std::optional<LNSaveType> type;  // none: the pop-up's
        const char *written;             // "%1" for the pop-up type's extension
    } names[] = {
        {"a.lnd", LNSaveTypeDocument, "a.lnd"},  {"b.OPML", LNSaveTypeOPML, "b.OPML"},
        {"c.pdf", LNSaveTypePDF, "c.pdf"},       {"d.Html", LNSaveTypeHTML, "d.Html"},
        {"e", std::nullopt, "e.%1"},             {"Plan 2.0", std::nullopt, "Plan 2.0.%1"},
    };
    QTemporaryDir folder;
    for (int index = 0; index < 4; ++index) {
        const QString subfolder = folder.filePath(QString::number(index));
        ASSERT_TRUE(QDir().mkpath(subfolder));
        for (const auto &name : names) {
            pane->saveWithUserSelectedType();
            QFileDialog *panel = pane->savePanel();
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->directory().absolutePath(), QDir::homePath());  // no documents folder here
            auto *field = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(field);
            EXPECT_EQ(field->text(), StringPlus::safeFileName(document->title()));
            panel->setDirectory(subfolder);
            auto *accessory = panel->findChild<LNSavePanelView *>();
            ASSERT_TRUE(accessory);
            QComboBox *popUp = accessory->saveTypeButton();
            popUp->setFocus();
            for (int down = 0; down < index; ++down)
                QTest::keyClick(popUp, Qt::Key_Down);
            ASSERT_EQ(accessory->saveType(), popUpTypes[index]);

            field->setFocus();
            // Selects the suggested title, so that the typed name replaces it.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QString::fromUtf8(name.typed));
            QTest::keyClick(field, Qt::Key_Return);
            // With the pop-up on OPML, "c.pdf" still gives a PDF, while "Plan 2.0" becomes OPML:
            // ".0" names no type, so the name stays whole and the extension is added.
            const LNSaveType type = name.type.value_or(popUpTypes[index]);
            const QString written = QString::fromUtf8(name.written);
            const QString path = QDir(subfolder).filePath(
                name.type ? written : written.arg(LNSaveManager::fileExtensionByType(type)));
            QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(path), qPrintable(path), 5000);
            // The next round needs a new panel, with its pop-up back on the first type.
            QTRY_VERIFY(!pane->savePanel());
            EXPECT_EQ(bytesOf(path).left(startOf[type].size()), startOf[type]) << index << ' ' << name.typed;
            // The listed name also shows a changed case, which exists() misses on a file system
            // that ignores case.
            EXPECT_EQ(QDir(subfolder).entryList(QDir::Files), QStringList(QFileInfo(path).fileName()));
            QFile::remove(path);
        }
    }
    // Exports in the document's own type record willCopy: "a.lnd" under each of the 4 pop-up
    // types, "e" and "Plan 2.0" only while the pop-up is on that type, so 6 in all.
    EXPECT_EQ(main->take().count(QStringLiteral("willCopy Plan: Q1/Q2")), 2 + 4);
}

// The name completed with the type's extension is the one the panel asks about replacing.
TEST_F(EditorPaneTest, CompletedNameIsTheOneOfferedForReplacing)
{
    pane->setDocument(addDocument(QStringLiteral("Plan"), {QStringLiteral("r1")}));
    QTemporaryDir folder;
    // "Plan" gets this name from the pop-up's first type, which the test leaves chosen.
    const QString earlier = folder.filePath(QStringLiteral("Plan.lnd"));
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("earlier export") == 14);
    file.close();
    pane->saveWithUserSelectedType();
    QFileDialog *panel = pane->savePanel();
    ASSERT_TRUE(panel);
    panel->setDirectory(folder.path());
    auto *field = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), u"Plan"_s);

    // The question is modal: it is answered from the event loop it runs.
    QString question;
    // Declared after the string its handler writes to, so the timer is destroyed first. It polls
    // because the Return press below may not come back until the box is closed.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                question = box->text();
                // Escape declines, so the earlier file must keep its bytes and the panel must stay
                // open.
                QTest::keyClick(box, Qt::Key_Escape);
                answer.stop();
            }
        }
    });
    answer.start(10);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!question.isEmpty());
    EXPECT_TRUE(question.contains(u"Plan.lnd"_s)) << question.toStdString();
    EXPECT_EQ(bytesOf(earlier), QByteArray("earlier export"));
    ASSERT_TRUE(pane->savePanel());
    QMetaObject::invokeMethod(pane->savePanel(), "reject");
    QTRY_VERIFY(!pane->savePanel());
}

TEST_F(EditorPaneTest, ExportPanelCancelAndOtherTypesWriteNothing)
{
    pane->setDocument(addDocument(QStringLiteral("Plan"), {QStringLiteral("r1")}));
    QTemporaryDir folder;
    // Cancel writes nothing.
    pane->saveWithUserSelectedType();
    ASSERT_TRUE(pane->savePanel());
    // Gives the panel a full path, so that cancelling has a file it could have written.
    pane->savePanel()->selectFile(folder.filePath(QStringLiteral("e.opml")));
    QMetaObject::invokeMethod(pane->savePanel(), "reject");
    QTRY_VERIFY(!pane->savePanel());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("e.opml"))));

    // Types other than the panel's do nothing.
    for (const LNSaveType type : {LNSaveTypePDF, LNSaveTypeOPML, LNSaveTypeDocument, LNSaveTypeHTML}) {
        pane->saveWithType(type);
        EXPECT_FALSE(pane->savePanel()) << type;
    }
    // The same pane does open a panel for this type, so the types above are what kept it away.
    pane->saveWithType(LNSaveTypeUserSelected);
    EXPECT_TRUE(pane->savePanel());
    QMetaObject::invokeMethod(pane->savePanel(), "reject");
}
