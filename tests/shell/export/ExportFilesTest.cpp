// The files of the export command: OPML, HTML and the document file, the temporary paths, and the
// writing step that picks the format by the save panel's type.
#include "ExportFixture.h"

#include "foundation/system/KSPaths.h"
#include "platform/KSScheduler.h"
#include "shell/export/LNFileEditorOutlineViewModelExport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace Export = LNFileEditorOutlineViewModelExport;

namespace {

QString opmlOf(ExportOutline &t)
{
    const QString path = t.path(QStringLiteral("out.opml"));
    EXPECT_TRUE(Export::saveToOpmlFileWithPath(t.model, path));
    return QString::fromUtf8(readAll(path));
}

QString expansionStateOf(ExportOutline &t)
{
    const QString opml = opmlOf(t);
    const qsizetype start = opml.indexOf(u"<expansionState>") + 16;
    return opml.mid(start, opml.indexOf(u"</expansionState>") - start);
}

}  // namespace

// ---- OPML -----------------------------------------------------------------------------------------

// Other programs read an empty text as it stands: nothing in it, never "(null)".
TEST(OpmlExportTest, EmptyDocument)
{
    ExportOutline t{QString(), QString()};
    EXPECT_EQ(opmlOf(t), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                        "<opml version=\"1.0\">\n"
                                        "\t<head>\n"
                                        "\t\t<title></title>\n"
                                        "\t\t<expansionState></expansionState>\n"
                                        "\t</head>\n"
                                        "\t<body />\n"
                                        "</opml>\n"));
}

TEST(OpmlExportTest, GroupsNotesChecksAndEntities)
{
    ExportOutline t(QStringLiteral(R"(
        A
          B .
          C -
            D
        Q&A
    )"),
                    QStringLiteral("Plans <2027>"));
    t.check({QStringLiteral("B")});
    t.setNote(QStringLiteral("Q&A"), QStringLiteral("x & \"y\"\nz"));
    EXPECT_EQ(opmlOf(t), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                        "<opml version=\"1.0\">\n"
                                        "\t<head>\n"
                                        "\t\t<title>Plans &lt;2027&gt;</title>\n"
                                        "\t\t<expansionState>0</expansionState>\n"
                                        "\t</head>\n"
                                        "\t<body>\n"
                                        "\t\t<outline text=\"A\" _status=\"indeterminate\">\n"
                                        "\t\t\t<outline text=\"B\" _status=\"checked\" />\n"
                                        "\t\t\t<outline text=\"C\">\n"
                                        "\t\t\t\t<outline text=\"D\" />\n"
                                        "\t\t\t</outline>\n"
                                        "\t\t</outline>\n"
                                        "\t\t<outline text=\"Q&amp;A\" _note=\"x &amp; &quot;y&quot;&#10;z\" />\n"
                                        "\t</body>\n"
                                        "</opml>\n"));
}

TEST(OpmlExportTest, ExpansionStateCountsEveryRow)
{
    const struct
    {
        const char *outline;
        const char *hidden;  // a row hidden by a search, or ""
        const char *expected;
    } cases[] = {
        // Rows inside a collapsed group are counted, so E keeps its number 4.
        {"A\n  B\nC -\n  D\nE\n  F", "", "0,4"},
        // An expanded group whose only child is hidden is not listed.
        {"A\n  B\nC\n  D\n  E", "B", "2"},
        {"A\nB\nC", "", ""},
        {"A\n  B\n    C\n      D", "", "0,1,2"},
    };
    for (const auto &c : cases) {
        ExportOutline t(QString::fromLatin1(c.outline));
        if (*c.hidden)
            t.row(QString::fromLatin1(c.hidden))->setIsHidden(true);
        EXPECT_EQ(expansionStateOf(t), QString::fromLatin1(c.expected)) << c.outline;
    }
}

TEST(OpmlExportTest, UnwritablePathLeavesNoFileAndLogs)
{
    ExportOutline t(QStringLiteral("A"));
    LogRecorder log;
    const QString path = t.path(QStringLiteral("missing/out.opml"));
    EXPECT_FALSE(Export::saveToOpmlFileWithPath(t.model, path));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(u"ERROR::OPML file save: ")) << log.lines().first().toStdString();
}

TEST(OpmlExportTest, TemporaryPathsStayInTheTemporaryFolder)
{
    const struct
    {
        const char *name;
        const char *fileName;  // "" when refused
    } cases[] = {
        {"Plan", "Plan"}, {"a/b", "a_b"}, {"../up", ".._up"}, {"", ""}, {".", ""}, {"..", ""}, {"*?", "__"},
    };
    const QString folder = KSPaths::temporaryPath();
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString expected = QString::fromLatin1(c.fileName);
        for (const auto &[path, extension] : {std::pair{Export::opmlDocumentPathWithName(name), ".opml"},
                                              std::pair{Export::pdfDocumentPathWithName(name), ".pdf"}}) {
            if (expected.isEmpty()) {
                EXPECT_EQ(path, QString()) << c.name;
                continue;
            }
            EXPECT_EQ(path, folder + u'/' + expected + QLatin1String(extension)) << c.name;
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath()) << c.name;
        }
    }
    ExportOutline t(QStringLiteral("A"));
    const QString written = Export::saveToOpmlFileWithName(t.model, QStringLiteral("Plan"));
    EXPECT_EQ(written, Export::opmlDocumentPathWithName(QStringLiteral("Plan")));
    EXPECT_TRUE(readAll(written).contains("<outline text=\"A\" />"));
    EXPECT_EQ(Export::saveToOpmlFileWithName(t.model, QStringLiteral("..")), QString());
}

