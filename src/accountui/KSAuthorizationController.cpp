/*
 * The shared parts of the account screens: the pieces their views are built from, the keys in
 * their fields, and the course of a request. A screen calls startSpinner, then gives the session a
 * callback wrapped by answerHandler, which calls stopSpinner and runs the screen's own handling
 * only while the screen is on the navigation stack. Both ends share m_pendingRequests, so every
 * start needs one answer to match it. Colours are read from the design style when a piece is made.
 */
#include "KSAuthorizationController.h"

#include "KSAccountBackground.h"

#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSNavigationController.h"
#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/controls/KSTextField.h"
#include "foundation/core/KSFunctions.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/FontMostUsed.h"
#include "sync/account/KSAuthorizationControllerDataSource.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTitleBandHeight = 48;
constexpr int kSpinnerSize = 50;

}  // namespace

KSAuthorizationController::Colours KSAuthorizationController::colours()
{
    const auto hex = &ColorPlus::colorWithHEX;
    if (KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark)
        return {hex(0x1A6F8F), hex(0xF7F7F7), hex(0x6CB4F0), hex(0xDCDFE2), hex(0xA9B1B8)};
    return {hex(0x1A6F8F), hex(0xF7F7F7), hex(0x1A6F8F), hex(0x4D4D4D), hex(0x6B6B6B)};
}

KSAuthorizationController::KSAuthorizationController(QObject *parent)
    : KSViewController(parent)
{
}

KSAuthorizationController::~KSAuthorizationController() = default;

void KSAuthorizationController::setBackButtonImage(const QPixmap &image, unsigned position)
{
    m_backImage = image;
    m_imagePosition = position;
}

KSNetworkUserSessionProtocol *KSAuthorizationController::userSession()
{
    return m_dataSource ? m_dataSource->authorisationNetworkUserSession(this) : nullptr;
}

KSNetworkUserSessionProtocol *KSAuthorizationController::sessionWithServer()
{
    KSNetworkUserSessionProtocol *session = userSession();
    // A null session is passed on without an alert; the alert is for a session that exists but has
    // no server.
    if (session && !session->hasServer()) {
        showAlertWithTitle(noServerText());
        return nullptr;
    }
    return session;
}

QString KSAuthorizationController::noServerText()
{
    return tr("No Lintavo Server is configured");
}

void KSAuthorizationController::watchReturnAndTab(KSTextField *field)
{
    field->installEventFilter(this);
}

bool KSAuthorizationController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *field = qobject_cast<KSTextField *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The result decides what becomes of the key: true swallows it, false lets the field
        // handle it as usual, so an unused Tab still moves the focus. Key_Enter is the keypad's
        // key. Shift+Tab comes from Qt as Key_Backtab and is not caught here.
        if (field && (key == Qt::Key_Return || key == Qt::Key_Enter))
            return controlTextDidEndEditing(field, TextMovement::Return);
        if (field && key == Qt::Key_Tab)
            return controlTextDidEndEditing(field, TextMovement::Tab);
    }
    return KSViewController::eventFilter(watched, event);
}

KSAccountBackground *KSAuthorizationController::makeScreenView(const QString &title, QLabel **titleLabel,
                                                               QVBoxLayout **content)
{
    // Made without a parent, so it belongs to whoever receives it; the widgets and layouts below
    // hang from it.
    auto *view = new KSAccountBackground;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const Colours colours = KSAuthorizationController::colours();
    // The title is drawn in a light colour, so it sits on a band of the action colour.
    auto *band = new QWidget(view);
    band->setFixedHeight(kTitleBandHeight);
    // A plain child widget does not paint its Window colour unless this is set, and the band would
    // show the view's ground.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, colours.action);
    band->setPalette(bandPalette);
    auto *label = new QLabel(title, band);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(FontMostUsed::helveticaNeueOfSize(20));
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, colours.onAction);
    label->setPalette(labelPalette);
    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(12, 0, 12, 0);
    bandLayout->addWidget(label);
    layout->addWidget(band);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(28, 18, 28, 12);
    form->setSpacing(10);
    // The stretch gives the form all the height that the fixed band leaves.
    layout->addLayout(form, 1);

    // The fields keep their white ground and dark text in either style.
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, colours.text);
    palette.setColor(QPalette::Window, KSAccountBackground::defaultBackColor());
    // Children inherit these colours, but the band and its label keep theirs: a role set on a
    // child wins over an inherited one.
    view->setPalette(palette);

    *titleLabel = label;
    *content = form;
    return view;
}

QPushButton *KSAuthorizationController::makeLinkButton(const QString &title, Qt::Alignment alignment,
                                                       QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    // In a dialog a push button is auto-default, and Return could press this link instead of
    // serving the field.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(FontMostUsed::helveticaNeueOfSize(14));
    // Right is tested before centre, and whatever is neither counts as left.
    const char *align = alignment & Qt::AlignRight ? "right" : alignment & Qt::AlignHCenter ? "center" : "left";
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                         "padding: 2px 0px; text-align: %2; }")
                              .arg(colours().link.name(), QLatin1String(align)));
    return button;
}

