// Alerts that report the pressed button to callbacks. Main thread only.
//
// Buttons are numbered as they are added: otherButtonTitles in order, then the cancel button
// last when a cancel title is given. onDismiss gets the position (from 0) of the pressed button
// among otherButtonTitles; the cancel button calls onCancel. A callback may be left empty where
// its buttons only close the alert (an alert that only informs, with one OK, gives none). Each
// alert keeps its own callbacks, so several alerts may be open at once.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace AlertBlocks {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

using DismissBlock = std::function<void(int buttonIndex)>;
using CancelBlock = std::function<void()>;

// A new alert, not shown. An empty cancelButtonTitle adds no cancel button.
std::unique_ptr<QMessageBox> makeAlert(
    const QString &message, const QString &title, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles);

// Runs the alert application-modal at once, over window when one is given, and hands the result
// to the callbacks. The alert deletes itself afterwards; the pointer tells when it is gone.
QPointer<QMessageBox> showTitledAlert(
    QWidget *window, const QString &title, const QString &message, const QString &informativeText,
    AlertStyle style, const QString &cancelButtonTitle, const QStringList &otherButtonTitles,
    DismissBlock onDismiss, CancelBlock onCancel);
QPointer<QMessageBox> showAlert(
    QWidget *window, const QString &message, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, DismissBlock onDismiss,
    CancelBlock onCancel);
// Synchronous: runs the alert at once; otherwise 0.1 s later on the main thread.
QPointer<QMessageBox> showAlertSoon(
    bool synchronous, const QString &message, const QString &informativeText, AlertStyle style,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, DismissBlock onDismiss,
    CancelBlock onCancel);

// Shows every text of the alert as plain text with no links: QMessageBox's own text format
// leaves its informative text on rich-text detection. Call once the texts are set.
void showTextsPlain(QMessageBox *alert);

// returnCode is 1000 for the first button added, 1001 for the second and so on.
void alertDidEndReturnCode(QMessageBox *alert, int returnCode);

}  // namespace AlertBlocks
