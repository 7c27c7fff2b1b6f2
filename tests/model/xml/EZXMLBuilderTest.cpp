#include "model/xml/EZXMLBuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kBase = u"BaseVersion"_s;

bool dropsBase(const QString &name)
{
    return name != kBase;
}

// A file's text, parsed with the base version read past or whole.
class FileParse
{
public:
    explicit FileParse(const QByteArray &text)
    {
        QFile file(m_folder.filePath(u"document"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        file.close();
        m_fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    }
    ~FileParse() { ::close(m_fd); }

    struct Result
    {
        bool ok = false;
        bool skipped = false;
        std::string root;  // the root's indented form
        std::vector<EZXMLBuilder::ElementRange> ranges;
        QString error;
    };

    Result whole() const
    {
        EZXMLBuilder builder;
        const bool ok = builder.parseFile(m_fd, "UTF-8", &dropsBase);
        return take(builder, ok);
    }
    Result parsedWith(const EZXMLBuilder::Claim &claim, const EZXMLBuilder::FileReading &reading) const
    {
        EZXMLBuilder builder;
        const bool ok = builder.parseFile(m_fd, "UTF-8", {}, claim, reading);
        return take(builder, ok);
    }
    Result readingPast(EZXMLBuilder::FileReading reading = {}) const
    {
        reading.skippedRootChild = kBase;
        EZXMLBuilder builder;
        const bool ok = builder.parseFile(m_fd, "UTF-8", &dropsBase, {}, reading);
        return take(builder, ok);
    }

private:
    static Result take(EZXMLBuilder &builder, bool ok)
    {
        const std::unique_ptr<EZElement> root = builder.takeRootElement();
        return {ok, builder.skippedRootChild(), root ? root->prettyXMLData(0).toStdString() : std::string(),
                builder.rootChildRanges(), builder.errorString()};
    }

    QTemporaryDir m_folder;
    int m_fd = -1;
};

void expectSameRanges(const std::vector<EZXMLBuilder::ElementRange> &ranges,
                      const std::vector<EZXMLBuilder::ElementRange> &expected)
{
    ASSERT_EQ(ranges.size(), expected.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].name, expected[i].name);
        EXPECT_EQ(ranges[i].begin, expected[i].begin);
        EXPECT_EQ(ranges[i].end, expected[i].end);
    }
}

// A base version of many rows, so that its bytes cross the parser's slices and the scan's window.
QByteArray largeBase()
{
    QByteArray rows;
    for (int row = 0; rows.size() < 3 * 1024 * 1024; ++row)
        rows += "\t\t<row n=\"" + QByteArray::number(row) + "\" note='a &gt; b'>Row " + QByteArray::number(row)
              + " &amp; more</row>\n";
    return "\t<BaseVersion>\n" + rows + "\t</BaseVersion>\n";
}

}  // namespace

// The base version of a file is read past, not tokenized, and what the parse gives is what a parse
// of the whole text gives when it leaves the base version out: the root's other children, among
// them those behind it, and the range of every child. A text the scan cannot read past safely is
// parsed whole.
TEST(EZXMLBuilderTest, AFileIsParsedAsAWholeParseGivesItWithItsBaseVersionReadPast)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Document version=\"2.0\">\n"
                            "\t<VersionNumber>4</VersionNumber>\n\t<Properties><title>Mine</title></Properties>\n";
    const QByteArray tail = "\t<VersionNumber>5</VersionNumber>\n\t<Modified>0</Modified>\n</Document>\n";
    struct Case
    {
        const char *name;
        QByteArray text;
        bool skipped;
    };
    const Case cases[] = {
        {"before the version stamp", head + "\t<BaseVersion>\n\t\t<title>Base</title>\n\t</BaseVersion>\n" + tail, true},
        {"last", head + "\t<BaseVersion><title>Base</title></BaseVersion>\n</Document>\n", true},
        {"closing itself", head + "\t<BaseVersion />\n" + tail, true},
        {"holding its own name and a quoted \">\"",
         head + "\t<BaseVersion a=\"1>2\"><BaseVersion k='>'>x</BaseVersion><BaseVersion/></BaseVersion >\n" + tail,
         true},
        {"of many rows", head + largeBase() + tail, true},
        {"twice: the second is left out as it is read",
         head + "\t<BaseVersion>one</BaseVersion>\n\t<BaseVersion>two</BaseVersion>\n" + tail, true},
        {"holding a comment", head + "\t<BaseVersion><!-- </BaseVersion> --></BaseVersion>\n" + tail, false},
        {"holding CDATA", head + "\t<BaseVersion><![CDATA[</BaseVersion>]]></BaseVersion>\n" + tail, false},
        {"after a document type",
         "<!DOCTYPE Document [<!ENTITY v \"5\">]>\n<Document>\n\t<BaseVersion>x</BaseVersion>\n"
         "\t<VersionNumber>&v;</VersionNumber>\n</Document>\n",
         false},
        {"missing", head + tail, false},
        {"cut off", head + "\t<BaseVersion>\n\t\t<title>Ba", false},
        {"not the root's child", head + "\t<Properties><BaseVersion>x</BaseVersion></Properties>\n" + tail, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const FileParse file(test.text);
        const FileParse::Result whole = file.whole();
        const FileParse::Result past = file.readingPast();
        EXPECT_EQ(past.skipped, test.skipped);
        EXPECT_EQ(past.ok, whole.ok);
        EXPECT_EQ(past.root, whole.root);
        expectSameRanges(past.ranges, whole.ranges);

        // Where the caller knows the range from an earlier reading, the bytes are not read; a
        // range that does not hold the element is not taken.
        for (const EZXMLBuilder::ElementRange &range : whole.ranges) {
            if (range.name != kBase)
                continue;
            for (const qint64 shift : {0, 1, -1}) {
                SCOPED_TRACE(shift);
                EZXMLBuilder::FileReading reading;
                reading.skippedRange = std::pair(range.begin + shift, range.end + shift);
                const FileParse::Result known = file.readingPast(reading);
                EXPECT_EQ(known.ok, whole.ok);
                EXPECT_EQ(known.root, whole.root);
                expectSameRanges(known.ranges, whole.ranges);
            }
            break;
        }
    }
}

