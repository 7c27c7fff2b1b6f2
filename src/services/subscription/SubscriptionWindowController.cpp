/*
 * Builds the newsletter form or the thank-you form at fixed pixel positions and turns button
 * clicks and Return into calls on the delegate. The constructor creates one set of widgets, then
 * layOut places them; it runs again when the warning label appears or the notice's height changes.
 * Input goes through subscribeBtn, which has the delegate validate the address before passing it
 * on. Closing goes from cancel to the delegate, which is expected to call finish. On the thank-you
 * form the entry widgets stay null, so methods shared by both forms test for that.
 */
#include "services/subscription/SubscriptionWindowController.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/system/BundleAppParameters.h"
#include "services/contact/KSSupportData.h"
#include "services/subscription/KSSubscription.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 20;
constexpr int kFieldHeight = 28;
constexpr int kButtonHeight = 30;

QFont noticeFont()
{
    QFont font(u"Helvetica"_s);
    font.setPixelSize(13);
    return font;
}

}  // namespace

SubscriptionWindowController::SubscriptionWindowController(bool subscribed, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_thankYou(subscribed)
{
    setObjectName(subscribed ? u"SubscribedWindowController"_s : u"SubscriptionWindowController"_s);
    m_subscribeTitle = new QLabel(this);
    m_subscribeTitle->setObjectName(u"subscribeTitle"_s);
    m_subscribeTitle->setTextFormat(Qt::PlainText);
    QFont heading = m_subscribeTitle->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    m_subscribeTitle->setFont(heading);
    if (subscribed)
        buildThankYouForm();
    else
        buildSubscriptionForm();
    setWindowTitle(BundleAppParameters::appName());
    // Needs the widgets of the chosen form to exist, and m_thankYou to be set, because layOut
    // picks its branch by that flag.
    layOut();
}

void SubscriptionWindowController::buildSubscriptionForm()
{
    m_nameField = new QLineEdit(this);
    m_emailField = new QLineEdit(this);
    m_invalidEmailLabel = new QLabel(this);
    m_privacyTextView = new QLabel(this);
    m_cancelButton = new QPushButton(this);
    m_subscribeButton = new QPushButton(this);
    m_nameField->setObjectName(u"nameField"_s);
    m_emailField->setObjectName(u"emailField"_s);
    m_invalidEmailLabel->setObjectName(u"invalidEmailLabel"_s);
    m_privacyTextView->setObjectName(u"privacyTextView"_s);
    m_cancelButton->setObjectName(u"cancelButton"_s);
    m_subscribeButton->setObjectName(u"subscribeButton"_s);

    // The subscribe button looks like the default one; Return is handled by the fields alone.
    m_cancelButton->setAutoDefault(false);
    m_subscribeButton->setAutoDefault(false);
    m_subscribeButton->setDefault(true);
    m_cancelButton->setText(tr("No, Thanks"));
    m_subscribeButton->setText(tr("Subscribe"));
    m_subscribeTitle->setText(tr("Subscribe to News and Special offers"));
    m_nameField->setPlaceholderText(tr("Enter your name..."));
    m_emailField->setPlaceholderText(tr("Enter your email..."));
    m_nameField->setText(fullUserName());

    m_invalidEmailLabel->setTextFormat(Qt::PlainText);
    m_invalidEmailLabel->setText(tr("Please enter a valid email address."));
    m_invalidEmailLabel->hide();

    m_privacyTextView->setTextFormat(Qt::RichText);
    m_privacyTextView->setWordWrap(true);
    m_privacyTextView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_privacyTextView->setFont(noticeFont());
    m_privacyTextView->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external links on, QLabel would open the address itself and not emit linkActivated,
    // which the connection below relies on.
    m_privacyTextView->setOpenExternalLinks(false);
    // This also sets the notice's text, so it has to come before the height is measured at the end
    // of this method.
    applyTextColours();
    connect(m_privacyTextView, &QLabel::linkActivated, this,
            [](const QString &link) { openURLInWorkspace(QUrl(link, QUrl::StrictMode)); });

    connect(m_subscribeButton, &QPushButton::clicked, this, &SubscriptionWindowController::subscribeBtn);
    connect(m_cancelButton, &QPushButton::clicked, this, &SubscriptionWindowController::cancel);
    connect(m_nameField, &QLineEdit::returnPressed, this, &SubscriptionWindowController::subscribe);
    connect(m_emailField, &QLineEdit::returnPressed, this, &SubscriptionWindowController::subscribe);
    m_emailField->setFocus();
    updatePrivacyTextViewHeight();
}

void SubscriptionWindowController::buildThankYouForm()
{
    m_subscribeTitle->setText(tr("Thank you for subscribing!"));
    m_thankYouText = new QLabel(this);
    m_thankYouText->setObjectName(u"thankYouText"_s);
    m_thankYouText->setTextFormat(Qt::PlainText);
    m_thankYouText->setWordWrap(true);
    m_thankYouText->setText(tr("You will receive our news and special offers by email."));
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(u"closeButton"_s);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &SubscriptionWindowController::cancel);
}

