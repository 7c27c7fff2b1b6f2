/*
 * Builds the sheet that sets, changes or resets a PIN and hands the checked result to a delegate.
 * The type given to the constructor decides which fields exist, and checkAndSavePassword relies on
 * that same choice. Leaving the verify field, Return in it and the Save button all lead to
 * saveAction, which checks the entry, tells the delegate and closes the sheet. Once hideWindow has
 * set m_ending, later focus changes save nothing. hideWindow ends the dialog with Rejected even
 * after a save, so the outcome is known from the delegate's passwordEntered, not from the dialog's
 * result.
 */
#include "shell/lock/LNPasswordController.h"

#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/text/StringPlus.h"
#include "shell/lock/LNFieldBackView.h"
#include "shell/lock/LNPasswordFormatter.h"
#include "shell/lock/LockImages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

constexpr int kWidth = 400;
constexpr int kMargin = 20;
constexpr int kFieldsTop = 76;
constexpr int kFieldStep = 42;
constexpr int kFieldHeight = 34;
constexpr int kButtonHeight = 28;
constexpr int kErrorHeight = 20;

QFont systemFontOfSize(double points)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    return font;
}

QString titleForType(LNPasswordControlType type)
{
    switch (type) {
    case LNPasswordControlTypeChange:
        return LNPasswordController::tr("Change Password");
    case LNPasswordControlTypeReset:
        return LNPasswordController::tr("Reset Password");
    default:
        return LNPasswordController::tr("Set Password");
    }
}

}  // namespace

// The new sheet has no parent and belongs to the caller until beginSheetForWindow ties it to a
// window and lets it delete itself.
LNPasswordController *LNPasswordController::passwordControlWithType(LNPasswordControlType type,
                                                                     LNPasswordControllerDelegate *delegate,
                                                                     const QString &password)
{
    return new LNPasswordController(type, delegate, password);
}

LNPasswordController::LNPasswordController(LNPasswordControlType type, LNPasswordControllerDelegate *delegate,
                                           const QString &password)
    : m_type(type)
    , m_currentPassword(password)
    , m_delegate(delegate)
{
    ensureLockImagesLoaded();
    setWindowTitle(titleForType(type));
    setAutoFillBackground(true);

    m_lockImageView = new KSImageViewDesignSupported(this);
    m_lockImageView->setImageName(QStringLiteral("lock_icon"));
    m_lockImageView->setGeometry(kMargin, kMargin, 32, 40);

    m_titleLabel = new QLabel(titleForType(type), this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = systemFontOfSize(15);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setGeometry(66, 28, kWidth - 66 - 48, 24);

    m_cancelButton = new KSDesignSupportedButton(this);
    m_cancelButton->setImageName(QStringLiteral("cancel"));
    m_cancelButton->setAccessibleName(tr("Cancel"));
    m_cancelButton->setToolTip(tr("Cancel"));
    // A click must not take the focus: leaving the verify field would save what Cancel drops.
    m_cancelButton->setFocusPolicy(Qt::TabFocus);
    m_cancelButton->setGeometry(kWidth - 16 - 14, 14, 16, 16);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &LNPasswordController::cancelAction);

    // addField moves this down by 42 for each field, so after the switch it gives the height used:
    // 76 + 2 * 42 = 160 for Set.
    m_nextFieldY = kFieldsTop;
    const QString oldPlaceholder = tr("Old password (4-digit number only)");
    switch (type) {
    case LNPasswordControlTypeReset:
        // The reset sheet asks for the current PIN, which may be any text set elsewhere.
        m_checkPassField = addField(&m_confirmBack, oldPlaceholder, false);
        break;
    case LNPasswordControlTypeChange:
        // Change puts the old PIN on top and falls through to the two fields that Set has; the
        // order of the calls is the order on the sheet.
        m_currentPassField = addField(&m_passBack, oldPlaceholder, false);
        [[fallthrough]];
    default:
        m_passField = addField(&m_nPassBack, tr("New password (4-digit number only)"), true);
        m_checkPassField = addField(&m_confirmBack, tr("Verify password (4-digit number only)"), true);
        break;
    }
    // editingFinished comes on Return and on lost focus. m_checkPassField is made for each type,
    // so it needs no null test here, in the destructor or in the check.
    connect(m_checkPassField, &QLineEdit::editingFinished, this, &LNPasswordController::saveAction);

    m_errorField = new QLabel(this);
    m_errorField->setTextFormat(Qt::PlainText);
    m_errorField->setFont(systemFontOfSize(12));
    m_errorField->hide();

    m_saveButton = new QPushButton(tr("Save"), this);
    // As an auto-default button, Save would also be pressed by Return in a field; in the verify
    // field that would run saveAction a second time.
    m_saveButton->setAutoDefault(false);
    // A click on Save leaves the focus where it is, so the verify field does not start a save of
    // its own just before the click does.
    m_saveButton->setFocusPolicy(Qt::TabFocus);
    connect(m_saveButton, &QAbstractButton::clicked, this, &LNPasswordController::saveAction);

    // Set gets 160 + 6 + 28 + 20 = 214, Change with three fields 256 and Reset with one 172.
    setFixedSize(kWidth, m_nextFieldY + 6 + kButtonHeight + kMargin);
    // A hidden widget gets its resize event only when it is shown, so the bottom row is placed
    // here by hand.
    layoutBottom();
    (m_currentPassField ? m_currentPassField : m_passField ? m_passField : m_checkPassField)->setFocus();
    registerDesignItem();
}