// A base version damaged inside is not seen while it is read past: the rest of the file reads.
TEST(EZXMLBuilderTest, ADamageInsideTheBaseVersionReadPastIsNotSeen)
{
    const FileParse file("<Document>\n\t<title>Mine</title>\n\t<BaseVersion>&bogus;<a></BaseVersion>\n</Document>\n");
    EXPECT_FALSE(file.whole().ok);
    const FileParse::Result past = file.readingPast();
    EXPECT_TRUE(past.ok);
    EXPECT_TRUE(past.skipped);
    EXPECT_NE(past.root.find("<Document>\n\t<title>Mine</title>\n</Document>"), std::string::npos);
}

// The reading can be stopped between slices, and tells how far it has got: up to the bytes it
// reads, which leave out a base version whose range is known.
TEST(EZXMLBuilderTest, AFileParseTellsItsProgressAndStopsWhenAsked)
{
    const QByteArray text = "<Document>\n\t<title>Mine</title>\n" + largeBase() + largeBase() + "</Document>\n";
    const FileParse file(text);
    const FileParse::Result whole = file.whole();
    ASSERT_TRUE(whole.ok);
    const EZXMLBuilder::ElementRange &base = whole.ranges.at(1);

    QList<qint64> reported;
    EZXMLBuilder::FileReading reading;
    reading.progress = [&reported](qint64 read) { reported << read; };
    reading.skippedRange = std::pair(base.begin, base.end);
    EXPECT_TRUE(file.readingPast(reading).ok);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_TRUE(std::is_sorted(reported.cbegin(), reported.cend()));
    EXPECT_EQ(reported.last(), text.size() - (base.end - base.begin));

    int asked = 0;
    reading.progress = {};
    reading.shouldStop = [&asked] { return ++asked > 3; };
    const FileParse::Result stopped = file.readingPast(reading);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, u"stopped before the end"_s);
}

// A parse of one element inside a file that gives way between its slices keeps what it parsed and
// goes on from there: asked to stop after every slice it still reaches the end, in as many calls
// as the element has slices, and builds what a parse in one go builds. A damage past the pause
// still fails it.
TEST(EZXMLBuilderTest, ARangeParseThatGivesWayGoesOnWhereItStopped)
{
    QByteArray element = "<BaseVersion>";
    for (int row = 0; row < 20000; ++row)
        element += "<item id=\"" + QByteArray::number(row) + "\"><title>row " + QByteArray::number(row) + "</title></item>";
    element += "</BaseVersion>";
    const QByteArray prefix = "<root><Other/>";
    QTemporaryDir folder;
    const QString path = folder.filePath(u"document"_s);
    for (const bool damaged : {false, true}) {
        QByteArray body = element;
        if (damaged)
            body.replace(body.size() - 200, 1, "<");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(prefix + body + "</root>");
        file.close();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        const qint64 slices = (body.size() + (1 << 16) - 1) >> 16;
        ASSERT_GE(slices, 10);

        EZXMLBuilder builder;
        int asks = 0;
        const auto everyOtherAsk = [&asks] { return ++asks % 2 == 0; };
        int calls = 0;
        EZXMLBuilder::RangeParse result = EZXMLBuilder::RangeParse::Paused;
        while (result == EZXMLBuilder::RangeParse::Paused && calls <= slices + 2) {
            result = builder.parseFileRangeResumably(fd, prefix.size(), body.size(), "UTF-8", {}, everyOtherAsk);
            ++calls;
        }
        if (damaged) {
            EXPECT_EQ(result, EZXMLBuilder::RangeParse::Failed);
            EXPECT_FALSE(builder.errorString().isEmpty());
        } else {
            ASSERT_EQ(result, EZXMLBuilder::RangeParse::Done);
            EXPECT_LE(calls, slices + 1);
            EZXMLBuilder whole;
            ASSERT_TRUE(whole.parseFileRange(fd, prefix.size(), body.size(), "UTF-8"));
            EXPECT_EQ(builder.takeRootElement()->prettyXMLData(0), whole.takeRootElement()->prettyXMLData(0));
        }
        ::close(fd);
    }
}

