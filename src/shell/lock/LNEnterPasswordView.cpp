/*
 * Collects a four-digit entry one key at a time and unlocks the document when the entry matches.
 * insertEvent turns a key into a digit, the number of digits already held picks the field to fill,
 * and digitEntered either opens the next field or runs checkPassword. No separate counter is kept:
 * the position comes from the text of the fields, so they have to fill from left to right without
 * gaps. setDocumentAndCompletion must come first, because without a living document an entry
 * counts as wrong.
 */
#include "shell/lock/LNEnterPasswordView.h"

#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/design/ColorPlus.h"
#include "model/document/DMDocumentInfo.h"
#include "shell/lock/LNPasswordFormatter.h"
#include "shell/lock/LNSecureTextField.h"
#include "shell/lock/LockImages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

constexpr int kDigitWidth = 36;
constexpr int kDigitHeight = 40;
constexpr int kDigitGap = 10;

// The key's first decimal digit, of any script, as its ASCII digit; empty when it has none.
QString asciiDigitOf(const QString &text)
{
    for (const QChar c : text) {
        const int value = c.digitValue();
        // isDigit() keeps out characters such as a superscript two, a number but no decimal digit.
        // An Arabic-Indic three has the value 3 and comes back as "3".
        if (c.isDigit() && value >= 0 && value <= 9)
            return QString(QChar(u'0' + value));
    }
    return {};
}

}  // namespace

