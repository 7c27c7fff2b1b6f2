/*
 * Builds the popover of style buttons and colour circles and keeps the shown style and colour as
 * its own state. The setters store a value and pass it to the controls if they exist; loadView
 * replays the stored values into newly built ones. Clicks go the other way: the handlers update
 * the state first and then tell the delegate. Text colours run from 1 to 6 but circle indexes from
 * 0 to 5, so each crossing between them adds or subtracts 1.
 */
#include "shell/formatting/LNFontStyleViewController.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/ViewPlus.h"
#include "shell/formatting/FormattingImages.h"

#include <QWidget>

namespace {

// The popover's layout: a row of five 30 x 26 buttons, a separator line under it and the colour
// row at the bottom.
constexpr int margin = 10;
constexpr int buttonWidth = 30;
constexpr int buttonHeight = 26;
constexpr int buttonGap = 8;
constexpr int buttonCount = 5;
// 5 * 30 + 4 * 8 = 182, which makes the view 202 wide with both margins.
constexpr int contentWidth = buttonCount * buttonWidth + (buttonCount - 1) * buttonGap;
constexpr int viewWidth = contentWidth + 2 * margin;
constexpr int separatorY = margin + buttonHeight + 9;
constexpr int colorRowY = separatorY + 10;
constexpr int colorRowHeight = 22;
// The separator lies at 10 + 26 + 9 = 45 and the colour row at 55, so the height is 55 + 22 + 10 =
// 87.
constexpr int viewHeight = colorRowY + colorRowHeight + margin;

}  // namespace

LNFontStyleViewController::LNFontStyleViewController(QObject *parent)
    : KSViewController(parent)
{
}

LNFontStyleViewController::~LNFontStyleViewController()
{
    // The view's controls call back into this controller: they go while it is still whole.
    delete m_contentView;
}

void LNFontStyleViewController::setFontStyle(LNFontStyleMask style)
{
    m_fontStyle = style;
    showFontStyle();
}

void LNFontStyleViewController::showFontStyle()
{
    // Without a view the stored mask is enough; loadView shows it later.
    if (!m_contentView)
        return;
    for (KSDesignSupportedButton *button : buttons()) {
        const auto tag = LNFontStyleMask(button->property("tag").toULongLong());
        // The clear button is checkable like the others, so a click can leave it on; testing its
        // tag here turns it off again.
        button->setChecked(tag != LNFontStyleClear && (m_fontStyle & tag));
    }
}

void LNFontStyleViewController::setColorIndex(qint64 color)
{
    // Colour 3 becomes index 2; 0, 7 and KSNotFound all become -1.
    m_colorIndex = color >= 1 && color <= colorCount ? color - 1 : -1;
    // The control's own value for no selection is KSNotFound, not the -1 kept here.
    if (m_colorControl)
        m_colorControl->setSelectedIndex(m_colorIndex >= 0 ? m_colorIndex : KSNotFound);
}

QList<KSDesignSupportedButton *> LNFontStyleViewController::buttons() const
{
    QList<KSDesignSupportedButton *> all;
    // The pointers turn null when the view is deleted, for example along with a menu, so callers
    // get only live buttons and an empty list without a view.
    for (KSDesignSupportedButton *button : {m_strikethroughBtn, m_underlineBtn, m_italicBtn, m_boldBtn, m_subscriptBtn})
        if (button)
            all << button;
    return all;
}

QWidget *LNFontStyleViewController::loadView()
{
    ensureFormattingImagesLoaded();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("LNFontStyleViewController"));
    view->setFixedSize(viewWidth, viewHeight);
    // Must be set before the state is replayed below, because showFontStyle and applyDesignStyle
    // return early while it is null.
    m_contentView = view;

    m_strikethroughBtn = makeButton(view, LNFontStyleStrikethrough, QStringLiteral("strikethrough"), 0);
    m_underlineBtn = makeButton(view, LNFontStyleUnderline, QStringLiteral("underline"), 1);
    m_italicBtn = makeButton(view, LNFontStyleItalic, QStringLiteral("italic"), 2);
    m_boldBtn = makeButton(view, LNFontStyleBold, QStringLiteral("bold"), 3);
    m_subscriptBtn = makeButton(view, LNFontStyleClear, QStringLiteral("subscript"), 4);

    m_separateView = new QWidget(view);
    m_separateView->setObjectName(QStringLiteral("separateView"));
    m_separateView->setGeometry(margin, separatorY, contentWidth, 1);
    m_colorView = new QWidget(view);
    m_colorView->setObjectName(QStringLiteral("colorView"));
    m_colorView->setGeometry(margin, colorRowY, contentWidth, colorRowHeight);

    // The colour row takes the placeholder's frame.
    m_colorControl = new KSColorSegmentControl(view);
    m_colorControl->setObjectName(QStringLiteral("colorControl"));
    m_colorControl->setGeometry(m_colorView->geometry());
    m_colorControl->setBorderType(1);
    m_colorControl->setDelegate(this);
    m_colorControl->setDataSource(this);
    m_colorControl->setSelectedIndex(0);

    // setColorIndex takes a text colour, hence the + 1: a stored 2 goes in as 3 and comes out as
    // 2, and -1 goes in as 0, which chooses no circle.
    setColorIndex(m_colorIndex + 1);
    setFontStyle(m_fontStyle);
    // Comes after the separator is made, as applyDesignStyle colours it, and before viewDidLoad,
    // where subclasses find a styled view.
    registerDesignItem();
    viewDidLoad();
    return view;
}