namespace {

// Writes down everything a claim's reader is given, leaving the elements named "built" to the
// builder; what it makes of a claimed element is an element holding that record.
class RecordingReader : public EZXMLBuilder::SubtreeReader
{
public:
    RecordingReader(QString name, std::set<std::thread::id> &threads)
        : m_name(std::move(name))
        , m_threads(threads)
    {
    }

    bool startElement(std::string_view name, const EZXMLBuilder::Attributes &attributes) override
    {
        m_threads.insert(std::this_thread::get_id());
        m_record += u"<"_s + QString::fromUtf8(name) + u" n="_s + attributes.value("n") + u">"_s;
        return name != "built";
    }
    void characters(std::string_view text) override
    {
        m_record += QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    void endElement() override { m_record += u"/"_s; }
    void element(std::unique_ptr<EZElement> element) override
    {
        m_record += u"[built "_s + written(*element) + u"]"_s;
    }
    std::unique_ptr<EZElement> finish() override
    {
        auto element = std::make_unique<EZElement>(m_name);
        element->setValue(m_record);
        return element;
    }

private:
    static QString written(const EZElement &element)
    {
        QString text = element.name() + u"("_s + element.valueForAttributeNamed(u"a"_s) + u")"_s + element.value();
        for (qsizetype i = 0; i < element.childCount(); ++i)
            text += u"{"_s + written(*element.childAt(i)) + u"}"_s;
        return text;
    }

    QString m_name;
    std::set<std::thread::id> &m_threads;
    QString m_record;
};

}  // namespace

// Claims read aside, on a helper thread while expat goes on, give their readers what a reading on
// one thread gives, in the same order: many elements (more than go over at once), texts in many
// pieces and longer than that, elements the reader leaves to the builder, claims side by side.
// A parse stopped or broken off inside a claim ends as it does on one thread, its helper gone.
TEST(EZXMLBuilderTest, ClaimsReadAsideGiveTheirReadersWhatTheyGetOnOneThread)
{
    QByteArray rows;
    for (int row = 0; rows.size() < 2 * 1024 * 1024; ++row) {
        rows += "<row n=\"" + QByteArray::number(row) + "\">Row " + QByteArray::number(row) + " &amp; more";
        if (row % 100 == 0)
            rows += "<built n=\"" + QByteArray::number(row) + "\"><x a='1'>deep</x> text</built>";
        rows += "</row>\n";
    }
    const QByteArray longText(700 * 1024, 'w');
    const QByteArray text = "<Document>\n\t<title>Mine</title>\n\t<Rows claim=\"1\">" + rows + "<long>" + longText
        + "&lt;end</long></Rows>\n\t<More claim=\"1\"><row n=\"x\">last</row></More>\n</Document>\n";
    const FileParse file(text);
    std::set<std::thread::id> threads;
    const EZXMLBuilder::Claim claim = [&threads](const QString &name, const EZXMLBuilder::Attributes &attributes,
                                                 EZXMLBuilder::Strings &)
        -> std::unique_ptr<EZXMLBuilder::SubtreeReader> {
        if (attributes.value("claim").isNull())
            return nullptr;
        return std::make_unique<RecordingReader>(name, threads);
    };
    const auto parse = [&](bool aside, const QByteArray &cut = {}, std::function<bool()> shouldStop = {}) {
        const FileParse *source = &file;
        std::unique_ptr<FileParse> damaged;
        if (!cut.isEmpty()) {
            damaged = std::make_unique<FileParse>(cut);
            source = damaged.get();
        }
        EZXMLBuilder::FileReading reading;
        reading.claimsAside = aside;
        reading.shouldStop = std::move(shouldStop);
        threads.clear();
        return source->parsedWith(claim, reading);
    };

    const FileParse::Result here = parse(false);
    ASSERT_TRUE(here.ok);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    const FileParse::Result aside = parse(true);
    ASSERT_TRUE(aside.ok);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);  // read on helpers only
    EXPECT_EQ(aside.root, here.root);
    EXPECT_NE(here.root.find("[built built() text{x(1)deep}]/"), std::string::npos) << here.root.substr(0, 400);
    EXPECT_NE(here.root.find(longText.toStdString() + "&lt;end/"), std::string::npos);

    const QByteArray broken = text.left(text.indexOf("<row n=\"9000\"")) + "<row n=\"9000\"><</row>";
    const FileParse::Result brokenHere = parse(false, broken);
    const FileParse::Result brokenAside = parse(true, broken);
    EXPECT_FALSE(brokenAside.ok);
    EXPECT_EQ(brokenAside.error, brokenHere.error);
    EXPECT_EQ(brokenAside.root, brokenHere.root);

    int asked = 0;
    const FileParse::Result stopped = parse(true, {}, [&asked] { return ++asked > 10; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, u"stopped before the end"_s);
}
