/*
 * Combines a text field, an icon, a clear button and two optional arrows in a painted rounded
 * frame, all placed by hand. Typing schedules a delayed report, which hands the delegate the text
 * and then emits searchStringReported. The event filter turns Return, Enter, Up and Down into
 * moves and Escape into stopSearching. A delegate call may delete the view, so code that goes on
 * after one checks a QPointer first.
 */
#include "views/search/LNSearchView.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSImageStore.h"
#include "views/kit/KSEditingFocusFilter.h"
#include "views/search/LNSearchImageButton.h"
#include "views/search/LNSearchViewDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The two jobs kept in m_scheduler; isReportPending asks for the first by this key.
const QString kReportKey = u"searchStringUpdated"_s;
const QString kDeselectKey = u"deselectText"_s;

QFont systemFontOfSize(double points)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    return font;
}

// Floors rather than truncates, so halves go up the screen even for a subview taller than its
// parent: 13 in 30 gives 8, and 15 in 10 gives -3, not -2.
int centredY(int height, int subviewHeight)
{
    return int(std::floor(height / 2.0 - subviewHeight / 2.0));
}

}  // namespace

LNSearchView::LNSearchView(QWidget *parent)
    : QWidget(parent)
{
    createSubviews();
}

LNSearchView::~LNSearchView()
{
    // The text field goes after this body has run, and reports its lost focus then.
    m_textField->disconnect(this);
    m_textField->removeEventFilter(this);
}

void LNSearchView::createSubviews()
{
    m_borderColor = ColorPlus::colorWithHEX(0x525A61);
    m_backgroundColor = ColorPlus::colorWithHEX(0x37424B);

    m_iconImageView = new QLabel(this);
    m_iconImageView->setGeometry(5, centredY(height(), 0), 0, 0);

    m_textField = new QLineEdit(this);
    m_textField->setGeometry(0, 0, 0, 0);
    m_textField->setFrame(false);
    // The little inset a text cell keeps, so the text never touches the magnifier.
    m_textField->setTextMargins(2, 0, 0, 0);
    m_textField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_textField->setFont(systemFontOfSize(12));
    m_textField->setAccessibleName(tr("Search"));
    m_textField->installEventFilter(this);
    // Opening a menu or another window does not end the search's editing: the text and its
    // selection stay as they are.
    KSEditingFocusFilter::install(m_textField);
    // textEdited comes from the user's edits only, not from clear(), so the methods that empty the
    // field update the clear button and schedule the report themselves.
    connect(m_textField, &QLineEdit::textEdited, this, &LNSearchView::controlTextDidChange);
    connect(m_textField, &QLineEdit::editingFinished, this, &LNSearchView::controlTextDidEndEditing);
    // A click into the frame or on its buttons edits the text rather than focusing the pane.
    setFocusProxy(m_textField);
    // Must follow setFocusProxy: Qt passes the policy on to the proxy, so the text field too takes
    // the focus by a click and not by Tab.
    setFocusPolicy(Qt::ClickFocus);
    m_placeholderColor = ColorPlus::colorWithHEX(0xABAEBC);
    updatePlaceholder();
    setBackgroundColor(m_backgroundColor);

    const auto makeButton = [this](const QString &name, void (LNSearchView::*action)()) {
        auto *button = new LNSearchImageButton(this);
        // A button has no size until it gets an image, so it takes no room in the layout before
        // that.
        button->setGeometry(0, 0, 0, 0);
        button->setAccessibleName(name);
        button->setToolTip(name);
        connect(button, &QAbstractButton::clicked, this, action);
        return button;
    };
    m_rightButton = makeButton(tr("Next"), &LNSearchView::moveForward);
    m_leftButton = makeButton(tr("Previous"), &LNSearchView::moveBack);
    m_clearButton = makeButton(tr("Clear"), &LNSearchView::clearSearchingString);
    m_clearButton->hide();
}

void LNSearchView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void LNSearchView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    QPalette palette = m_textField->palette();
    // The field's base has the frame's fill colour, so the two look like one surface.
    palette.setColor(QPalette::Base, color);
    m_textField->setPalette(palette);
    update();
}

void LNSearchView::setTextColor(const QColor &color)
{
    m_textColor = color;
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::Text, color);
    m_textField->setPalette(palette);
}

void LNSearchView::setPlaceholderColor(const QColor &color)
{
    m_placeholderColor = color;
    updatePlaceholder();
}

