/*
 * Gathers log lines from two sources into one list and searches it for PINs when a test ends; a
 * separate function searches a widget tree. SetUp() empties the list before it hooks the log sink
 * and Qt's message handler, and TearDown() unhooks both before it reads the list.
 */
#include "PinPrivacy.h"

#include "foundation/system/KSLog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

namespace {

QStringList &captured()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    captured() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

void PinPrivacyTest::SetUp()
{
    // The list is static and outlives each test, so lines left by an earlier one would otherwise
    // be held against this test's PINs.
    captured().clear();
    KSLog::instance().setAllowAllTypes(true);
    KSLog::setSink([](const QString &message) { captured() << message; });
    previousHandler = qInstallMessageHandler(captureMessage);
}

void PinPrivacyTest::TearDown()
{
    qInstallMessageHandler(previousHandler);
    KSLog::setSink(nullptr);
    // contains() is true for an empty string, so an empty entry in pins would fail on every
    // captured line.
    for (const QString &pin : std::as_const(pins)) {
        for (const QString &line : std::as_const(captured()))
            EXPECT_FALSE(line.contains(pin)) << "the log shows a PIN: " << line.toStdString();
    }
}

QString pinShownIn(QWidget *root, const QStringList &pins)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() returns descendants only, so the root is added by hand.
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        QStringList texts{widget->windowTitle(), widget->toolTip(), widget->accessibleName(),
                          widget->accessibleDescription()};
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        // displayText() follows the echo mode, so a field that holds a PIN but draws mask
        // characters isn't reported by this line.
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << field->displayText() << field->placeholderText();
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget)) {
            for (auto role : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
                texts << accessible->text(role);
            if (QAccessibleTextInterface *text = accessible->textInterface())
                texts << text->text(0, text->characterCount());
        }
        for (const QString &text : std::as_const(texts)) {
            for (const QString &pin : pins) {
                if (text.contains(pin))
                    return QStringLiteral("%1 shows \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                                 text);
            }
        }
    }
    return {};
}
