/*
 * Covers the two sharing services: Email, which builds a mailto link and hands it to the opener of
 * KSWorkspace, and Copy, which sets the clipboard. A RecordingOpener replaces the process-wide
 * opener for the length of a test, so links are collected and no mail program starts. It has to
 * exist before performWithItems() is called.
 */
#include "platform/KSSharingService.h"
#include "platform/KSWorkspace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Records every address opened while it lives, in place of the desktop.
struct RecordingOpener
{
    // The installed lambda holds this, so the object must stay where it was made. It is installed
    // before opened is constructed, hence no address may be opened during construction.
    RecordingOpener()
        : previous(KSWorkspace::setURLOpener([this](const QUrl &url) { opened << url; }))
    {
    }
    // Puts back the opener found at the start, so openers that overlap must end in reverse order.
    ~RecordingOpener() { KSWorkspace::setURLOpener(previous); }

    KSWorkspace::URLOpener previous;
    QList<QUrl> opened;
};

// Searches a new list on each call, and the shared pointer keeps the match alive after that list
// is gone. Null if no title fits.
std::shared_ptr<KSSharingService> serviceTitled(const QString &title)
{
    for (const std::shared_ptr<KSSharingService> &service : KSSharingService::sharingServices()) {
        if (service->title() == title)
            return service;
    }
    return nullptr;
}

}  // namespace

TEST(KSSharingServiceTest, TheListIsEmailThenCopyAndEachCallMakesNewServices)
{
    const auto first = KSSharingService::sharingServices();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->title(), QStringLiteral("Email"));
    EXPECT_EQ(first[1]->title(), QStringLiteral("Copy"));
    first[0]->setSubject(QStringLiteral("Mine"));
    // The subject set on the first list's service must not show in a service from a later list.
    EXPECT_TRUE(KSSharingService::sharingServices()[0]->subject().isEmpty());
}

// Every reserved character stays inside its value: the link decodes back to the same title and
// text, with "Subject" before "body", and the opener gets exactly the bytes that were built.
TEST(KSSharingServiceTest, EmailOpensAMailLinkWhoseValuesDecodeBackWhole)
{
    // Unencoded, & and = would split the value, # would start a fragment, + could be read as a
    // space, and the lone % could pass for an escape.
    const QString subject = QStringLiteral("Plan & review? 100% #1 = a+b/c;d:e@f,g [h] 'i' \"j\" <k> \u00c4\u00df");
    // The literal %20 must come back as three characters and not as a space, and the last line
    // must not turn into items of its own.
    const QString text = QStringLiteral("line 1\nline 2\r\n\ttabbed & more=less?#frag%20 \U0001F600 ~._-") +
                         QStringLiteral("\nbody=evil&Subject=other");
    RecordingOpener opener;
    const auto email = serviceTitled(QStringLiteral("Email"));
    ASSERT_TRUE(email);
    email->setSubject(subject);
    email->performWithItems({text});

    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl link = opener.opened.first();
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(link.path().isEmpty());
    EXPECT_EQ(link.toEncoded(), KSSharingService::mailURLWithSubjectBody(subject, text).toEncoded());
    const QByteArray encoded = link.toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:?Subject=")) << encoded.constData();
    // One & between the two items and one = in each: those within the values are encoded and do
    // not count.
    EXPECT_EQ(encoded.count('&'), 1) << encoded.constData();
    EXPECT_EQ(encoded.count('='), 2) << encoded.constData();
    EXPECT_FALSE(encoded.contains('#') || encoded.contains('+') || encoded.contains('\n'));

    const QUrlQuery query(link);
    // Full decoding turns %25 back into % too, which the comparison with the original strings
    // needs.
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, QStringLiteral("Subject"));
    EXPECT_EQ(items[0].second, subject);
    EXPECT_EQ(items[1].first, QStringLiteral("body"));
    EXPECT_EQ(items[1].second, text);
}

TEST(KSSharingServiceTest, EmailOfNothingIsAnEmptyMessageAndSeveralItemsGoOnePerLine)
{
    RecordingOpener opener;
    const auto email = serviceTitled(QStringLiteral("Email"));
    email->performWithItems({});
    email->performWithItems({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0].toEncoded(), QByteArray("mailto:?Subject=&body="));
    // The newline stands between the items only, as %0A, with none after b.
    EXPECT_EQ(opener.opened[1].toEncoded(), QByteArray("mailto:?Subject=&body=a%0Ab"));
}

TEST(KSSharingServiceTest, CopyPutsThePlainTextOnTheClipboardAndOpensNothing)
{
    RecordingOpener opener;
    const auto copy = serviceTitled(QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    // Only a mail has a place for the subject: the clipboard must hold the item alone.
    copy->setSubject(QStringLiteral("Title"));
    copy->performWithItems({QStringLiteral("First & <b>not bold</b>\nSecond")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First & <b>not bold</b>\nSecond"));
    EXPECT_TRUE(opener.opened.isEmpty());
}
