#include "CommandWindow.h"

#include "views/kit/KSCommandDispatcher.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using enum KSKeyCombo::ModifierFlag;

bool RecordingResponder::validateMenuItem(QAction *item)
{
    const QString identifier = static_cast<ShortcutMenuItem *>(item)->itemIdentifier();
    *m_log << m_name + QStringLiteral(" validates ") + identifier;
    return !disabled.contains(identifier);
}

void RecordingResponder::run(ShortcutMenuItem *item)
{
    *m_log << m_name + QStringLiteral(" runs ") + item->itemIdentifier();
    if (onCommand)
        onCommand(item);
}

CommandWindow::CommandWindow()
    : menuBar(new QMenuBar(this))
    , lineEdit(new QLineEdit(this))
    , recorder(new QKeySequenceEdit(this))
    , pane(new Pane(&log, this))
    , textView(new RowTextView(pane))
{
    QMenu *outline = menuBar->addMenu(QStringLiteral("Outline"));
    rowsMenu = outline->addMenu(QStringLiteral("Rows"));
    addItem(rowsMenu, QStringLiteral("Add new row"), {0, 36});
    addItem(rowsMenu, QStringLiteral("Expand group"), {0, 124});
    addItem(rowsMenu, QStringLiteral("Check/Uncheck selected rows"), {0, 49});
    addItem(rowsMenu, QStringLiteral("Show/Hide checkboxes"), {0, 4});  // plain H
    addItem(rowsMenu, QStringLiteral("First"), {Command, 38});
    addItem(outline, QStringLiteral("Second"), {Command, 38});
    addItem(outline, QStringLiteral("Move up"), {Command | Control, 126}, "handleShortCut");
    addItem(outline, QStringLiteral("Clear"), {Command | Shift, 37}, "clear");
    addItem(menuBar->addMenu(QStringLiteral("Format")), QStringLiteral("Bold"), {Command, 11});

    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->addWidget(textView);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(lineEdit);
    layout->addWidget(recorder);
    layout->addWidget(pane);
    resize(320, 240);

    KSCommandDispatcher::instance().setMainMenu(menuBar);
    KSCommandDispatcher::instance().setApplicationResponder(&responder);
}

CommandWindow::~CommandWindow()
{
    KSCommandDispatcher::instance().setMainMenu(nullptr);
    KSCommandDispatcher::instance().setApplicationResponder(nullptr);
}

ShortcutMenuItem *CommandWindow::addItem(QMenu *menu, const QString &identifier, KSKeyCombo combo, const char *method)
{
    auto *item = new ShortcutMenuItem(identifier, identifier, method, menu);
    item->setShortcut(combo.keySequence());
    menu->addAction(item);
    return item;
}

ShortcutMenuItem *CommandWindow::item(const QString &identifier) const
{
    return ShortcutMenuItem::firstInMenu(menuBar,
                                         [&](ShortcutMenuItem *item) { return item->itemIdentifier() == identifier; });
}

void CommandWindow::focus(QWidget *widget)
{
    if (!isVisible()) {
        show();
        QApplication::setActiveWindow(this);
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widget->hasFocus());
}

void CommandWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
