/*
 * Builds a window whose menu commands write to one shared log, so a test can compare the order of
 * validating and running as plain text. addItem binds an item either to the application responder
 * or, through the multiplexer, to whichever pane holds the focus; a focusChanged connection keeps
 * that pane current. The constructor hands the finished menu bar to the dispatcher singleton and
 * the destructor withdraws it. Tests call focus() first, then press().
 */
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
    // The cast is unchecked, so each action that gets here must be a ShortcutMenuItem, as those
    // from addItem are.
    const QString identifier = static_cast<ShortcutMenuItem *>(item)->itemIdentifier();
    *m_log << m_name + QStringLiteral(" validates ") + identifier;
    return !disabled.contains(identifier);
}

void RecordingResponder::run(ShortcutMenuItem *item)
{
    *m_log << m_name + QStringLiteral(" runs ") + item->itemIdentifier();
    // Empty unless a test sets it, and calling an empty std::function throws.
    if (onCommand)
        onCommand(item);
}

CommandWindow::CommandWindow()
    : menuBar(new QMenuBar(this))
    , lineEdit(new QLineEdit(this))
    , recorder(new QKeySequenceEdit(this))
    , pane(new Pane(QStringLiteral("pane"), &log, this))
    , otherPane(new Pane(QStringLiteral("other pane"), &log, this))
    , otherPaneField(new QLineEdit(otherPane))
    , textView(new RowTextView(pane))
    , paneCommands(new CommandMultiplexer(this))
{
    // The panes by value: the window's own closing moves the focus once more, from QWidget's
    // destructor, when this is no longer a CommandWindow.
    connect(qApp, &QApplication::focusChanged, paneCommands,
            [pane = pane, otherPane = otherPane, paneCommands = paneCommands](QWidget *, QWidget *now) {
                QObject *current = nullptr;
                // Climbs from the focused widget to its pane: otherPaneField gives otherPane,
                // while lineEdit climbs past the window and gives null, as does a null `now`.
                for (QObject *object = now; object && !current; object = object->parent()) {
                    if (object == pane || object == otherPane)
                        current = object;
                }
                paneCommands->setCurrent(current);
            });

    QMenu *outline = menuBar->addMenu(QStringLiteral("Outline"));
    rowsMenu = outline->addMenu(QStringLiteral("Rows"));
    addItem(rowsMenu, QStringLiteral("Add new row"), {0, 36});
    addItem(rowsMenu, QStringLiteral("Expand group"), {0, 124});
    addItem(rowsMenu, QStringLiteral("Check/Uncheck selected rows"), {0, 49});
    addItem(rowsMenu, QStringLiteral("Show/Hide checkboxes"), {0, 4});  // plain H
    // "First" and "Second" share a combination; this submenu was added earlier, so "First" is met
    // first in menu order.
    addItem(rowsMenu, QStringLiteral("First"), {Command, 38});
    addItem(outline, QStringLiteral("Second"), {Command, 38});
    addItem(outline, QStringLiteral("Move up"), {Command | Control, 126}, Target::Pane);
    addItem(menuBar->addMenu(QStringLiteral("Format")), QStringLiteral("Bold"), {Command, 11});

    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->addWidget(textView);
    (new QVBoxLayout(otherPane))->addWidget(otherPaneField);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(lineEdit);
    layout->addWidget(recorder);
    layout->addWidget(pane);
    layout->addWidget(otherPane);
    resize(320, 280);

    KSCommandDispatcher::instance().setMainMenu(menuBar);
}

CommandWindow::~CommandWindow()
{
    // The menu bar still exists here; QWidget's destructor deletes it later, and the singleton
    // must not keep the pointer.
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

ShortcutMenuItem *CommandWindow::addItem(QMenu *menu, const QString &identifier, KSKeyCombo combo, Target target)
{
    auto *item = new ShortcutMenuItem(identifier, identifier, menu);
    if (target == Target::Pane) {
        // The cast to Pane relies on the focus handler, which passes setCurrent only one of the
        // two panes or null.
        paneCommands->addItem(
            item, [](QObject *current, ShortcutMenuItem *item) { static_cast<Pane *>(current)->run(item); },
            [](QObject *current, ShortcutMenuItem *item) { return static_cast<Pane *>(current)->validateMenuItem(item); });
    } else {
        item->setHandler(
            &responder, [this](ShortcutMenuItem *item) { responder.run(item); },
            [this](ShortcutMenuItem *item) { return responder.validateMenuItem(item); });
    }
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
        // A failed ASSERT_TRUE leaves only this function; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widget->hasFocus());
}

void CommandWindow::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The recorder passes its focus to an inner line edit, so the key goes to the actual focus
    // widget.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
