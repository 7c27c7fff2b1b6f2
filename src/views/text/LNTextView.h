// The text view of a row's title: a HyperlinkTextView that tells its delegate when it takes the
// focus and when its editing ends, and whose keys go to the commands' shortcuts first.
//
// Keys: the view is menu-first (KSMenuFirstWidget), so the command dispatcher offers every key
// but the kept ones (Backspace, Space and Delete here) to the main menu's shortcuts before the
// view edits with it; user-defined shortcuts on plain keys win while a row is edited. Tab and
// Shift+Tab are the indent commands' keys: when no command takes them, they do nothing (a title
// holds no tab, and the focus stays in the row). Backspace with nothing left to delete is offered
// to the delegate (an empty row goes).
//
// Paste (the Paste key and the context menu's Paste) goes through AdvancedPaste::routePaste, so
// the row decides what a paste does. Middle-click paste of the primary selection is off: it
// would bypass that routing.
//
// A row text view has no frame, no scroll bars and no background of its own: the row paints
// behind it and the row grows with its text. Typing undo is the view's own; the row clears it
// when editing starts.
#pragma once

#include "views/kit/KSMenuFirstWidget.h"
#include "views/text/HyperlinkTextView.h"

class LNTextViewProtocol;
class QMenu;

class LNTextView : public HyperlinkTextView, public KSMenuFirstWidget
{
    Q_OBJECT
public:
    explicit LNTextView(QWidget *parent = nullptr);

    // Not owned; whoever sets it clears it before it goes.
    LNTextViewProtocol *textViewDelegate() const { return m_textViewDelegate; }
    void setTextViewDelegate(LNTextViewProtocol *delegate) { m_textViewDelegate = delegate; }

    // Virtual key codes the view edits with at once (see KSKeyCombo): Backspace, Space and Delete.
    QList<qint64> enableKeyCode() const override;

    // The standard context menu, its Paste routed. The caller owns it.
    QMenu *createContextMenu(const QPoint &position);

protected:
    // The note and the folder titles take only the plain text of a paste or drop.
    void setPastesPlainTextOnly(bool plainTextOnly);

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    LNTextViewProtocol *m_textViewDelegate = nullptr;
    bool m_pastesPlainTextOnly = false;
};
