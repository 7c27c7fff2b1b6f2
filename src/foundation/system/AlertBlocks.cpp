/*
 * Builds message boxes whose pressed button is reported through callbacks. Each alert comes from
 * newAlert, which hangs an AlertState child on it to hold the buttons; show then stores the
 * callbacks there and runs the alert, now or after a short delay. When the alert closes, runAlert
 * turns the clicked button into a return code, and alertDidEndReturnCode turns that code into a
 * call of onDismiss or onCancel. The callbacks belong to the alert rather than to the file, so
 * alerts do not disturb one another.
 */
#include "AlertBlocks.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// A button's return code is this base plus its position in AlertState::buttons;
// alertDidEndReturnCode subtracts it again.
constexpr int kFirstButtonCode = 1000;

// What one alert keeps: its buttons in the order they were added and its callbacks. A child of
// the alert, so it lives and dies with it.
class AlertState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The order defines the return codes, and the cancel button must stay last because it is
    // recognised by the size of this list.
    QList<QAbstractButton *> buttons;  // Not owned (the alert's).
    bool hasCancelButton = false;
    AlertBlocks::DismissBlock onDismiss;
    AlertBlocks::CancelBlock onCancel;
};

// Null for a null alert and for a message box that newAlert did not make. The search by type
// relies on AlertState having Q_OBJECT.
AlertState *stateOf(QMessageBox *alert)
{
    return alert ? alert->findChild<AlertState *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QMessageBox::Icon iconFor(AlertBlocks::AlertStyle style)
{
    switch (style) {
    case AlertBlocks::AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertBlocks::AlertStyle::Critical:
        return QMessageBox::Critical;
    // Shares the return below, which also gives a value outside the enumeration the warning icon.
    case AlertBlocks::AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// A button reads a single "&" as the mark of its shortcut letter, so "Save & Quit" is passed as
// "Save && Quit" to show one ampersand.
QString buttonText(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMessageBox *newAlert(const QString &message, const QString &informativeText, AlertBlocks::AlertStyle style,
                      const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setIcon(iconFor(style));
    alert->setText(message);
    alert->setInformativeText(informativeText);
    // Has to follow the setters above, since it reaches just the labels that exist when it is
    // called.
    AlertBlocks::showTextsPlain(alert);
    auto *state = new AlertState(alert);
    for (const QString &title : otherButtonTitles)
        state->buttons << alert->addButton(buttonText(title), QMessageBox::AcceptRole);
    if (!cancelButtonTitle.isEmpty()) {
        QPushButton *cancel = alert->addButton(buttonText(cancelButtonTitle), QMessageBox::RejectRole);
        // Makes Escape and closing the window count as a press of cancel, so that onCancel runs
        // for them too.
        alert->setEscapeButton(cancel);
        state->buttons << cancel;
        state->hasCancelButton = true;
    }
    // The first of the other buttons answers Return; cancel does so only when it is the sole
    // button.
    if (!state->buttons.isEmpty())
        alert->setDefaultButton(qobject_cast<QPushButton *>(state->buttons.first()));
    return alert;
}

// Blocks until the alert is closed.
void runAlert(QMessageBox *alert)
{
    alert->exec();
    AlertState *state = stateOf(alert);
    // A close without a button, or with one Qt added itself because no titles were given, yields
    // -1, and then no callback runs.
    const qsizetype position = state->buttons.indexOf(alert->clickedButton());
    if (position >= 0)
        AlertBlocks::alertDidEndReturnCode(alert, kFirstButtonCode + int(position));
    // Deletion comes after the callbacks and waits for the event loop, so the alert and its state
    // still exist while a callback runs.
    alert->deleteLater();
}

// Takes over an alert from newAlert. The callbacks are stored before it runs, because in the
// synchronous case they are called before this function returns.
QPointer<QMessageBox> show(QMessageBox *alert, bool synchronous, AlertBlocks::DismissBlock onDismiss,
                           AlertBlocks::CancelBlock onCancel)
{
    AlertState *state = stateOf(alert);
    state->onDismiss = std::move(onDismiss);
    state->onCancel = std::move(onCancel);
    QPointer<QMessageBox> result(alert);
    if (synchronous)
        runAlert(alert);
    else
        QTimer::singleShot(100, alert, [alert] { runAlert(alert); });
    return result;
}

}  // namespace

// The caller owns the alert and runs it. Its callbacks stay empty, so a return code reported for
// it calls nothing.
std::unique_ptr<QMessageBox> AlertBlocks::makeAlert(
    const QString &message, const QString &title, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
{
    std::unique_ptr<QMessageBox> alert(
        newAlert(message, informativeText, style, cancelButtonTitle, otherButtonTitles, nullptr));
    alert->setWindowTitle(title);
    return alert;
}

QPointer<QMessageBox> AlertBlocks::showTitledAlert(
    QWidget *window, const QString &title, const QString &message, const QString &informativeText,
    AlertStyle style, const QString &cancelButtonTitle, const QStringList &otherButtonTitles,
    DismissBlock onDismiss, CancelBlock onCancel)
{
    QMessageBox *alert = newAlert(message, informativeText, style, cancelButtonTitle, otherButtonTitles, window);
    alert->setWindowTitle(title);
    alert->setWindowModality(Qt::ApplicationModal);
    return show(alert, true, std::move(onDismiss), std::move(onCancel));
}

QPointer<QMessageBox> AlertBlocks::showAlert(
    QWidget *window, const QString &message, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, DismissBlock onDismiss,
    CancelBlock onCancel)
{
    return showTitledAlert(
        window, QString(), message, informativeText, style, cancelButtonTitle, otherButtonTitles,
        std::move(onDismiss), std::move(onCancel));
}

QPointer<QMessageBox> AlertBlocks::showAlertSoon(
    bool synchronous, const QString &message, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, DismissBlock onDismiss,
    CancelBlock onCancel)
{
    QMessageBox *alert = newAlert(message, informativeText, style, cancelButtonTitle, otherButtonTitles, nullptr);
    alert->setWindowModality(Qt::ApplicationModal);
    return show(alert, synchronous, std::move(onDismiss), std::move(onCancel));
}

void AlertBlocks::showTextsPlain(QMessageBox *alert)
{
    alert->setTextFormat(Qt::PlainText);
    // Covers the labels QMessageBox creates for itself, which it offers no setter for.
    for (QLabel *label : alert->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

// With two other buttons and a cancel button the list holds 3: code 1001 gives 1001 - 999 = 2, so
// onDismiss(1) is called; code 1002 gives 3, the size of the list, so onCancel is called.
void AlertBlocks::alertDidEndReturnCode(QMessageBox *alert, int returnCode)
{
    AlertState *state = stateOf(alert);
    if (!state)
        return;
    if (state->hasCancelButton && returnCode - (kFirstButtonCode - 1) == state->buttons.size()) {
        // Checked inside the branch, so that a cancel press without onCancel is dropped and does
        // not reach onDismiss.
        if (state->onCancel)
            state->onCancel();
    } else if (state->onDismiss) {
        state->onDismiss(returnCode - kFirstButtonCode);
    }
}

#include "AlertBlocks.moc"
