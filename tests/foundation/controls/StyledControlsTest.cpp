/*
 * Checks how the styled controls turn a name and a style into an image, and how they recolour
 * themselves when the style manager switches. The button is followed from its highlight rule,
 * through its data source, to the fallback that appends "_dark". A recording data source shows
 * which names are asked for and in what order, and images are recognised by their pixmap cache
 * key. The last test puts styled controls on a panel and checks that the window is readable in
 * both styles.
 */
#include "support/ReadableScreenshot.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/design/ViewPlus.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/controls/KSSearchFieldDesignSupported.h"
#include "foundation/controls/KSTextFieldDesignSupported.h"
#include "foundation/controls/KSViewDesignSupported.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Records every name the button asks for; answers with the "_dark" rule's result when `answer`.
class RecordingDataSource : public KSDesignSupportedButtonDataSource
{
public:
    std::optional<QString> buttonImageName(KSDesignSupportedButton *,
                                                                                 const QString &name,
                                                                                 KSDesignStyle style) override
    {
        // An entry joins the name and the style's number, so asking for "check_icon_white" in the
        // dark style is recorded as "check_icon_white:1".
        asked << QStringLiteral("%1:%2").arg(name).arg(style);
        if (!answer)
            return std::nullopt;
        return *answer;
    }

    QStringList asked;
    // Three cases: no value means no answer, a name replaces the button's own choice, and a null
    // string held inside is an answer that leaves the button without an image.
    std::optional<QString> answer;
};

bool shows(const QPixmap &shown, const QString &name)
{
    // Copies of one pixmap share a cache key, so equal keys mean the same stored image without
    // comparing pixels. The null check is needed because two missing images would also have equal
    // keys.
    return !shown.isNull() && shown.cacheKey() == KSImageStore::image(name).cacheKey();
}

}  // namespace

TEST(StyledControlsTest, ImagesAreFoundByName)
{
    EXPECT_FALSE(KSImageStore::image(QStringLiteral("pull")).isNull());
    EXPECT_FALSE(KSImageStore::image(QStringLiteral("pull_dark")).isNull());
    EXPECT_TRUE(KSImageStore::image(QStringLiteral("no such image")).isNull());
    EXPECT_TRUE(KSImageStore::image(QString()).isNull());
}