// The form's fixed places, top to bottom; the invalid-address label opens 25 pixels above the
// e-mail field and the notice takes the height its text needs.
void SubscriptionWindowController::layOut()
{
    // With the notice at its starting height of 79 and no warning, the name field sits at 54, the
    // e-mail field at 92, the notice at 132 and the buttons at 223, giving a window height of 223
    // + 30 + 20 = 273. The warning moves everything from the e-mail field down by 25, for a height
    // of 298.
    const int inner = kWidth - 2 * kMargin;
    int y = kMargin;
    m_subscribeTitle->setGeometry(kMargin, y, inner, 24);
    y += 34;
    if (m_thankYou) {
        m_thankYouText->setGeometry(kMargin, y, inner, 40);
        y += 52;
        // The button is not kept in a member, so this name must match the one set in
        // buildThankYouForm; otherwise the pointer is null on the next line.
        auto *close = findChild<QPushButton *>(u"closeButton"_s);
        close->setGeometry(kWidth - kMargin - 110, y, 110, kButtonHeight);
        setFixedSize(kWidth, y + kButtonHeight + kMargin);
        return;
    }
    m_nameField->setGeometry(kMargin, y, inner, kFieldHeight);
    y += kFieldHeight + 10;
    // isVisibleTo reports the label's own state even while the form is not yet on screen, where
    // isVisible would be false.
    if (m_invalidEmailLabel->isVisibleTo(this)) {
        m_invalidEmailLabel->setGeometry(kMargin, y - 6, inner, kInvalidEmailGrowth);
        y += kInvalidEmailGrowth;
    }
    m_emailField->setGeometry(kMargin, y, inner, kFieldHeight);
    y += kFieldHeight + 12;
    m_privacyTextView->setGeometry(kMargin, y, inner, m_noticeHeight);
    y += m_noticeHeight + 12;
    m_cancelButton->setGeometry(kWidth - kMargin - 230, y, 110, kButtonHeight);
    m_subscribeButton->setGeometry(kWidth - kMargin - 110, y, 110, kButtonHeight);
    setFixedSize(kWidth, y + kButtonHeight + kMargin);
}

void SubscriptionWindowController::applyTextColours()
{
    if (!m_invalidEmailLabel)
        return;  // the thank-you form
    const bool onDark = palette().color(QPalette::Window).lightness() < 128;
    QPalette warning = m_invalidEmailLabel->palette();
    warning.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(onDark ? 0xFF9999 : 0xD0021B));
    m_invalidEmailLabel->setPalette(warning);
    // The colours are written into the rich text, so a palette change means building the notice
    // again. The translated link words must occur in the translated notice exactly, or it shows
    // without a link.
    m_privacyTextView->setText(privacyNoticeHtml(
        tr("By subscribing you provide us the email and name that will be used to send news and offers to you. "
           "Please have a look at our Privacy Policy for more information."),
        tr("Privacy Policy"), KSSupportData::privacyPolicyURL(), onDark));
}

void SubscriptionWindowController::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTextColours();
}

