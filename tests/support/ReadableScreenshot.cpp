/*
 * Judges from rendered pixels whether the text of a window, its item rows or a menu can be read.
 * Area finders walk the widget tree and give named rectangles in window coordinates, inShot scales
 * these to image pixels, and textContrastIn turns the pixels of a rectangle into a ground, a text
 * colour and their ratio. The expect functions compare that ratio with the limits through EXPECT
 * macros, so one bad text does not stop the checks after it. No state is kept between calls. The
 * rectangles only fit a shot of the same window in the same layout, so grab and search without
 * running events that could move widgets in between.
 */
#include "ReadableScreenshot.h"

#include "Screenshots.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QWidget>
#include <QWidgetAction>

#include <cmath>

namespace ReadableScreenshot {

namespace {

// Undoes the sRGB encoding of one channel from 0 to 1, as luminance has to be summed in linear
// light: 0.5 becomes about 0.214, not 0.5.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QString describe(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// The part of a widget the user sees, in the window's coordinates; empty when none.
QRect shownArea(const QWidget *widget, const QWidget *window, const QRect &inWidget, bool enabled = true)
{
    // Visibility is asked relative to the window, so a widget on a hidden page drops out. The
    // enabled state must equal the one asked for, which keeps usable and disabled widgets in
    // separate lists; a widget inside a disabled parent counts as disabled too.
    if (!widget->isVisibleTo(window) || widget->isEnabled() != enabled)
        return {};
    // The visible region is already clipped by the parents, so text scrolled half out of view is
    // judged by the part that shows. Its bounding rectangle may still take in pixels of a widget
    // that covers the middle.
    const QRect visible = widget->visibleRegion().boundingRect() & inWidget;
    if (visible.isEmpty())
        return {};
    return visible.translated(widget->mapTo(window, QPoint(0, 0)));
}

// A check box's or radio button's text lies after its indicator and the spacing.
QRect textPartOfButton(const QAbstractButton *button)
{
    const QStyle *style = button->style();
    if (qobject_cast<const QCheckBox *>(button))
        return button->rect().adjusted(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
                                           + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button),
                                       0, 0, 0);
    if (qobject_cast<const QRadioButton *>(button))
        return button->rect().adjusted(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
                                           + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button),
                                       0, 0, 0);
    // A push button's face, without its frame.
    return button->rect().adjusted(4, 4, -4, -4);
}

QList<const QAbstractButton *> buttonsWithText(const QWidget *window)
{
    // Other kinds of button, such as tool buttons, are left out, because textPartOfButton knows
    // the text's place only for these three.
    QList<const QAbstractButton *> buttons;
    for (const QAbstractButton *button : window->findChildren<const QAbstractButton *>()) {
        if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)
            || qobject_cast<const QPushButton *>(button))
            buttons << button;
    }
    return buttons;
}

QString nameOf(const QWidget *widget, const QString &text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char(' ') + widget->objectName();
    return name + QStringLiteral(" \"") + text + u'"';
}

}  // namespace

double relativeLuminance(const QColor &color)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // Sorting the two makes the order of the arguments irrelevant and the result at least 1. White
    // on black gives 1.05 / 0.05 = 21; the 0.05 also prevents a division by zero.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

TextContrast textContrastIn(const QImage &image, const QRect &area)
{
    const QRect clipped = area & image.rect();
    // An area outside the image answers the default ratio of 1, so it fails a readability check
    // instead of passing unseen.
    if (clipped.isEmpty())
        return {};
    // Alpha is forced to opaque in the key, so pixels that differ only in alpha count as one
    // colour.
    QHash<QRgb, int> counts;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    TextContrast result;
    int commonest = 0;
    // With 70 white, 20 black and 10 grey pixels the ground is white and the text black, at 21:1.
    // On a tie the hash order decides the ground.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > commonest) {
            commonest = it.value();
            result.ground = QColor::fromRgb(it.key());
        }
    }
    // In an area of one colour nothing beats the starting ratio of 1, so text and ground stay the
    // same. Otherwise a single pixel can win, which is why the callers cut frames and indicators
    // off their areas.
    result.text = result.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), result.ground);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.text = QColor::fromRgb(it.key());
        }
    }
    return result;
}

