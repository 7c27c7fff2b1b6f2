// The sizes that the sync status shows for a document left out for its size.

#include "sync/KSSyncLimits.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KSSyncLimitsTest, SizesShowOneDecimalBelowAHundredOfTheirUnit)
{
    const QLocale c = QLocale::c();
    // Units are steps of 1024: 100000 / 1024 is 97.66 and shows as 97.7 kB. 99 MB and 1000 bytes
    // still shows a decimal, while 256 MB has reached a hundred and shows none. Half of 5 GB gives
    // 2.5 GB.
    const QList<QPair<qint64, QString>> sizes = {{1000, u"1000 bytes"_s},
                                                 {100000, u"97.7 kB"_s},
                                                 {qint64(99) * 1024 * 1024 + 1000, u"99.0 MB"_s},
                                                 {qint64(256) * 1024 * 1024, u"256 MB"_s},
                                                 {qint64(1) << 30, u"1.0 GB"_s},
                                                 {(qint64(5) << 30) / 2, u"2.5 GB"_s}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(KSSyncLimits::sizeText(bytes, c), text) << bytes;

    // tooLargeText takes no locale and follows the process-wide default, hence the comma in "1,0
    // GB". The limit of 256 MB has no decimal in either locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(KSSyncLimits::tooLargeText(u"Plan"_s, qint64(1) << 30),
              u"Plan is too large to sync (1,0 GB; the limit is 256 MB)"_s);
    QLocale::setDefault(c);
    EXPECT_EQ(KSSyncLimits::tooLargeText(u"Plan"_s, qint64(1) << 30),
              u"Plan is too large to sync (1.0 GB; the limit is 256 MB)"_s);
}