TEST(StyledControlsTest, ButtonHighlightRule)
{
    struct Case
    {
        const char *name;
        bool highlighted;
        const char *result;
    };
    // Highlighting appends "_white" unless the name already ends with it. Without a highlight, a
    // name ending in "_white" loses every "_white" it contains, so "a_white_b_white" becomes
    // "a_b", while "a_white_b" does not end with it and stays whole.
    const Case cases[] = {
        {"b", false, "b"},
        {"b", true, "b_white"},
        {"a_white_b_white", false, "a_b"},
        {"a_white_b_white", true, "a_white_b_white"},
        {"a_white_b", false, "a_white_b"},
        {"a_white_b", true, "a_white_b_white"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KSDesignSupportedButton::stateImageName(QString::fromLatin1(c.name), c.highlighted),
                  QString::fromLatin1(c.result))
            << c.name << " " << c.highlighted;
    EXPECT_TRUE(KSDesignSupportedButton::stateImageName(QString(), true).isNull());
}

TEST(StyledControlsTest, ButtonAsksForHighlightThenStyleAndOnlyWhenTheHighlightChanges)
{
    RecordingDataSource source;
    KSDesignSupportedButton button;
    button.setDataSource(&source);
    button.setImageName(QStringLiteral("check_icon"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    // Drops the questions asked during set-up and the style switch, so that only those caused by
    // the highlight are compared.
    source.asked.clear();

    button.setHighlighted(true);
    EXPECT_EQ(source.asked, (QStringList{"check_icon_white:1", ":1"}));  // image, then the unset alternate
    // Setting the value it already has must not ask again, so the count stays at two.
    button.setHighlighted(true);
    EXPECT_EQ(source.asked.size(), 2);

    // Without an answer the "_dark" rule names the image; with one, the answer does.
    button.setHighlighted(false);
    EXPECT_TRUE(shows(button.image(), QStringLiteral("check_icon_dark")));
    source.answer = QStringLiteral("pull");
    // The name is unchanged, but setting it again makes the button consult the source, which is
    // how the new answer takes effect.
    button.setImageName(QStringLiteral("check_icon"));
    EXPECT_TRUE(shows(button.image(), QStringLiteral("pull")));
    source.answer = QString();
    button.setImageName(QStringLiteral("check_icon"));
    EXPECT_TRUE(button.image().isNull());
}

TEST(StyledControlsTest, ButtonShowsTheAlternateImageWhilePressed)
{
    KSDesignSupportedButton button;
    button.setImageName(QStringLiteral("check_icon"));
    button.setAlternativeImageName(QStringLiteral("pull"));
    EXPECT_TRUE(shows(button.image(), QStringLiteral("check_icon")));
    EXPECT_TRUE(shows(button.alternateImage(), QStringLiteral("pull")));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    // No setter is called after the switch: the style change alone resolves both names again.
    EXPECT_TRUE(shows(button.image(), QStringLiteral("check_icon_dark")));
    EXPECT_TRUE(shows(button.alternateImage(), QStringLiteral("pull_dark")));
}

TEST(StyledControlsTest, ImageViewFollowsTheStyleAndAnUnsetNameClearsTheImage)
{
    KSImageViewDesignSupported view;
    view.setImageName(QStringLiteral("pull"));
    EXPECT_TRUE(shows(view.pixmap(), QStringLiteral("pull")));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_TRUE(shows(view.pixmap(), QStringLiteral("pull_dark")));
    // The view must be listed once. Setting a name and changing style may not register it a second
    // time.
    EXPECT_EQ(KSDesignStyleManager::instance().customItemsArray().count(&view), 1);

    KSImageViewDesignSupported unnamed;
    // The pixmap is given directly, with no name behind it. The next style change resolves the
    // unset name to nothing and clears it.
    unnamed.setPixmap(KSImageStore::image(QStringLiteral("pull")));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    EXPECT_TRUE(unnamed.pixmap().isNull());
}

TEST(StyledControlsTest, SearchFieldIsNeverNarrowerThan80AndTakesTheStyleColours)
{
    KSSearchFieldDesignSupported field;
    // A requested width of 50 is raised to 80, while 120 is above the minimum and is kept.
    field.setGeometry(0, 0, 50, 22);
    EXPECT_EQ(field.width(), 80);
    field.setGeometry(0, 0, 120, 22);
    EXPECT_EQ(field.width(), 120);

    // These are read before a style is set here, so the test relies on the light style being in
    // force when it starts.
    EXPECT_EQ(ColorPlus::hex(field.borderColor()), 0xCECECEu);
    EXPECT_EQ(ColorPlus::hex(field.textAreaColor()), 0xFFFFFFu);
    EXPECT_EQ(ColorPlus::hex(field.palette().color(QPalette::Text)), 0x3C3C3Cu);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    EXPECT_EQ(ColorPlus::hex(field.borderColor()), 0x525A61u);
    EXPECT_EQ(ColorPlus::hex(field.textAreaColor()), 0x37424Bu);
    EXPECT_EQ(ColorPlus::hex(field.palette().color(QPalette::Text)), 0xABAEBCu);
}

namespace {

// A panel of styled controls on a background that follows the style, as a window would.
class StyledPanel : public KSViewDesignSupported
{
public:
    StyledPanel()
    {
        auto *layout = new QVBoxLayout(this);
        auto *search = new KSSearchFieldDesignSupported;
        search->setPlaceholderText(QStringLiteral("Search"));
        search->setText(QStringLiteral("groceries"));
        m_password = new KSTextFieldDesignSupported;
        m_password->setText(QStringLiteral("secret"));
        auto *image = new KSImageViewDesignSupported;
        image->setImageName(QStringLiteral("check_icon"));
        auto *button = new KSDesignSupportedButton;
        button->setImageName(QStringLiteral("pull"));
        layout->addWidget(search);
        layout->addWidget(m_password);
        layout->addWidget(image);
        layout->addWidget(button);
        setFixedSize(220, 150);
        // Registered once the children exist, so that applying the style finds m_password.
        registerDesignItem();
    }

    void applyDesignStyle(KSDesignStyle style) override
    {
        const bool dark = style == KSDesignStyleDark;
        ViewPlus::setBackgroundColor(this, ColorPlus::colorWithHEX(dark ? 0x2B353D : 0xF0F0F0));
        // The panel colours this field itself, with the same dark values the search field is
        // tested for above. The pointer starts null, so a call before the field is made changes
        // the background only.
        if (m_password) {
            m_password->setTextAreaColor(ColorPlus::colorWithHEX(dark ? 0x37424B : 0xFFFFFF));
            m_password->setBorderColor(ColorPlus::colorWithHEX(dark ? 0x525A61 : 0xCECECE));
            QPalette palette = m_password->palette();
            palette.setColor(QPalette::Text, ColorPlus::colorWithHEX(dark ? 0xABAEBC : 0x3C3C3C));
            m_password->setPalette(palette);
        }
    }

private:
    KSTextFieldDesignSupported *m_password = nullptr;
};

}  // namespace

TEST(StyledControlsTest, ScreenshotsInBothStyles)
{
    StyledPanel panel;
    panel.show();
    QCoreApplication::processEvents();
    ReadableScreenshot::expectReadableWindow(&panel, QStringLiteral("styled-controls-light"));
    // The panel from the first shot is kept, so the dark shot also proves that controls already on
    // screen change with the style.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
    ReadableScreenshot::expectReadableWindow(&panel, QStringLiteral("styled-controls-dark"));
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
