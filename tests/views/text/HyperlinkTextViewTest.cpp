#include "views/text/HyperlinkTextView.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "views/kit/OpenLinkURL.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Records the addresses the program opens and the log, for the length of a test.
class OpenedURLs
{
public:
    OpenedURLs()
    {
        setURLOpener([this](const QUrl &url) { urls << url.toString(); });
        KSLog::setSink([this](const QString &message) { log << message; });
    }
    ~OpenedURLs()
    {
        setURLOpener({});
        KSLog::setSink(nullptr);
    }
    QStringList urls;
    QStringList log;
};

// A shown view of the given width holding `text`, with [start, start + length) linked to `url`.
std::unique_ptr<HyperlinkTextView> linkedView(const QString &text, int start, int length, const QString &url,
                                              int width = 400)
{
    auto view = std::make_unique<HyperlinkTextView>();
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setPlainText(text);
    view->addLink(start, length, url);
    view->resize(width, 120);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

// The middle of the character at `position`, in viewport coordinates.
QPoint linkCharacterCentre(const HyperlinkTextView &view, int position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    const QRect left = view.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = view.cursorRect(cursor);
    return QPoint((left.x() + right.x()) / 2, left.center().y());
}

void click(HyperlinkTextView &view, const QPoint &point)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

}  // namespace

TEST(HyperlinkTextViewTest, AClickOnTheLastTwoCharactersOfTheTextNeverOpensALink)
{
    OpenedURLs opened;
    // "see example": the link runs to the end of the text.
    auto view = linkedView(QStringLiteral("see example"), 4, 7, QStringLiteral("https://example.com/"));
    const struct
    {
        int position;
        bool opens;
    } cases[] = {{2, false}, {4, true}, {8, true}, {9, false}, {10, false}};
    for (const auto &c : cases) {
        opened.urls.clear();
        click(*view, linkCharacterCentre(*view, c.position));
        EXPECT_EQ(opened.urls.size(), c.opens ? 1 : 0) << "character " << c.position;
    }
    EXPECT_EQ(view->hyperlinkURLForPoint(linkCharacterCentre(*view, 5)), "https://example.com/");
}

TEST(HyperlinkTextViewTest, ALinkWrappedOverTwoLinesIsALinkOnBothLines)
{
    OpenedURLs opened;
    const QString link = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    auto view = linkedView(QStringLiteral("go ") + link + QStringLiteral(" and more text after it"), 3,
                           int(link.size()), QStringLiteral("https://example.com/wrapped"), 160);
    const QList<HyperlinkTextView::HyperlinkInfo> infos = view->hyperlinkInfos();
    ASSERT_GE(infos.size(), 2);
    for (const HyperlinkTextView::HyperlinkInfo &info : infos) {
        EXPECT_EQ(info.position, 3);
        EXPECT_EQ(info.length, link.size());
        EXPECT_EQ(info.url, "https://example.com/wrapped");
    }
    EXPECT_LT(infos[0].rect.bottom(), infos[1].rect.bottom());  // one rectangle per line

    for (const HyperlinkTextView::HyperlinkInfo &info : infos) {
        const QPoint middle = info.rect.center().toPoint();
        QTest::mouseMove(view->viewport(), middle);
        EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        click(*view, middle);
    }
    EXPECT_EQ(opened.urls, QStringList(infos.size(), "https://example.com/wrapped"));

    // Off the link the cursor is the arrow of a text that takes no clicks.
    QTest::mouseMove(view->viewport(), linkCharacterCentre(*view, 0));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(HyperlinkTextViewTest, AClickPastTheEndOfALineIsNotOnTheLinkThatEndsIt)
{
    OpenedURLs opened;
    auto view = linkedView(QStringLiteral("link\nand a plain line after it"), 0, 4, QStringLiteral("https://example.com/"));
    const QPoint onLink = linkCharacterCentre(*view, 1);
    click(*view, QPoint(view->viewport()->width() - 10, onLink.y()));
    EXPECT_TRUE(opened.urls.isEmpty());
    click(*view, onLink);
    EXPECT_EQ(opened.urls, QStringList({"https://example.com/"}));
}

TEST(HyperlinkTextViewTest, OnlyWebAndMailLinksReachTheOpener)
{
    OpenedURLs opened;
    for (const QString &url : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("data:text/html,<script>alert(1)</script>")}) {
        auto view = linkedView(QStringLiteral("click this link please"), 6, 9, url);
        click(*view, linkCharacterCentre(*view, 8));
    }
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(opened.log.size(), 3);

    const struct
    {
        const char *url;
        bool openable;
    } cases[] = {
        {"https://example.com/a?b=1", true}, {"HTTP://Example.com", true},     {"mailto:someone@example.com", true},
        {"http:///no-host", false},          {"ftp://example.com/file", false}, {"lintavo://open?id=1", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isOpenableLinkURL(QUrl(QString::fromUtf8(c.url))), c.openable) << c.url;

    // A refused link is logged without what its query, user or fragment may hide.
    opened.log.clear();
    EXPECT_FALSE(openLinkURL(QUrl(QStringLiteral("ftp://user:secret@example.com/path?token=secret#secret"))));
    ASSERT_EQ(opened.log.size(), 1);
    EXPECT_TRUE(opened.log[0].contains(QLatin1String("ftp://example.com/path"))) << opened.log[0].toStdString();
    EXPECT_FALSE(opened.log[0].contains(QLatin1String("secret"))) << opened.log[0].toStdString();
}