// ---- HTML -----------------------------------------------------------------------------------------

TEST(HtmlExportTest, Utf16PageWithMarkupOfTitlesAndNotesEncoded)
{
    ExportOutline t(QStringLiteral(R"(
        A<b>
          C .
    )"),
                    QStringLiteral("Q&A <2027>"));
    t.configure(2, true);
    t.setNote(QStringLiteral("C"), QStringLiteral("<script>alert(1)</script> ü"));
    const QString path = t.path(QStringLiteral("out.html"));
    ASSERT_TRUE(Export::saveToHtmlFileWithPath(t.model, path));
    const QByteArray data = readAll(path);
    ASSERT_TRUE(data.startsWith("\xFF\xFE")) << "UTF-16 with a byte-order mark, little-endian here";
    QStringDecoder decoder(QStringConverter::Utf16);
    const QString html = decoder.decode(data);
    EXPECT_FALSE(decoder.hasError());
    EXPECT_EQ(html, QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-16\"/>\n"
                                   "<title>Q&amp;A &lt;2027&gt;</title>\n</head>\n<body>\n"
                                   "<ul>\n"
                                   "<li type=\"disc\" value=\"A&lt;b&gt;\">"
                                   "<input type=\"checkbox\" disabled=\"disabled\"/> 1 A&lt;b&gt;</li>\n"
                                   "<li style=\"list-style: none; display: inline\">\n<ul>\n"
                                   "<li type=\"circle\" value=\"C\">"
                                   "<input type=\"checkbox\" disabled=\"disabled\"/> 1.1 C</li>\n"
                                   "<font color=\"#9d9d9d\"><note> &lt;script&gt;alert(1)&lt;/script&gt; ü "
                                   "</note> </font>"
                                   "</ul>\n</li>\n"
                                   "</ul>\n</body>\n</html>\n"));
}

TEST(HtmlExportTest, RowFilterFollowsTheDocumentsHideOptions)
{
    // Rows: U unchecked with nothing checked below, P unchecked with a checked row below, K checked.
    ExportOutline t(QStringLiteral(R"(
        U
          U1 .
        P
          P1 .
          P2 .
        K
          K1 .
    )"));
    t.check({QStringLiteral("P1"), QStringLiteral("K1")});
    const struct
    {
        bool hideChecked;
        bool hideUnchecked;
        const char *kept;
    } cases[] = {
        {false, false, "U P K"},
        {true, false, "U P"},
        {false, true, "P K"},
        {true, true, "P"},
    };
    for (const auto &c : cases) {
        t.document->beginLoading();
        t.document->setHideCheckedElements(c.hideChecked);
        t.document->setHideUncheckedElements(c.hideUnchecked);
        t.document->endLoading();
        QStringList kept;
        for (const QString &id : {QStringLiteral("U"), QStringLiteral("P"), QStringLiteral("K")}) {
            if (Export::shouldAddRowToHtml(*t.document, *t.row(id)))
                kept << id;
        }
        EXPECT_EQ(kept.join(u' '), QLatin1String(c.kept)) << c.hideChecked << c.hideUnchecked;
    }
    // In the file, a row left out takes its children with it.
    const QString path = t.path(QStringLiteral("out.html"));
    ASSERT_TRUE(Export::saveToHtmlFileWithPath(t.model, path));
    const QString html = QStringDecoder(QStringConverter::Utf16).decode(readAll(path));
    EXPECT_TRUE(html.contains(u"value=\"P2\"")) << html.toStdString();
    EXPECT_FALSE(html.contains(u"value=\"K1\"")) << html.toStdString();
    EXPECT_FALSE(html.contains(u"value=\"U1\"")) << html.toStdString();
}

// ---- the document file ----------------------------------------------------------------------------

namespace {

std::optional<bool> copyTo(ExportOutline &t, const QString &target)
{
    std::optional<bool> result;
    Export::copyDocumentFileToPath(t.model, target, [&result](bool written) { result = written; });
    return waitFor(result);
}

}  // namespace

TEST(DocumentFileExportTest, CopiesReplacesAndRefusesItsOwnFile)
{
    ExportOutline t(QStringLiteral("A"));
    const QString source = t.path(QStringLiteral("doc.lnd"));
    const QByteArray bytes("<document>the saved rows</document>");
    ASSERT_TRUE(writeAll(source, bytes));
    t.document->setPath(source);
    LogRecorder log;

    // A new file and an existing, longer one are replaced whole by the source's bytes.
    const QString target = t.path(QStringLiteral("copy.lnd"));
    EXPECT_EQ(copyTo(t, target), true);
    EXPECT_EQ(readAll(target), bytes);
    ASSERT_TRUE(writeAll(target, QByteArray(200, 'x')));
    EXPECT_EQ(copyTo(t, target), true);
    EXPECT_EQ(readAll(target), bytes);

    // The document's own file, however it is spelled, is refused and left as it is.
    ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("x"))));
    for (const QString &self : {source, t.path(QStringLiteral("./doc.lnd")), t.path(QStringLiteral("x/../doc.lnd"))}) {
        log.clear();
        EXPECT_EQ(copyTo(t, self), false) << self.toStdString();
        EXPECT_EQ(readAll(source), bytes);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(u"ERROR::")) << log.lines().first().toStdString();
    }
}

