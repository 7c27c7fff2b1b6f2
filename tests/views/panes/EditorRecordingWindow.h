// A stand-in for the main window around the editor pane: it is the pane's delegate, data source,
// toolbar delegate and call-back and writes down what it hears, one line per call; it opens the
// documents the history proposes from the store; and it takes the keys as the main window does:
// dropped while the pane ignores events, offered to the PIN overlay while no unlocked document is
// open, otherwise passed on (and written down as "key <text>").
#pragma once

#include "model/document/DMDocument.h"
#include "store/KSDocumentManager.h"
#include "views/panes/LNBaseOutlineViewCallBack.h"
#include "views/panes/LNEditorViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

class EditorRecordingWindow : public QObject,
                              public LNEditorViewControllerDelegate,
                              public LNEditorViewControllerDataSource,
                              public LNEditorToolBarItemsDelegate,
                              public LNBaseOutlineViewCallBack
{
public:
    EditorRecordingWindow(LNEditorViewController &pane, KSDocumentManager &store)
        : m_pane(pane)
        , m_store(store)
    {
        pane.setDelegate(this);
        pane.setDataSource(this);
        pane.setTbDelegate(this);
        pane.setCallBack(this);
        qApp->installEventFilter(this);
    }
    ~EditorRecordingWindow() override
    {
        qApp->removeEventFilter(this);
        m_pane.setDelegate(nullptr);
        m_pane.setDataSource(nullptr);
        m_pane.setTbDelegate(nullptr);
        m_pane.setCallBack(nullptr);
    }

    QStringList log;
    QStringList take() { return std::exchange(log, {}); }

    // ---- the pane's delegate and data source ----------------------------------------------------
    void editorPaneCreateOutline(LNBaseEditorViewController *,
                                 const KSTreeItemList &items) override
    {
        log << QStringLiteral("createOutline %1 rows").arg(items.size());
    }
    void editorViewController_showHideManager(LNBaseEditorViewController *) override
    {
        log << QStringLiteral("showHideManager");
    }
    void editorPaneWillCopy(LNBaseEditorViewController *,
                            const std::shared_ptr<DMDocument> &document) override
    {
        log << QStringLiteral("willCopy ") + document->title();
    }
    void editorPaneProposesDocument(LNBaseEditorViewController *, const QString &id) override
    {
        const auto document = std::dynamic_pointer_cast<DMDocument>(m_store.docByID(id));
        log << QStringLiteral("open ") + (document ? document->title() : QStringLiteral("nothing"));
        if (document)
            m_pane.setDocument(document);
    }

    // ---- toolbar --------------------------------------------------------------------------------
    bool editorHasDocument(LNEditorViewController *, const QString &id) override
    {
        return bool(std::dynamic_pointer_cast<DMDocument>(m_store.docByID(id)));
    }
    void editorPaneDocumentDidChange(const std::shared_ptr<DMDocument> &document) override
    {
        log << QStringLiteral("setting ") + (document ? document->title() : QStringLiteral("nothing"));
    }
    void editorNeedsToolBarUpdate() override {}

    // ---- call-back ------------------------------------------------------------------------------
    void baseOutlineView_SwitchFocus(LNBaseOutlineView *) override { log << QStringLiteral("switch focus"); }
    bool baseOutlineView_CanSwitchFocus(LNBaseOutlineView *) override { return true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A key the focus widget leaves travels on to its parents: it is taken once, at the start.
        if (event->type() != QEvent::KeyPress || !widget || widget != QApplication::focusWidget()
            || widget->window() != m_pane.window())
            return false;
        if (m_pane.ignoreEvents())
            return true;
        const auto document = m_pane.document();
        auto *key = static_cast<QKeyEvent *>(event);
        if ((!document || !document->isUnLocked()) && m_pane.typeIntoPasswordControl(key))
            return true;
        log << QStringLiteral("key ") + QKeySequence(key->keyCombination()).toString();
        return false;
    }

private:
    LNEditorViewController &m_pane;
    KSDocumentManager &m_store;
};
