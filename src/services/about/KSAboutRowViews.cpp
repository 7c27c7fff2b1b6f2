/*
 * Builds the rows of the about window from labels and buttons at pixel positions and paints their
 * grounds and bottom lines. Action, header and app rows are filled through setDataSource, which
 * calls the virtual updateContent; that asks the source for texts and images, passing the view so
 * that the source can tell the rows apart. The title and follow-us rows need no source and take
 * their content in the constructor. Text colours are fixed in palettes at construction, while
 * grounds and separators look up the current style at each paint.
 */
#include "services/about/KSAboutRowViews.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/system/BundleAppParameters.h"
#include "services/analytics/KSAnalytics.h"
#include "services/contact/KSDaltrine.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// QLabel draws its text in the WindowText role. The palette is copied and put back so that the
// label's other roles stay as they were.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The base font must be sized in points: pointSizeF() is -1 for a font set in pixels.
QFont scaledFont(const QFont &base, qreal factor, bool bold)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// The texts are at the system's size, as the rest of the program's (only the name is larger):
// the title row's lines are measured in its fonts and stand in the middle of the row, which grows
// where they need more than its 67 points.
QFont titleNameFont(const QFont &base)
{
    return scaledFont(base, 1.25, true);
}

constexpr int kTitleMargin = 3;  // at least, above the name and above the separator line

}  // namespace

// --- Colours ---

KSAboutColours KSAboutColours::forStyle(KSDesignStyle style)
{
    // The braces fill the struct in its declaration order: band, text, secondary, separator, row,
    // selectedRow. A style other than dark gets the light set.
    const auto hex = &ColorPlus::colorWithHEX;
    if (style == KSDesignStyleDark)
        return {hex(0x2E373E), hex(0xDCDFE2), hex(0xA9B1B8), hex(0x4A555E), hex(0x354048), hex(0x3F4B55)};
    return {hex(0xF3F3F3), hex(0x505050), hex(0x6B6B6B), hex(0xC1C1C1), QColor(Qt::white), hex(0xE9E9E9)};
}

KSAboutColours KSAboutColours::current()
{
    return forStyle(KSDesignStyleManager::instance().designStyle());
}

// --- Separator and base ---

KSAboutSeparatorBaseView::KSAboutSeparatorBaseView(QWidget *parent)
    : QWidget(parent)
{
    // The line lies over the row's bottom pixels and would otherwise take the mouse events there
    // from the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KSAboutSeparatorBaseView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), KSAboutColours::current().separator);
}

KSAboutBaseView::KSAboutBaseView(QWidget *parent)
    : QWidget(parent)
    , m_separator(new KSAboutSeparatorBaseView(this))
{
    m_separator->setObjectName(u"separator"_s);
}

// updateContent is virtual, so this has to run after the constructor of the derived row has
// finished. With a null source the rows keep the content they had, because their casts give null.
void KSAboutBaseView::setDataSource(KSAboutBaseViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    updateContent();
}

void KSAboutBaseView::fillBackground(const QColor &color)
{
    // Paints straight onto the widget, so it may be called from a paintEvent only.
    QPainter(this).fillRect(rect(), color);
}

void KSAboutBaseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The qualified call gives the widget's real height. A plain height() would find the static
    // one of this class, which answers 0, and put the line at -1, out of sight.
    m_separator->setGeometry(0, QWidget::height() - 1, width(), 1);
    // The separator is made before the labels of the derived rows, which therefore stack above it
    // until it is raised.
    m_separator->raise();
}

QLabel *KSAboutBaseView::makeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Without this QLabel guesses the format and renders a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, KSAboutColours::current().text);
    return label;
}

// --- Title ---