TEST(DocumentFileExportTest, UnreadableSourceLeavesTheTargetAsItWas)
{
    ExportOutline t(QStringLiteral("A"));
    t.document->setPath(t.path(QStringLiteral("never-saved.lnd")));
    const QString target = t.path(QStringLiteral("copy.lnd"));
    ASSERT_TRUE(writeAll(target, "earlier export"));
    EXPECT_EQ(copyTo(t, target), false);
    EXPECT_EQ(readAll(target), QByteArray("earlier export"));
}

// ---- the writing step of the export command --------------------------------------------------------

namespace {

QList<QMessageBox *> alertsWithTitle(const QString &title)
{
    QList<QMessageBox *> alerts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && box->text() == title)
            alerts << box;
    }
    return alerts;
}

}  // namespace

TEST(SaveFileWithUrlTest, TheSaveTypeDecidesTheFormatNotTheExtension)
{
    ExportOutline t(QStringLiteral("A"));
    ASSERT_TRUE(writeAll(t.path(QStringLiteral("doc.lnd")), "<document/>"));
    t.document->setPath(t.path(QStringLiteral("doc.lnd")));
    QObject context;
    KSScheduler scheduler(&context);
    const struct
    {
        const char *fileName;
        LNSaveType type;
        const char *startsWith;  // "" when nothing is written
    } cases[] = {
        {"a.pdf", LNSaveTypeOPML, "<?xml"},
        {"b.opml", LNSaveTypePDF, "%PDF-"},
        {"c.html", LNSaveTypeDocument, "<document/>"},
        {"d.lnd", LNSaveTypeHTML, "\xFF\xFE<\0!\0D\0O\0C\0"},
        {"e.pdf", LNSaveTypeUserSelected, ""},
        {"f.pdf", LNSaveType(9), ""},
    };
    for (const auto &c : cases) {
        const QString path = t.path(QString::fromLatin1(c.fileName));
        std::optional<bool> result;
        Export::saveFileWithUrlSaveType(t.model, QUrl::fromLocalFile(path), c.type, scheduler,
                                        [&result](bool written) { result = written; });
        EXPECT_EQ(waitFor(result), *c.startsWith != 0) << c.fileName;
        const QByteArray expected = c.type == LNSaveTypeHTML ? QByteArray(c.startsWith, 10) : QByteArray(c.startsWith);
        EXPECT_EQ(readAll(path).left(expected.size()), expected) << c.fileName;
        EXPECT_EQ(QFileInfo::exists(path), !expected.isEmpty()) << c.fileName;
    }
}

TEST(SaveFileWithUrlTest, PathsWithoutAFolderAlertOneSecondLater)
{
    ExportOutline t(QStringLiteral("A"));
    KSManualClock clock;
    QObject context;
    KSScheduler scheduler(&context);
    const QString title = QStringLiteral("Could't save at this path");
    const struct
    {
        QUrl url;
        bool refused;
    } cases[] = {
        {QUrl(QStringLiteral("file:///plan.opml")), true},
        {QUrl(QStringLiteral("plan.opml")), true},
        {QUrl(QStringLiteral("https://example.com/plan.opml")), true},
        {QUrl(), true},
        {QUrl::fromLocalFile(t.path(QStringLiteral("plan.opml"))), false},
    };
    for (const auto &c : cases) {
        std::optional<bool> result;
        Export::saveFileWithUrlSaveType(t.model, c.url, LNSaveTypeOPML, scheduler,
                                        [&result](bool written) { result = written; });
        EXPECT_EQ(waitFor(result), !c.refused) << c.url.toString().toStdString();
        clock.advance(999);
        EXPECT_TRUE(alertsWithTitle(title).isEmpty()) << c.url.toString().toStdString();
        clock.advance(1);
        const QList<QMessageBox *> alerts = alertsWithTitle(title);
        EXPECT_EQ(alerts.size(), c.refused ? 1 : 0) << c.url.toString().toStdString();
        qDeleteAll(alerts);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/plan.opml")));
}
