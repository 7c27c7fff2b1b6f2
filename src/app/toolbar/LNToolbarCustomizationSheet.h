// The sheet over the main window in which the user edits the toolbar: a palette of every item the
// toolbar can show (its buttons and boxes, a separator, a space and a flexible space), each as its
// picture with its name, and below it the current set as a row.
//
// Dragging an item from the palette into the row adds it where it is dropped; dragging within the
// row moves it; dragging an item out of the row (onto the palette or anywhere off the row) removes
// it. A double click or Return on a palette item adds it at the end; Delete removes the row's
// selected item. "Restore Default Set" brings back the set a new user sees; "Done" closes the
// sheet. Every change reaches the toolbar, and the settings, at once.
//
// Main thread only.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QDialog>
#include <QPointer>

class LNToolBar;
class QListWidget;
class QPushButton;

class LNToolbarCustomizationSheet : public QDialog, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    // A window-modal sheet over `window` for `toolBar`, which outlives it.
    LNToolbarCustomizationSheet(LNToolBar *toolBar, QWidget *window);

    QListWidget *paletteView() const { return m_palette; }
    QListWidget *currentSetView() const { return m_currentSet; }
    QPushButton *restoreDefaultButton() const { return m_restoreDefault; }
    QPushButton *doneButton() const { return m_done; }

    // ---- what the drags and keys do; positions are places in the row ---------------------------
    // Puts the item at the place (clamped to the row); a button or box already in the row moves
    // there instead.
    void insertItem(const QString &identifier, int position);
    // Moves the item at `from` to the place before the item now at `to` (the row's length: last).
    void moveItem(int from, int to);
    void removeItem(int position);
    void restoreDefaultSet();

    void applyDesignStyle(KSDesignStyle style) override;

private:
    void setItems(const QStringList &identifiers, int selected);
    void fillPalette();
    void fillCurrentSet(int selected);

    QPointer<LNToolBar> m_toolBar;
    QListWidget *m_palette = nullptr;
    QListWidget *m_currentSet = nullptr;
    QPushButton *m_restoreDefault = nullptr;
    QPushButton *m_done = nullptr;
};
