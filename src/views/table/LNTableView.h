// The outline table that the outline view makes. Its keys go to the commands' shortcuts first,
// Backspace excepted (KSMenuFirstWidget), so user-defined shortcuts, plain keys included, win over
// the table's own key actions. Tab and Shift+Tab are the indent commands' keys: one that no
// command takes (a row that cannot move) does nothing, rather than moving the focus out of the
// outline (F6 does that). It validates "Select all" and "Deselect All": both need content that
// may be shown and at least one row, and "Deselect All" a selected row too.
#pragma once

#include "views/kit/KSMenuFirstWidget.h"
#include "views/kit/KSMenuItemValidation.h"
#include "views/table/KSTableView.h"

class LNTableView : public KSTableView, public KSMenuFirstWidget, public KSMenuItemValidation
{
    Q_OBJECT
public:
    explicit LNTableView(QWidget *parent = nullptr);

    QList<qint64> enableKeyCode() const override;
    // An item that is no ShortcutMenuItem, and every command but 36 and 37, is enabled.
    bool validateMenuItem(QAction *item) override;

protected:
    bool event(QEvent *event) override;
};