LNPasswordController::~LNPasswordController()
{
    // The fields go after this body has run, and the verify field reports its lost focus then.
    m_checkPassField->disconnect(this);
}

// Adds one row. The background belongs to the sheet and the field to the background, so both go
// with the sheet; `back` receives the background for applyDesignStyle to colour.
QLineEdit *LNPasswordController::addField(LNFieldBackView **back, const QString &placeholder, bool digitsOnly)
{
    *back = new LNFieldBackView(this);
    (*back)->setGeometry(kMargin, m_nextFieldY, kWidth - 2 * kMargin, kFieldHeight);
    auto *field = new QLineEdit(*back);
    field->setGeometry(QRect(QPoint(0, 0), (*back)->size()).adjusted(8, 4, -8, -4));
    field->setFrame(false);
    field->setEchoMode(QLineEdit::Password);
    field->setFont(systemFontOfSize(13));
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    // A new PIN takes only 0 to 9, so that it can be typed into the unlock view. The current PIN
    // is taken as typed: one set elsewhere may hold other characters, and is compared as stored.
    if (digitsOnly) {
        auto *formatter = new LNPasswordFormatter(field);
        formatter->setDigitsOnly(true);
        field->setValidator(formatter);
    }
    m_nextFieldY += kFieldStep;
    return field;
}

void LNPasswordController::beginSheetForWindow(QWidget *window)
{
    setParent(window, windowFlags());  // stays a dialog window, now tied to `window`
    setWindowModality(Qt::WindowModal);
    // From here on the sheet is deleted when it closes: the caller must not delete it or rely on a
    // bare pointer to it. open() returns at once, without waiting for an answer.
    setAttribute(Qt::WA_DeleteOnClose);
    open();
}

void LNPasswordController::saveAction()
{
    // The sheet is ending (Cancel, or a save that passed): a focus change on the way saves nothing.
    if (m_ending)
        return;
    // The delegate is called during the check and may delete the sheet; the pointer is then null
    // and hideWindow is not called on a dead object.
    QPointer<LNPasswordController> alive(this);
    if (checkAndSavePassword() && alive)
        hideWindow();
}

void LNPasswordController::cancelAction()
{
    hideWindow();
}

// QDialog sends Escape and the closing of the window here, so they too set m_ending before the
// focus moves.
void LNPasswordController::reject()
{
    cancelAction();
}

void LNPasswordController::hideWindow()
{
    if (m_ending)
        return;
    // Set before done(), because hiding the sheet takes the focus from the verify field, and its
    // editingFinished would otherwise save.
    m_ending = true;
    QDialog::done(QDialog::Rejected);
}