QString SubscriptionWindowController::privacyNoticeHtml(const QString &notice, const QString &linkWords,
                                                        const QUrl &link, bool onDark)
{
    const QString style = onDark ? u"color:#A9B0B6;"_s : u"color:#5E5E5F;"_s;
    // An empty search text would be found at 0, hence the explicit -1. For the notice "See our
    // Privacy Policy." the words are found at 8 and are 14 long, so the text before the link is
    // left(8) and the text after it is mid(22), the full stop.
    const qsizetype at = linkWords.isEmpty() ? -1 : notice.indexOf(linkWords);
    if (at < 0 || !link.isValid())
        return u"<span style=\"%1\">%2</span>"_s.arg(style, notice.toHtmlEscaped());
    // All values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a percent escape in the encoded link, such as "%20", could be taken for a marker.
    return u"<span style=\"%1\">%2<a href=\"%3\" style=\"color:%6; text-decoration:underline;\">%4</a>%5</span>"_s
        .arg(style, notice.left(at).toHtmlEscaped(), link.toString(QUrl::FullyEncoded).toHtmlEscaped(),
             linkWords.toHtmlEscaped(), notice.mid(at + linkWords.size()).toHtmlEscaped(),
             onDark ? u"#6CB4F0"_s : u"#1569DF"_s);
}

QString SubscriptionWindowController::fullUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, hence the fallback size. The strings in
    // entry point into this buffer, so it must live until they are converted.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // "Full Name,Room 4" gives "Full Name"; a field of commas alone gives an empty text, and the
    // login name is used.
    const QString gecos = QString::fromLocal8Bit(entry.pw_gecos ? entry.pw_gecos : "").section(u',', 0, 0).trimmed();
    return gecos.isEmpty() ? QString::fromLocal8Bit(entry.pw_name) : gecos;
}

void SubscriptionWindowController::updatePrivacyTextViewHeight()
{
    if (!m_privacyTextView)
        return;
    // Measured at the same inner width that layOut gives the notice; an unchanged height needs no
    // new layout.
    const int height = m_privacyTextView->heightForWidth(kWidth - 2 * kMargin);
    if (height <= 0 || height == m_noticeHeight)
        return;
    m_noticeHeight = height;
    layOut();
}

void SubscriptionWindowController::subscribeBtn()
{
    if (!validateFields()) {
        showInvalidEmailMsg(true);
        return;
    }
    if (m_delegate)
        m_delegate->subscribeNameEmail(m_nameField->text(), m_emailField->text());
}

void SubscriptionWindowController::cancel()
{
    if (m_delegate)
        m_delegate->cancelSubscription();
    else
        finish();
}

void SubscriptionWindowController::subscribe()
{
    // The form is the timer's context, so deleting it drops the call, and m_closing stops a form
    // that was closed during the wait from subscribing. Return in the e-mail field subscribes if
    // the focus is still there; in the name field it does nothing unless the focus has moved on by
    // then.
    QTimer::singleShot(200, this, [this] {
        if (!m_closing && focusWidget() != m_nameField)
            subscribeBtn();
    });
}

bool SubscriptionWindowController::validateFields()
{
    // Without a delegate no address counts as valid, so subscribeBtn then shows the warning.
    return m_delegate && m_emailField && m_delegate->validateEmail(m_emailField->text());
}

void SubscriptionWindowController::showInvalidEmailMsg(bool show)
{
    if (!m_invalidEmailLabel || m_invalidEmailLabel->isVisibleTo(this) == show)
        return;
    m_invalidEmailLabel->setVisible(show);
    layOut();
}

void SubscriptionWindowController::finish()
{
    // Set before closing so that a pending Return finds it. It is never reset: each showing needs
    // a new form. The base class's done is called because reject is overridden to call cancel,
    // which would come back here through the delegate without end.
    m_closing = true;
    QDialog::done(QDialog::Rejected);
}

void SubscriptionWindowController::reject()
{
    // The close button and Escape close the form the way its own button does.
    cancel();
}

void SubscriptionWindowController::keyPressEvent(QKeyEvent *event)
{
    // A line edit lets Return travel on to the dialog after emitting returnPressed. QDialog would
    // then click the default button at once, ahead of the delayed subscribe and even from the name
    // field. Other keys, Escape among them, keep their usual handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SubscriptionWindowController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The name is usually filled in already, so typing starts at the address.
    if (m_emailField)
        m_emailField->setFocus();
}