// The same on the three screens: "Back" in the link colour with the back image beside it.
QPushButton *KSAuthorizationController::makeBackButton(QWidget *parent)
{
    // Left also covers ImageLeft and the initial position 0, which is none of the named ones.
    Qt::Alignment alignment = Qt::AlignLeft;
    if (m_imagePosition == ImageRight)
        alignment = Qt::AlignRight;
    else if (m_imagePosition == ImageBelow)
        alignment = Qt::AlignHCenter;
    QPushButton *button = makeLinkButton(tr("Back"), alignment, parent);
    button->setObjectName(QStringLiteral("backButton"));
    if (!m_backImage.isNull()) {
        button->setIcon(QIcon(m_backImage));
        // The size in logical pixels: an image of 40 by 40 pixels with a device pixel ratio of 2
        // gives an icon of 20 by 20.
        button->setIconSize(m_backImage.deviceIndependentSize().toSize());
        // A button draws its icon before its text, so reversing the direction puts the image on
        // the right.
        if (m_imagePosition == ImageRight)
            button->setLayoutDirection(Qt::RightToLeft);
    }
    return button;
}

void KSAuthorizationController::setUpTextField(KSTextField *field, const char *outlet, const QString &placeholder)
{
    field->setObjectName(QString::fromLatin1(outlet));
    field->setPlaceholderString(placeholder);
    field->setAlignment(Qt::AlignLeft);
    field->setFixedHeight(32);
}

KSFlatButton *KSAuthorizationController::makeActionButton(QWidget *parent, const char *outlet, const QString &title,
                                                          double fontSize)
{
    auto *button = new KSFlatButton(parent);
    button->setObjectName(QString::fromLatin1(outlet));
    button->setBackColor(colours().action);
    button->titleLabel()->setFont(FontMostUsed::helveticaNeueOfSize(fontSize));
    button->setStringValue(title);
    button->setFixedHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

KSProgressIndicator *KSAuthorizationController::spinner() const
{
    return m_spinner;
}

void KSAuthorizationController::startSpinner()
{
    // Counted before the early return, so that a second request shares the turning spinner. With
    // two requests the count is 2; the first answer lowers it to 1 and leaves the spinner, the
    // second brings it to 0 and removes it.
    ++m_pendingRequests;
    if (m_spinner)
        return;
    QWidget *screen = view();
    m_spinner = new KSProgressIndicator(screen);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setColor(colours().secondaryText);
    // Centred by hand, outside the layout, from the view's size at this moment: a view of 400 by
    // 500 puts it at 175, 225.
    m_spinner->setGeometry(screen->width() / 2 - kSpinnerSize / 2, screen->height() / 2 - kSpinnerSize / 2,
                           kSpinnerSize, kSpinnerSize);
    m_spinner->raise();
    m_spinner->startAnimation();
}

void KSAuthorizationController::stopSpinner()
{
    // The first test keeps the count from going below zero; a call with nothing pending goes
    // straight on to the removal.
    if (m_pendingRequests > 0 && --m_pendingRequests > 0)
        return;
    if (m_spinner) {
        m_spinner->stopAnimation();
        // Deleting it clears the QPointer, so spinner() answers null and the next startSpinner
        // makes a new one.
        delete m_spinner;
    }
}

KSNetworkUserSessionProtocol::AccountCompletion KSAuthorizationController::answerHandler(
    std::function<void(bool, const KSError &)> handle)
{
    // The session may hold the callback longer than the screen lives; the QPointer turns null when
    // the screen is destroyed, and the callback then touches nothing.
    QPointer<KSAuthorizationController> screen(this);
    return [screen, handle = std::move(handle)](bool success, const KSError &error) {
        if (!screen)
            return;
        // Comes before the stack test, so that a dropped answer still lowers the count of a living
        // screen.
        screen->stopSpinner();
        if (screen->isOnStack())
            handle(success, error);
    };
}

bool KSAuthorizationController::isOnStack() const
{
    KSNavigationController *navigation = navigationController();
    // The list holds non-const pointers, hence the cast; nothing is changed through it.
    return navigation && navigation->controllersArray().contains(const_cast<KSAuthorizationController *>(this));
}

// To the screen below this one, which need not be the top: another screen may have been pushed
// over it while its request was on its way.
void KSAuthorizationController::popScreen()
{
    KSNavigationController *navigation = navigationController();
    if (!navigation)
        return;
    const QList<KSViewController *> stack = navigation->controllersArray();
    const qsizetype index = stack.indexOf(this);
    // Index 0 is the root, with nothing below it, and -1 means this screen is not on the stack;
    // both do nothing. In a stack of root, A, B, a call on B finds index 2 and pops to A at index
    // 1.
    if (index > 0)
        navigation->popToViewController(stack.at(index - 1));
}

void KSAuthorizationController::popToRoot()
{
    if (KSNavigationController *navigation = navigationController())
        navigation->popToRootViewController();
}

QString KSAuthorizationController::errorTitle(const KSError &error)
{
    // The description itself serves as the source text to look up in this class's context; Qt
    // gives it back unchanged when it has no translation.
    const QByteArray key = error.localizedDescription.toUtf8();
    return QCoreApplication::translate("KSAuthorizationController", key.constData());
}