bool LNPasswordController::checkAndSavePassword()
{
    // The repeated new PIN for Set and Change, but the current PIN for Reset.
    const QString check = m_checkPassField->text();
    // Returns the message to show, or an empty string when the PIN is valid. It reads m_passField,
    // which Reset does not have, so the Reset branch must not call it.
    const auto newPinIsValid = [&]() -> QString {
        if (m_passField->text() != check)
            return tr("Passwords do not match.");
        // Reached only when both entries agree: "1234" with "1243" gives the message above, "123"
        // typed twice gives this one.
        if (StringPlus::removeAllNonNumericCharacter(m_passField->text()).size() != 4)
            return tr("Only 4-digit number.");
        return {};
    };

    QString error;
    QString pin = check;
    switch (m_type) {
    case LNPasswordControlTypeSet:
        error = newPinIsValid();
        break;
    case LNPasswordControlTypeChange:
        // The old PIN is tested first; while it is wrong, nothing is said about the new one.
        error = m_currentPassField->text() != m_currentPassword ? tr("The password is incorrect.") : newPinIsValid();
        break;
    case LNPasswordControlTypeReset:
        if (check != m_currentPassword)
            error = tr("The password is incorrect.");
        // Reset hands the delegate an empty PIN. After a wrong entry the return below comes before
        // it is used.
        pin.clear();
        break;
    }
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    // Without a delegate the check still passes and the sheet closes. The delegate may delete the
    // sheet, so no member may be used after the call.
    if (m_delegate)
        m_delegate->passwordEntered(this, pin);
    return true;
}

void LNPasswordController::showError(const QString &message)
{
    // Only selected, not focused: when the user left the field to mend another one, taking the
    // focus back would trap them in it.
    m_checkPassField->selectAll();
    m_errorField->setText(message);
    adjustFrameIfNeed();
}

void LNPasswordController::adjustFrameIfNeed()
{
    // The line is not hidden again once shown, so a later message replaces the text and the sheet
    // does not grow twice.
    if (!m_errorField->isHidden())
        return;
    m_errorField->show();
    const int from = height();
    auto *growth = new QVariantAnimation(this);
    growth->setStartValue(from);
    growth->setEndValue(from + kErrorHeight);
    growth->setDuration(150);
    // Each step resizes the sheet, and resizeEvent moves the bottom row along: a Set sheet goes
    // from 214 to 234.
    connect(growth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedSize(kWidth, value.toInt()); });
    growth->start(QAbstractAnimation::DeleteWhenStopped);
}

void LNPasswordController::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutBottom();
}

void LNPasswordController::layoutBottom()
{
    // The buttons keep to the bottom edge; the error line sits in the room the sheet grows by.
    const int buttonsY = height() - kMargin - kButtonHeight;
    m_saveButton->setGeometry(kWidth - kMargin - 96, buttonsY, 96, kButtonHeight);
    // At a height of 234 the buttons start at 186 and this line at 162, below the verify field's
    // end at 152. At 214 it would start at 142 and overlap that field.
    m_errorField->setGeometry(kMargin, buttonsY - kErrorHeight - 4, kWidth - 2 * kMargin, kErrorHeight);
}

void LNPasswordController::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    const auto color = [dark](quint32 darkHex, quint32 lightHex) {
        return ColorPlus::colorWithHEX(dark ? darkHex : lightHex);
    };

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color(0x62717D, 0xECECEC));
    setPalette(palette);

    // Reset has only m_confirmBack and Set has no m_passBack, hence the null tests here and for
    // the fields below.
    for (LNFieldBackView *back : {m_passBack, m_confirmBack, m_nPassBack}) {
        if (!back)
            continue;
        back->setBackgroundColor(color(0x465159, 0xFFFFFF));
        back->setBorderColor(color(0x3E464D, 0xCCCCCC));
    }
    for (QLineEdit *field : {m_currentPassField, m_passField, m_checkPassField}) {
        if (!field)
            continue;
        QPalette fieldPalette = field->palette();
        // The field's own base is transparent so that the fill of the LNFieldBackView behind it
        // shows.
        fieldPalette.setColor(QPalette::Base, Qt::transparent);
        fieldPalette.setColor(QPalette::Text, color(0xC8CFD4, 0x494949));
        fieldPalette.setColor(QPalette::PlaceholderText, color(0x788185, 0xA1A1A1));
        field->setPalette(fieldPalette);
    }

    QPalette errorPalette = m_errorField->palette();
    errorPalette.setColor(QPalette::WindowText, color(0xFFF0EE, 0xB3261E));
    m_errorField->setPalette(errorPalette);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, color(0xFFFFFF, 0x000000));
    m_titleLabel->setPalette(titlePalette);
}