void LNSearchView::updatePlaceholder()
{
    // Starts from the field's present palette, which keeps the base and text colours set by the
    // other setters.
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::PlaceholderText, m_placeholderColor);
    m_textField->setPalette(palette);
    m_textField->setPlaceholderText(tr("Search"));
}

// Asks the window for its focus widget instead of using hasFocus(), so the answer stays true while
// another window is active.
bool LNSearchView::isActive() const
{
    const QWidget *top = window();
    return top && top->focusWidget() == m_textField;
}

void LNSearchView::startSearching()
{
    m_textField->setFocus();
}

// Empties the field, gives the focus away, lets the action delegate hide the view, then schedules
// a last report of the text. An owner that deletes itself in searchViewNeedHide must wait for that
// report, as the editor's bar does.
void LNSearchView::stopSearching()
{
    QPointer<LNSearchView> alive(this);
    m_textField->clear();
    // The delegate interface is no widget, so this cast tests whether the object behind it is one;
    // a null delegate gives null and the parent gets the focus.
    if (auto *view = dynamic_cast<QWidget *>(m_delegate))
        view->setFocus();
    else if (parentWidget())
        parentWidget()->setFocus();
    if (m_actionDelegate)
        m_actionDelegate->searchViewNeedHide(this);
    if (!alive)
        return;
    didChangeText();
    m_clearButton->setHidden(m_textField->text().isEmpty());
}

void LNSearchView::clearSearchingString()
{
    m_clearButton->hide();
    m_textField->clear();
    didChangeText();
}

void LNSearchView::moveBack()
{
    if (m_delegate)
        m_delegate->searchViewShouldMoveBack(this);
}

void LNSearchView::moveForward()
{
    if (m_delegate)
        m_delegate->searchViewShouldMoveForward(this);
}

bool LNSearchView::isReportPending() const
{
    return m_scheduler.isPending(kReportKey);
}

void LNSearchView::didChangeText()
{
    // The text is read when the report runs, not here, so the delegate gets what the field holds
    // by then.
    m_scheduler.after(kReportKey, kReportDelay, [this] { searchStringUpdated(); });
}

void LNSearchView::searchStringUpdated()
{
    QPointer<LNSearchView> alive(this);
    if (m_delegate)
        m_delegate->searchViewSearchStringChanged(this, m_textField->text());
    // Emitted after the delegate has its text, as a listener may use the signal to delete the
    // view's owner.
    if (alive)
        emit searchStringReported();
}

void LNSearchView::controlTextDidChange()
{
    m_clearButton->setHidden(m_textField->text().isEmpty());
    didChangeText();
    // Told at once, ahead of the delayed report. It comes last, so nothing here touches the view
    // after the call.
    if (m_delegate)
        m_delegate->searchViewSearchStringEdited(this);
}

void LNSearchView::controlTextDidEndEditing()
{
    // Put off so that deselectText judges the focus as it is after the change, not in the middle
    // of it.
    m_scheduler.after(kDeselectKey, 1, [this] { deselectText(); });
}

void LNSearchView::deselectText()
{
    // Only while the field is being edited again; a field that has lost the focus keeps nothing
    // to collapse.
    if (!isActive() || !m_textField->hasSelectedText())
        return;
    // Moving the cursor drops the selection. With all of "plan" selected the cursor goes to 4, the
    // end of the text.
    m_textField->setCursorPosition(int(m_textField->selectedText().size()));
}

// Sees the text field's key presses before the field does; returning true keeps a key from it.
bool LNSearchView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_textField || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shift is not in the mask, so Shift+Return moves forward just as Return does.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QPointer<LNSearchView> alive(this);
    const auto move = [&](bool (LNSearchViewDelegate::*request)(LNSearchView *)) {
        // The focus goes back to the text only when the delegate moved (which may have taken it).
        if (m_delegate && (m_delegate->*request)(this) && alive)
            m_textField->setFocus();
        // True even without a delegate or a move: these keys do not reach the field, so Return
        // does not end the editing.
        return true;
    };
    switch (key->key()) {
    case Qt::Key_Escape:
        stopSearching();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        return move(&LNSearchViewDelegate::searchViewShouldMoveForward);
    case Qt::Key_Up:
        return move(&LNSearchViewDelegate::searchViewShouldMoveBack);
    default:
        return false;
    }
}

int LNSearchView::arrowsWidth() const
{
    return m_leftButton->width() + m_rightButton->width();
}

// Leaves y and height alone; those come from layoutSubviews, so the icon setters alone give the
// field no height.
void LNSearchView::layoutTextFieldHorizontally(int x, int width)
{
    m_textField->setGeometry(x, m_textField->y(), qMax(0, width), m_textField->height());
}

void LNSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Arrows keep their distance to the right edge.
    if (m_rightButton->hasImage())
        m_rightButton->move(width() - m_rightButton->width(), m_rightButton->y());
    if (m_leftButton->hasImage())
        m_leftButton->move(width() - m_leftButton->width() - m_rightButton->width(), m_leftButton->y());
    layoutSubviews();
}

// Places the icon, the clear button and the text from the present sizes. With a width of 200, a
// 12-pixel icon, a 14-pixel clear button and no arrows, the text starts at 22 and is 159 wide,
// ending at 181 where the clear button begins. The clear button's room is kept even while it is
// hidden, so the text does not jump when it appears.
void LNSearchView::layoutSubviews()
{
    const int W = width();
    const int H = height();
    const bool arrows = m_leftButton->hasImage();
    // The icon keeps to the left edge and to the middle of the height.
    m_iconImageView->move(5, centredY(H, m_iconImageView->height()));
    const QSize clear = m_clearButton->size();
    m_clearButton->move((arrows ? m_leftButton->x() : W) - clear.width() - 5, centredY(H, clear.height()));

    const int x = m_iconImageView->x() + m_iconImageView->width() + 5;
    const int textWidth = W - x - 5 - clear.width() - (arrows ? arrowsWidth() : 0);
    // In a field 30 high the text is 24 high from y 2, inside the frame's line.
    m_textField->setGeometry(x, 2, qMax(0, textWidth), qMax(0, H - 6));
}

// Puts the arrows flush with the right edge, the left one just before the right one, then moves
// the clear button and shortens the text to suit. An unknown name gives an arrow of no size, which
// takes no room.
void LNSearchView::setArrowsImageLeftRightImage(const QString &leftImageName, const QString &rightImageName)
{
    const int W = width();
    m_leftButton->setImageName(leftImageName);
    m_rightButton->setImageName(rightImageName);
    const QSize left = m_leftButton->imageSize();
    const QSize right = m_rightButton->imageSize();
    m_leftButton->setGeometry(W - left.width() - right.width(), 1, left.width(), left.height());
    m_rightButton->setGeometry(W - right.width(), 1, right.width(), right.height());

    const QSize clear = m_clearButton->size();
    m_clearButton->move((m_leftButton->x() > 0 ? m_leftButton->x() : W) - clear.width() - 5,
                        centredY(height(), clear.height()));
    const int x = m_iconImageView->x() + m_iconImageView->width();
    // The clear button counts, with its gap of 5, only once it has an image.
    layoutTextFieldHorizontally(
        x, W - x - 5 - left.width() - right.width() - (clear.width() > 0 ? clear.width() + 5 : 0));
}

// Allows for the arrows but not for the clear button, so call setClearIcon after it.
void LNSearchView::setSearchIcon(const QString &imageName)
{
    m_searchIcon = imageName;
    const QPixmap image = KSImageStore::image(imageName);
    const QSize size = image.isNull() ? QSize(0, 0) : image.deviceIndependentSize().toSize();
    m_iconImageView->setPixmap(image);
    m_iconImageView->setGeometry(5, centredY(height(), size.height()), size.width(), size.height());
    const int x = m_iconImageView->x() + m_iconImageView->width();
    layoutTextFieldHorizontally(x, width() - x - 5 - arrowsWidth());
}

void LNSearchView::setClearIcon(const QString &imageName)
{
    m_clearIcon = imageName;
    m_clearButton->setImageName(imageName);
    const QSize size = m_clearButton->imageSize();
    // The clear button sits 5 pixels left of the arrows, or of the right edge when there are none.
    const int right = m_leftButton->hasImage() ? m_leftButton->x() : width();
    m_clearButton->setGeometry(right - size.width() - 5, centredY(height(), size.height()), size.width(),
                               size.height());
    const int x = m_iconImageView->x() + m_iconImageView->width();
    layoutTextFieldHorizontally(x, width() - x - 5 - arrowsWidth() - size.width() - 5);
}

void LNSearchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The path is inset so that the 2-pixel pen, which reaches 1 pixel to each side, is not cut
    // off: at 200 by 30 the line covers x 0 to 200 and y 1 to 29.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 3, 3);
    // Stroked first, then filled: the fill covers the inner half of the line.
    painter.strokePath(path, QPen(m_borderColor, 2));
    painter.fillPath(path, m_backgroundColor);
}
