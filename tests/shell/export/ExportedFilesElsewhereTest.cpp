// The exported OPML and HTML files as other programs read them: xmllint for the OPML, a real
// browser (headless Chromium, on its own empty profile in the test's folder) for the HTML page.
#include "ExportFixture.h"

#include "platform/KSScheduler.h"
#include "shell/export/LNFileEditorOutlineViewModelExport.h"

#include <QDir>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace Export = LNFileEditorOutlineViewModelExport;

namespace {

// The outline of both tests: an empty row with a child, markup characters, text beyond ASCII,
// a note of two lines, checked rows and a coloured one.
struct SampleOutline : ExportOutline
{
    SampleOutline()
        : ExportOutline(QStringLiteral(R"(
            Plain
            Empty
              Q&A
            Grüße
              Done .
          )"),
                        QStringLiteral("Plans & \"ideas\" ✓"))
    {
        root()->beginLoading();
        row(QStringLiteral("Empty"))->setTitle(QString());
        row(QStringLiteral("Q&A"))->setTitle(QStringLiteral("Q&A <b> \"quoted\" 'it' 日本"));
        row(QStringLiteral("Grüße"))->setColor(2);
        row(QStringLiteral("Done"))->setNotes(QStringLiteral("first line\nsecond line"));
        root()->endLoading();
        check({QStringLiteral("Done")});
    }

    // The titles in document order.
    static QStringList titles()
    {
        return {QStringLiteral("Plain"), QString(), QStringLiteral("Q&A <b> \"quoted\" 'it' 日本"),
                QStringLiteral("Grüße"), QStringLiteral("Done")};
    }

    // Written by the export command's writing step, as the save panel calls it.
    QString exported(const QString &fileName, LNSaveType type)
    {
        const QString file = path(fileName);
        QObject context;
        KSScheduler scheduler(&context);
        std::optional<bool> written;
        Export::saveFileWithUrlSaveType(model, QUrl::fromLocalFile(file), type, scheduler,
                                        [&written](bool ok) { written = ok; });
        EXPECT_EQ(waitFor(written), true) << fileName.toStdString();
        return file;
    }
};

QString xpath(const QString &file, const QString &expression)
{
    return run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
}

// Chromium without a sandbox (tests may run as root), a GPU, or any network: it looks up no name.
QString chromium(const QString &profile, const QStringList &arguments)
{
    return run(QStringLiteral("chromium"),
               QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                           QStringLiteral("--disable-gpu"),
                           QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                           QStringLiteral("--disable-background-networking"),
                           QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                           QStringLiteral("--disable-dev-shm-usage"),
                           QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                           QStringLiteral("--user-data-dir=") + profile}
                   + arguments,
               60000);
}

}  // namespace

TEST(ExportedFilesElsewhereTest, XmllintReadsEveryRowOfTheOpmlAsTyped)
{
    SampleOutline t;
    const QString file = t.exported(QStringLiteral("plan.opml"), LNSaveTypeOPML);
    run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});

    const QStringList titles = SampleOutline::titles();
    EXPECT_EQ(xpath(file, QStringLiteral("count(//body//outline)")).trimmed(), QString::number(titles.size()));
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QString text = xpath(file, QStringLiteral("string((//body//outline)[%1]/@text)").arg(i + 1));
        EXPECT_EQ(text.chopped(text.endsWith(u'\n') ? 1 : 0), titles.at(i)) << i;
    }
    // The empty row is present with an empty text; nothing reads "(null)".
    EXPECT_EQ(xpath(file, QStringLiteral("count(//outline[@text=''])")).trimmed(), u"1");
    EXPECT_FALSE(readAll(file).contains("(null)"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(//head/title)")).trimmed(), u"Plans & \"ideas\" ✓");
    EXPECT_EQ(xpath(file, QStringLiteral("string(//outline[@text='Done']/@_note)")).trimmed(),
              u"first line\nsecond line");
    EXPECT_EQ(xpath(file, QStringLiteral("string(//outline[@text='Done']/@_status)")).trimmed(), u"checked");
}

TEST(ExportedFilesElsewhereTest, BrowserShowsTheHtmlPageAsTheOutline)
{
    SampleOutline t;
    t.configure(0, true);
    const QString file = t.exported(QStringLiteral("plan.html"), LNSaveTypeHTML);
    const QString profile = t.path(QStringLiteral("chromium-profile"));
    const QString url = QUrl::fromLocalFile(file).toString();

    // What the browser made of the bytes: the title and every row, read in UTF-16, in order, and a
    // disabled checkbox per row, checked for the checked ones.
    const QString dom = chromium(profile, {QStringLiteral("--dump-dom"), url});
    EXPECT_TRUE(dom.contains(u"<title>Plans &amp; \"ideas\" ✓</title>")) << dom.toStdString();
    qsizetype previous = -1;
    for (const QString &title : SampleOutline::titles()) {
        if (title.isEmpty())
            continue;
        QString shown = title;
        shown.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
        const qsizetype at = dom.indexOf(shown + QStringLiteral("</"));
        EXPECT_GT(at, previous) << title.toStdString() << '\n' << dom.toStdString();
        previous = at;
    }
    EXPECT_EQ(dom.count(u"<input type=\"checkbox\" disabled=\"disabled\">"), 3) << dom.toStdString();
    EXPECT_EQ(dom.count(u"<input type=\"checkbox\" checked=\"checked\" disabled=\"disabled\">"), 2);
    EXPECT_FALSE(dom.contains(u"en-todo"));
    EXPECT_TRUE(dom.contains(u"first line"));

    // What it draws, kept for a reviewer: dark text, and the coloured row in its colour.
    const QString shots = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    const QString png = shots + QStringLiteral("/export-html-in-chromium.png");
    QFile::remove(png);
    chromium(profile, {QStringLiteral("--screenshot=") + png, QStringLiteral("--window-size=640,360"),
                       QStringLiteral("--hide-scrollbars"), url});
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    int red = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            dark += pixel.lightness() < 80;
            red += pixel.red() > 200 && pixel.green() < 160 && pixel.blue() < 160;  // #FF7677
        }
    }
    EXPECT_GT(dark, 200);
    EXPECT_GT(red, 20);
}