LNEnterPasswordView::LNEnterPasswordView(QWidget *parent)
    : KSViewDesignSupported(parent)
{
    ensureLockImagesLoaded();
    setAutoFillBackground(true);

    m_lockIcon = new KSImageViewDesignSupported(this);
    m_lockIcon->setImageName(QStringLiteral("editor_lock_icon"));

    m_titleLabel = new QLabel(tr("Enter the password"), this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    m_titleLabel->setFont(font);

    m_errorLabel = new QLabel(tr("The password is incorrect."), this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->hide();

    // The focus holder takes no text: keys come through insertEvent only, so the check can run
    // only after the fourth digit.
    m_passwordField = new LNSecureTextField(this);
    m_passwordField->setReadOnly(true);
    m_passwordField->setAccessibleName(tr("Password"));
    // With no size and at the bottom of the stack, the field can hold the focus without being
    // seen.
    m_passwordField->setGeometry(0, 0, 0, 0);
    m_passwordField->lower();

    for (int i = 0; i < 4; ++i) {
        auto *field = new LNSecureTextField(this);
        field->setReadOnly(true);
        // A click may focus a digit field, but that does not choose where the next digit goes:
        // insertEvent goes by the count entered.
        field->setFocusPolicy(Qt::ClickFocus);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        auto *formatter = new LNPasswordFormatter(field);
        formatter->setMaximumLength(1);
        field->setValidator(formatter);
        field->setAccessibleName(tr("Digit %1 of the password").arg(i + 1));
        m_digits[i] = field;
    }
    m_passwordField->setContextMenuPolicy(Qt::NoContextMenu);
    layoutContent();
    // applyDesignStyle uses both labels without a null test, so registration waits until they
    // exist.
    registerDesignItem();
}

LNEnterPasswordView::~LNEnterPasswordView() = default;

void LNEnterPasswordView::setDocumentAndCompletion(const std::shared_ptr<DMDocumentInfo> &document,
                                                   CompletionBlock block)
{
    m_errorLabel->hide();
    m_passwordField->clear();
    // A new entry for each document: digits left from the previous one would be refused or
    // would open this one with the other's entry.
    for (LNSecureTextField *field : m_digits) {
        field->clear();
        field->setEnabled(field == m_digits[0]);
    }
    m_document = document;
    m_completion = std::move(block);
    m_passwordField->setFocus();
}

bool LNEnterPasswordView::insertEvent(QKeyEvent *event)
{
    // The release of a key must not count, or one stroke would enter its digit twice.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int entered = int(enteredPassword().size());
    if (event->key() == Qt::Key_Backspace) {
        if (entered == 0)
            return false;
        // With "12" entered the count is 2, and clearFieldAtIndex counts from 1, so the second
        // field is emptied and the next digit goes there again.
        clearFieldAtIndex(entered);
        return true;
    }
    const QString digit = asciiDigitOf(event->text());
    if (digit.isEmpty())
        return false;
    // The count before this key is also the index of the first empty field: with "12" held, a 3
    // goes to index 2. After a match the four digits stay, so a further digit is swallowed without
    // another check.
    if (entered < 4) {
        enterCharacter(digit, entered);
        // The fourth digit may lead to the completion that removes this view, so no member may be
        // used after this call.
        digitEntered(entered);
    }
    return true;
}

QString LNEnterPasswordView::enteredPassword() const
{
    // Empty fields add nothing, which is why the length of the result serves as the count of
    // digits.
    QString entry;
    for (const LNSecureTextField *field : m_digits)
        entry += field->text();
    return entry;
}

void LNEnterPasswordView::enterCharacter(const QString &text, int index)
{
    if (index >= 0 && index < 4)
        m_digits[index]->setText(text);
}

void LNEnterPasswordView::clearFieldAtIndex(int index)
{
    if (index >= 1 && index <= 4)
        m_digits[index - 1]->clear();
}

void LNEnterPasswordView::startEntering(LNSecureTextField *field)
{
    // Enabled first, because a disabled widget does not take the focus.
    field->setEnabled(true);
    field->setFocus();
}

void LNEnterPasswordView::digitEntered(int index)
{
    if (m_digits[index]->text().size() != 1)
        return;
    if (index < 3)
        startEntering(m_digits[index + 1]);
    else
        checkPassword();
}

void LNEnterPasswordView::checkPassword()
{
    // The shared pointer keeps the document alive through the comparison and the unlocking. If it
    // is already gone, the entry is handled as a mismatch.
    const auto document = m_document.lock();
    if (document && enteredPassword() == document->password()) {
        document->setIsUnLocked(true);
        // The completion may remove this view: nothing of it is touched afterwards.
        const CompletionBlock completion = m_completion;
        // The copy is called because removing the view destroys m_completion, which must not
        // happen to a function while it runs.
        if (completion)
            completion(true);
        return;
    }
    // The message stays while the user types again; setDocumentAndCompletion hides it.
    m_errorLabel->show();
    for (LNSecureTextField *field : m_digits) {
        field->clear();
        field->setEnabled(field == m_digits[0]);
    }
    m_digits[0]->setFocus();
}

void LNEnterPasswordView::resizeEvent(QResizeEvent *event)
{
    KSViewDesignSupported::resizeEvent(event);
    layoutContent();
}

void LNEnterPasswordView::layoutContent()
{
    // The icon, the title, the digits and the error line, one under the other, centred.
    const QSize icon = m_lockIcon->sizeHint().isValid() ? m_lockIcon->sizeHint() : QSize(48, 60);
    // The error line is counted even while hidden, so showing it moves nothing. With the fallback
    // icon the sum is 60 + 16 + 24 + 16 + 40 + 12 + 20 = 188: a view 400 high starts the block at
    // 106, one lower than 188 starts it at 0.
    const int blockHeight = icon.height() + 16 + 24 + 16 + kDigitHeight + 12 + 20;
    int y = qMax(0, (height() - blockHeight) / 2);
    const int centre = width() / 2;
    const int lineWidth = qMax(0, width() - 40);
    m_lockIcon->setGeometry(centre - icon.width() / 2, y, icon.width(), icon.height());
    y += icon.height() + 16;
    m_titleLabel->setGeometry(20, y, lineWidth, 24);
    y += 24 + 16;
    // The row is 4 * 36 + 3 * 10 = 174 wide. With the centre at 200 the fields start at 113, 159,
    // 205 and 251.
    const int rowWidth = 4 * kDigitWidth + 3 * kDigitGap;
    for (int i = 0; i < 4; ++i)
        m_digits[i]->setGeometry(centre - rowWidth / 2 + i * (kDigitWidth + kDigitGap), y, kDigitWidth, kDigitHeight);
    y += kDigitHeight + 12;
    m_errorLabel->setGeometry(20, y, lineWidth, 20);
}

void LNEnterPasswordView::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorPlus::colorWithHEX(dark ? 0x4A545C : 0xEDEDED));
    setPalette(palette);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(dark ? 0xD0D1D5 : 0x5C5D62));
    m_titleLabel->setPalette(titlePalette);
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, ColorPlus::colorWithHEX(dark ? 0xEA8E84 : 0xDB6F6F));
    m_errorLabel->setPalette(errorPalette);
    // The icon view follows the style itself ("editor_lock_icon" or its "_dark" form).
}