KSAboutTitleView::KSAboutTitleView(QWidget *parent)
    : KSAboutBaseView(parent)
    , m_appNameLabel(makeLabel(this, u"appNameLabel"_s))
    , m_copyrightLabel(makeLabel(this, u"copyrightLabel"_s))
    , m_versionLabel(makeLabel(this, u"versionLabel"_s))
{
    m_appNameLabel->setFont(titleNameFont(font()));
    setTextColor(m_versionLabel, KSAboutColours::current().secondary);
    m_appNameLabel->setText(BundleAppParameters::appName());
    m_versionLabel->setText(BundleAppParameters::fullVersionDescription());
    m_copyrightLabel->setText(KSDaltrine::copyrightString());
    m_copyrightLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int nameHeight = QFontMetrics(m_appNameLabel->font()).height();
    const int lineHeight = fontMetrics().height();
    // Centres the block of lines in the row without its separator pixel. With a name 20 high,
    // lines of 16 and a one-line notice the text takes 52, the row 67, and top is (66 - 52) / 2 =
    // 7.
    const int top = (KSAboutTitleView::height() - 1 - textHeight()) / 2;
    m_appNameLabel->setGeometry(16, top, 320, nameHeight);
    m_versionLabel->setGeometry(16, top + nameHeight, 320, lineHeight);
    m_copyrightLabel->setGeometry(16, top + nameHeight + lineHeight, 320, copyrightLines() * lineHeight);
}

int KSAboutTitleView::copyrightLines()
{
    // An empty notice still counts as one line.
    return int(KSDaltrine::copyrightString().count(u'\n')) + 1;
}

int KSAboutTitleView::textHeight()
{
    const QFont font = QApplication::font();  // the row's, which takes the application's
    return QFontMetrics(titleNameFont(font)).height() + (1 + copyrightLines()) * QFontMetrics(font).height();
}

int KSAboutTitleView::height()
{
    // The last 1 is the separator. A name 20 high, lines of 16 and a two-line notice need 20 + 3 *
    // 16 = 68, so the row grows to 3 + 68 + 3 + 1 = 75.
    return std::max(67, kTitleMargin + textHeight() + kTitleMargin + 1);
}

void KSAboutTitleView::paintEvent(QPaintEvent *)
{
    fillBackground(KSAboutColours::current().band);
}

// --- Action ---

KSAboutActionView::KSAboutActionView(QWidget *parent)
    : KSAboutBaseView(parent)
    , m_imageView(new QLabel(this))
    , m_title(makeLabel(this, u"title"_s))
{
    m_imageView->setObjectName(u"imageView"_s);
    m_imageView->setGeometry(16, 7, 20, 20);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(48, 0, 280, KSAboutActionView::height() - 1);
}

void KSAboutActionView::updateContent()
{
    // The source interfaces derive virtually from the base, and a static_cast cannot go down from
    // a virtual base. A source of another kind, or none, gives null and leaves the row unfilled.
    auto *source = dynamic_cast<KSAboutActionViewDataSource *>(dataSource());
    if (!source)
        return;
    const QString imageName = source->imageNameForActionView(this);
    // A null name means no image, and the label keeps its pixmap; the title is set in either case.
    if (!imageName.isNull())
        m_imageView->setPixmap(KSImageStore::image(imageName));
    m_title->setText(source->titleForActionView(this));
}

// --- Header ---

KSAboutHeaderView::KSAboutHeaderView(QWidget *parent)
    : KSAboutBaseView(parent)
    , m_titleTextField(makeLabel(this, u"titleTextField"_s))
{
    m_titleTextField->setFont(scaledFont(font(), 1.0, true));
    m_titleTextField->setGeometry(16, 0, 300, KSAboutHeaderView::height() - 1);
}

void KSAboutHeaderView::updateContent()
{
    if (auto *source = dynamic_cast<KSAboutHeaderViewDataSource *>(dataSource()))
        m_titleTextField->setText(source->titleForAboutHeaderView(this));
}

void KSAboutHeaderView::paintEvent(QPaintEvent *)
{
    fillBackground(KSAboutColours::current().band);
}

// --- Follow us ---