testing::AssertionResult liesOnScreen(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return testing::AssertionFailure() << "no screen";
    // The frame counts with the window's decoration, and the available area leaves out what the
    // desktop reserves, such as panels.
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!window->isVisible())
        return testing::AssertionFailure() << "the window is not shown";
    if (!available.contains(frame)) {
        return testing::AssertionFailure()
            << "the window (" << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << ") leaves the screen (" << available.x() << "," << available.y() << " " << available.width() << "x"
            << available.height() << ")";
    }
    return testing::AssertionSuccess();
}

QList<TextArea> textAreasOf(const QWidget *window)
{
    QList<TextArea> areas;
    // Blank texts and widgets without a visible part are dropped here for every kind of widget.
    // Since shownArea is called with its default, only enabled widgets get through.
    const auto add = [&](const QWidget *widget, const QString &text, const QRect &inWidget) {
        const QRect area = shownArea(widget, window, inWidget);
        if (!text.trimmed().isEmpty() && !area.isEmpty())
            areas.append({nameOf(widget, text), area});
    };
    for (const QLabel *label : window->findChildren<const QLabel *>()) {
        if (label->pixmap().isNull() && !label->movie())
            add(label, label->text(), label->contentsRect());
    }
    for (const QAbstractButton *button : buttonsWithText(window))
        add(button, button->text(), textPartOfButton(button));
    // The wider inset on the right keeps the drop-down arrow from being taken for text: a box of
    // 120x30 leaves an area of 92x24.
    for (const QComboBox *popUp : window->findChildren<const QComboBox *>())
        add(popUp, popUp->currentText(), popUp->rect().adjusted(4, 3, -24, -3));
    for (const QTabBar *tabs : window->findChildren<const QTabBar *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs, tabs->tabText(i), tabs->tabRect(i).adjusted(6, 4, -6, -4));
    }
    return areas;
}

QList<TextArea> disabledButtonTextAreasOf(const QWidget *window)
{
    QList<TextArea> areas;
    for (const QAbstractButton *button : buttonsWithText(window)) {
        // Passing false turns the filter round, so a button is never both here and in textAreasOf.
        const QRect area = shownArea(button, window, textPartOfButton(button), false);
        if (!button->text().trimmed().isEmpty() && !area.isEmpty())
            areas.append({nameOf(button, button->text()), area});
    }
    return areas;
}

// An area in widget pixels, in the screenshot's (the same on a screen of scale 1).
static QRect inShot(const QImage &shot, const QRect &area)
{
    // A grabbed image has device pixels while widgets measure in logical ones. At scale 1.5 the
    // area at (10, 5) of 33x20 becomes (15, 8) of 50x30.
    const qreal scale = shot.devicePixelRatio();
    return QRect(QPoint(qRound(area.x() * scale), qRound(area.y() * scale)),
                 QSize(qRound(area.width() * scale), qRound(area.height() * scale)));
}

QImage expectReadableWindow(QWidget *window, const QString &name)
{
    // Saved before any check, so the picture is there to look at when one fails.
    saveScreenshot(window, name);
    EXPECT_TRUE(liesOnScreen(window)) << name.toStdString();
    QImage shot = window->grab().toImage();
    for (const TextArea &text : textAreasOf(window))
        expectReadableText(shot, inShot(shot, text.area), name + QStringLiteral(": ") + text.name);
    // A disabled button once looked as usable as the others in the dark style.
    for (const TextArea &text : disabledButtonTextAreasOf(window)) {
        // Both limits matter: a ratio of 3 passes, 4.5 fails because the button looks usable, and
        // 1.1 fails because its text has all but vanished.
        const TextContrast contrast = textContrastIn(shot, inShot(shot, text.area));
        EXPECT_TRUE(contrast.ratio >= kDimmedTextContrast && contrast.ratio < kTextContrast)
            << name.toStdString() << ": " << text.name.toStdString() << " (disabled): "
            << describe(contrast.text).toStdString() << " on " << describe(contrast.ground).toStdString() << ", "
            << contrast.ratio << ":1";
    }
    return shot;
}