KSDesignSupportedButton *LNFontStyleViewController::makeButton(QWidget *parent, LNFontStyleMask tag,
                                                              const QString &image, int column)
{
    auto *button = new KSDesignSupportedButton(parent);
    button->setObjectName(image);
    // The tag is how showFontStyle and fontStyleBtnPressed tell the buttons apart; both read it
    // back as an unsigned 64-bit value, the type stored here.
    button->setProperty("tag", QVariant::fromValue<qulonglong>(tag));
    button->setCheckable(true);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setImageName(image);
    button->setAlternativeImageName(image + QStringLiteral("_sel"));
    // Column 4 starts at 10 + 4 * 38 = 162 and ends at 192, one margin short of the view's 202.
    button->setGeometry(margin + column * (buttonWidth + buttonGap), margin, buttonWidth, buttonHeight);
    // With this as the context object the connection ends with the controller, and the captured
    // button is the sender itself, so it exists whenever the lambda starts.
    connect(button, &KSDesignSupportedButton::clicked, this, [this, button] { fontStyleBtnPressed(button); });
    return button;
}

void LNFontStyleViewController::fontStyleBtnPressed(KSDesignSupportedButton *button)
{
    const auto tag = LNFontStyleMask(button->property("tag").toULongLong());
    // State and controls are cleared first, then the delegate gets one call for style and colour
    // together instead of an undo for each bit.
    if (tag == LNFontStyleClear) {
        m_fontStyle = 0;
        showFontStyle();
        setColorIndex(KSNotFound);
        if (m_delegate)
            m_delegate->resetFontStyleAndColor();
        return;
    }
    // What the popover shows is kept as its own state too, so that fontStyle() answers it.
    if (button->isChecked()) {
        m_fontStyle |= tag;
        if (m_delegate)
            m_delegate->fontStyleViewControllerSetFontStyle(tag);
    } else {
        m_fontStyle &= ~tag;
        if (m_delegate)
            m_delegate->fontStyleViewControllerUndoFontStyle(tag);
    }
}

qsizetype LNFontStyleViewController::segmentCount(KSColorSegmentControl *)
{
    return colorCount;
}

QColor LNFontStyleViewController::segmentColor(KSColorSegmentControl *, qsizetype index)
{
    // Circle 0 stands for text colour 1.
    return ColorPlus::ksFontColorColorForIntegerColor(index + 1);
}

QColor LNFontStyleViewController::segmentBorderColor(KSColorSegmentControl *, qsizetype)
{
    return ColorPlus::colorWithHEX(colorBorder);
}

void LNFontStyleViewController::segmentSelected(KSColorSegmentControl *, qsizetype index)
{
    // KSNotFound is passed on unchanged; adding 1 to it would give the delegate a number that no
    // longer means no colour.
    const qint64 color = index == KSNotFound ? qint64(KSNotFound) : qint64(index) + 1;
    // Stored directly rather than through setColorIndex, since the control the choice comes from
    // needs no update.
    m_colorIndex = index == KSNotFound ? -1 : index;
    if (m_delegate)
        m_delegate->fontColorDidChange(color);
}

void LNFontStyleViewController::applyDesignStyle(KSDesignStyle style)
{
    // A style can arrive before the view is built or after it was deleted; loadView registers for
    // styling again when it builds a new one.
    if (!m_contentView)
        return;
    const bool dark = style == KSDesignStyleDark;
    ViewPlus::setBackgroundColor(m_contentView, ColorPlus::colorWithHEX(dark ? 0x4F5B64 : 0xF6F6F6));
    ViewPlus::setBackgroundColor(m_separateView, ColorPlus::colorWithHEX(dark ? 0x3C4850 : 0xCFCFCF));
}
