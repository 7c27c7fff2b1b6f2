// The keys that row text views and the outline table keep for themselves, against commands
// bound to the same keys, through the command dispatcher.
#include "kit/CommandWindow.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/table/LNTableView.h"
#include "views/text/LNManagerTextView.h"
#include "views/text/LNTextView.h"

#include <QLayout>
#include <QMenu>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

struct KeyCase
{
    const char *view;
    Qt::Key key;
    QStringList disabled;
    QStringList log;
    QString text;  // what a text view holds afterwards ("x" before)
};

}  // namespace

TEST(RowViewKeysTest, KeptKeysEditAndOtherKeysRunTheirCommandsFirst)
{
    CommandWindow window;
    window.addItem(window.rowsMenu, QStringLiteral("Delete"), KSKeyCombo{0, 51});

    auto *title = new LNTextView(window.pane);
    auto *folderTitle = new LNManagerTextView(window.pane);
    auto *table = new LNTableView(window.pane);
    QStandardItemModel model(2, 1);
    table->setModel(&model);
    for (QWidget *view : {static_cast<QWidget *>(title), static_cast<QWidget *>(folderTitle),
                          static_cast<QWidget *>(table)})
        window.pane->layout()->addWidget(view);

    const QString space = QStringLiteral("app validates Check/Uncheck selected rows");
    const KeyCase cases[] = {
        // Backspace and Space are the title's own, whatever command has them.
        {"title", Qt::Key_Space, {}, {}, "x "},
        {"title", Qt::Key_Backspace, {}, {}, ""},
        // A plain letter or Return bound to a command runs the command.
        {"title", Qt::Key_H, {}, {"app validates Show/Hide checkboxes", "app runs Show/Hide checkboxes"}, "x"},
        {"title", Qt::Key_Return, {}, {"app validates Add new row", "app runs Add new row"}, "x"},
        // A disabled command leaves the key to the view.
        {"title", Qt::Key_H, {"Show/Hide checkboxes"}, {"app validates Show/Hide checkboxes"}, "xh"},
        // A folder or document title keeps Return too.
        {"folder title", Qt::Key_Return, {}, {}, "x\n"},
        {"folder title", Qt::Key_Space, {}, {}, "x "},
        // The table keeps only Backspace.
        {"table", Qt::Key_Backspace, {}, {}, {}},
        {"table", Qt::Key_Space, {}, {space, "app runs Check/Uncheck selected rows"}, {}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + QKeySequence(c.key).toString().toStdString());
        window.log.clear();
        window.responder.disabled = QSet<QString>(c.disabled.cbegin(), c.disabled.cend());
        const QString view = QString::fromUtf8(c.view);
        LNTextView *text = view == "title" ? title : view == "folder title" ? folderTitle : nullptr;
        if (text) {
            text->setPlainText(QStringLiteral("x"));
            text->moveCursor(QTextCursor::End);
        }
        window.focus(text ? static_cast<QWidget *>(text) : table);
        window.press(c.key);
        EXPECT_EQ(window.log, c.log);
        if (text) {
            EXPECT_EQ(text->toPlainText(), c.text);
        }
    }
}