void expectReadableText(const QImage &shot, const QRect &area, const QString &what)
{
    const TextContrast contrast = textContrastIn(shot, area);
    EXPECT_GE(contrast.ratio, kTextContrast)
        << what.toStdString() << ": " << describe(contrast.text).toStdString() << " on "
        << describe(contrast.ground).toStdString();
}

void expectTextInColour(const QImage &shot, const QRect &area, const QColor &given, const QString &what)
{
    const TextContrast contrast = textContrastIn(shot, area);
    const std::string shown = what.toStdString() + ": " + describe(contrast.text).toStdString() + " on "
        + describe(contrast.ground).toStdString() + ", given " + describe(given).toStdString();
    EXPECT_GE(contrast.ratio, kTextContrast) << shown;
    if (given.hslSaturationF() > 0.2) {
        // The hue check cannot stand without this one: Qt gives a grey the hue -1, for which the
        // wrapped distance below comes out at zero or less and would pass.
        EXPECT_GT(contrast.text.hslSaturationF(), 0.2) << shown << " (a colour, not a grey)";
        // Hue is a circle from 0 to 1, so the shorter way round counts: 0.99 and 0.01 are 0.02
        // apart, not 0.98, and both are red.
        const double apart = std::abs(contrast.text.hslHueF() - given.hslHueF());
        EXPECT_LT(std::min(apart, 1 - apart), 0.03) << shown << " (its hue)";
    } else {
        // A given grey of lightness 0.5 accepts text between 0.2 and 0.8, which rules out black
        // and white.
        EXPECT_LT(std::abs(contrast.text.lightnessF() - given.lightnessF()), 0.3) << shown << " (its grey)";
    }
}

void expectReadableRows(const QImage &shot, const QWidget *window, const QString &name, double contrast)
{
    int rowsInView = 0;
    for (const QAbstractItemView *view : window->findChildren<const QAbstractItemView *>()) {
        const QAbstractItemModel *model = view->model();
        if (!model || !view->isVisibleTo(window))
            continue;
        const QWidget *viewport = view->viewport();
        const QRect shown = viewport->visibleRegion().boundingRect();
        // Only rows directly under the view's root are walked; the children of an expanded tree
        // item are not.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            // The cell is in viewport coordinates, hence the clipping to the viewport and the
            // mapping from it, not from the view, whose frame or header would shift the area. Rows
            // scrolled out of sight come out empty.
            const QRect cell = view->visualRect(model->index(row, 0, view->rootIndex())) & shown;
            if (cell.isEmpty())
                continue;
            ++rowsInView;
            const QRect area = cell.translated(viewport->mapTo(window, QPoint(0, 0)));
            const bool selected = view->selectionModel() && view->selectionModel()->isRowSelected(row, view->rootIndex());
            const TextContrast seen = textContrastIn(shot, inShot(shot, area));
            EXPECT_GE(seen.ratio, contrast)
                << name.toStdString() << ": " << view->metaObject()->className() << " row " << row
                << (selected ? " (selected): " : ": ") << describe(seen.text).toStdString() << " on "
                << describe(seen.ground).toStdString();
        }
    }
    // Without this an empty or hidden view would pass, as the loop would have checked nothing. The
    // count runs over all views together, so one row in any of them is enough.
    EXPECT_GT(rowsInView, 0) << name.toStdString() << ": no row in view";
}

QImage expectReadableMenu(QMenu *menu, const QString &name)
{
    saveScreenshot(menu, name);
    EXPECT_TRUE(liesOnScreen(menu)) << name.toStdString();
    const QImage shot = menu->grab().toImage();
    int items = 0;
    for (QAction *action : menu->actions()) {
        // An item that shows a widget of its own (a row of colours) has no text to read.
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || action->text().isEmpty()
            || qobject_cast<QWidgetAction *>(action))
            continue;
        // Counted so that a menu with nothing but separators, disabled items or widgets fails at
        // the end.
        ++items;
        // The menu is itself the grabbed widget, so its action rectangles need scaling but no
        // mapping.
        expectReadableText(shot, inShot(shot, menu->actionGeometry(action)),
                           name + QStringLiteral(": \"") + action->text() + u'"');
    }
    EXPECT_GT(items, 0) << name.toStdString() << ": no item to use";
    return shot;
}

}  // namespace ReadableScreenshot
