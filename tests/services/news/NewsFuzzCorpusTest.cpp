// Replays the seed corpus of the fuzz target `news` through its round trip.
#include "../../../fuzz/NewsRoundTrip.h"

#include "foundation/system/BundleAppParameters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Passes each file through the round trip whole and then cut short in steps of seven bytes: a
// reply of 20 bytes is also tried at lengths 0, 7 and 14.
TEST(NewsFuzzCorpusTest, EveryReplyOfTheCorpusIsStoredAndComesBackUnchanged)
{
    BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"}});
    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/news"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A missing or empty directory would otherwise let the test pass without checking anything.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        const QByteArray bytes = file.readAll();
        // No value means that the round trip succeeded; otherwise the text says what went wrong.
        const std::optional<QString> failure = newsRoundTripFailure(bytes);
        EXPECT_FALSE(failure) << qPrintable(name) << ": " << qPrintable(failure.value_or(QString()));
        // Every prefix too: a reply cut off anywhere.
        for (qsizetype length = 0; length < bytes.size(); length += 7)
            EXPECT_FALSE(newsRoundTripFailure(bytes.left(length))) << qPrintable(name) << " cut at " << length;
    }
}