KSFollowUsView::KSFollowUsView(QWidget *parent)
    : KSAboutBaseView(parent)
{
    // The index is the service type that urlWithType and openServiceWithType take; the name serves
    // as both object name and image name.
    static const char *const names[] = {"facebook", "twitter", "youtube"};
    int shown = 0;
    for (int type = 0; type < 3; ++type) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(names[type]));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(KSImageStore::image(QString::fromLatin1(names[type])));
        button->setIconSize(QSize(32, 32));
        // Counts the visible buttons, not the types, so that a missing page leaves no gap: with
        // Facebook and YouTube set, they stand at 16 and 64, and the hidden Twitter button does
        // not matter.
        button->setGeometry(16 + shown * 48, 12, 36, 36);
        // A button whose page is not set would open nothing.
        const bool hasPage = KSDaltrine::urlWithType(type).isValid();
        button->setVisible(hasPage);
        shown += hasPage ? 1 : 0;
        m_buttons[type] = button;
    }
    connect(m_buttons[0], &QPushButton::clicked, this, &KSFollowUsView::faceBookButtonPressed);
    connect(m_buttons[1], &QPushButton::clicked, this, &KSFollowUsView::twitterButtonPressed);
    connect(m_buttons[2], &QPushButton::clicked, this, &KSFollowUsView::youtubeButtonPressed);
}

namespace {

// The label is a fixed word, not a translated one, so the events of different languages count
// together. It is sent after the press whether or not a page opened.
void sendFollowEvent(const QString &label)
{
    KSAnalytics::instance().sendEvent(u"About"_s, u"Clicked"_s, label);
}

}  // namespace

void KSFollowUsView::faceBookButtonPressed()
{
    openServiceWithType(0);
    sendFollowEvent(u"Facebook"_s);
}

void KSFollowUsView::twitterButtonPressed()
{
    openServiceWithType(1);
    sendFollowEvent(u"Twitter"_s);
}

void KSFollowUsView::youtubeButtonPressed()
{
    openServiceWithType(2);
    sendFollowEvent(u"Youtube"_s);
}

// Makes the same test as the constructor does for its buttons, so the about window can drop the
// whole row when it would be empty.
bool KSFollowUsView::hasAnyService()
{
    for (int type = 0; type < 3; ++type) {
        if (KSDaltrine::urlWithType(type).isValid())
            return true;
    }
    return false;
}

void KSFollowUsView::openServiceWithType(int type)
{
    // Looked up again at the press, not remembered from construction.
    const QUrl url = KSDaltrine::urlWithType(type);
    if (url.isValid())
        openURLInWorkspace(url);
}

// --- App ---

KSAboutAppView::KSAboutAppView(QWidget *parent)
    : KSAboutBaseView(parent)
    , m_appIcon(new QLabel(this))
    , m_appTitle(makeLabel(this, u"appTitle"_s))
    , m_appDescription(makeLabel(this, u"appDescription"_s))
{
    m_appIcon->setObjectName(u"appIcon"_s);
    // The icon is stretched to the label's 44 by 44 whatever the size of the image.
    m_appIcon->setScaledContents(true);
    m_appTitle->setFont(scaledFont(font(), 1.0, true));
    setTextColor(m_appDescription, KSAboutColours::current().secondary);
    m_appDescription->setWordWrap(true);
    m_appDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void KSAboutAppView::updateContent()
{
    auto *source = dynamic_cast<KSAboutAppViewDataSource *>(dataSource());
    if (!source)
        return;
    const QImage image = source->imageForAppView(this);
    if (!image.isNull())
        m_appIcon->setPixmap(QPixmap::fromImage(image));
    m_appTitle->setText(source->titleForAppView(this));
    m_appDescription->setText(source->descriptionForAppView(this));
}

// The texts follow the row's width, which is known only once the table has sized the row. The base
// class call is needed to place the separator.
void KSAboutAppView::resizeEvent(QResizeEvent *event)
{
    KSAboutBaseView::resizeEvent(event);
    // Whole pixels already: the text stays where it is drawn sharp.
    m_appIcon->setGeometry(16, 8, 44, 44);
    const int lineHeight = fontMetrics().height();
    m_appTitle->setGeometry(72, 8, width() - 88, lineHeight);
    // The 9 is the 8 above the title and the separator pixel: with lines of 16 the description
    // gets 60 - 9 - 16 = 35, room for two lines. In the width, 88 is the left 72 and a right
    // margin of 16.
    m_appDescription->setGeometry(72, 8 + lineHeight, width() - 88, KSAboutAppView::height() - 9 - lineHeight);
}
