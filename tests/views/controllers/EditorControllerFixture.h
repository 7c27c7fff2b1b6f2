// The editor's outline controller over a real document in a shown window, with a recording pane
// as its delegate and data source, a recording sharing service, fixed text metrics and the
// manual clock for every delay. Rows are written as outline text (OutlineFixture): titles are IDs.
#pragma once

#include "foundation/text/FixedTextMeasurer.h"

#include "editor/EditorFixture.h"
#include "editing/editor/LNFileEditorOutlineViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "platform/KSScheduler.h"
#include "platform/KSSharingService.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorOutlineView.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// The editor pane: answers the display settings and the filter from the document, and logs
// its reports ("toolbar", "extracted A B", ...).
class RecordingEditorPane : public LNEditorOutlineViewControllerDelegate, public LNEditorOutlineViewControllerDataSource
{
public:
    std::shared_ptr<DMDocument> document;
    QStringList log;
    bool showCheckBoxes = true;
    bool notesOnlyForSelected = false;

    QStringList take() { return std::exchange(log, {}); }

    void editorCreateOutline(LNEditorOutlineViewControllerBase *,
                             const KSTreeItemList &items) override
    {
        log << QStringLiteral("extracted ") + OutlineFixture::titles(items);
    }
    std::optional<bool> fileEditorShouldHideChecked(LNEditorOutlineViewControllerBase *) override
    {
        return document->hideCheckedElements();
    }
    std::optional<bool> fileEditorShouldHideUnchecked(LNEditorOutlineViewControllerBase *) override
    {
        return document->hideUncheckedElements();
    }
    void editorNeedsToolBarUpdate() override { log << QStringLiteral("toolbar"); }

    bool editorShowsCheckBoxes() override { return showCheckBoxes; }
    qint32 editorOutlineViewControllerFontSize() override { return 18; }
    bool editorRowHeightFitsText() override { return false; }
    bool editorShowsNotesOfSelectedRowOnly() override { return notesOnlyForSelected; }
};

// Records what it is asked to share.
class RecordingSharingService : public KSSharingService
{
public:
    explicit RecordingSharingService(QStringList &log)
        : KSSharingService(QStringLiteral("Record"))
        , m_log(log)
    {
    }
    void performWithItems(const QStringList &items) override
    {
        m_log << QStringLiteral("share [%1] %2").arg(subject(), items.join(u'|'));
    }

private:
    QStringList &m_log;
};

struct EditorControllerWindow
{
    explicit EditorControllerWindow(const QString &text, QSize size = QSize(360, 420))
        : document(documentWithRows(text))
    {
        document->setTitle(QStringLiteral("Plans"));
        pane.document = document;
        controller.setDelegate(&pane);
        controller.setDataSource(&pane);
        controller.setSharingServicesSource([this] {
            return QList<std::shared_ptr<KSSharingService>>{std::make_shared<RecordingSharingService>(shared)};
        });
        view()->setTextMeasurer(measurer);
        model().setTreeItem(document->context());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.mainView());
        window.resize(size);
        controller.updateEditorControllerSettings();
        model().dataUpdated();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        clock.advance(1000);
        document->undoManager()->removeAllActions();
        pane.take();
    }
    ~EditorControllerWindow()
    {
        controller.setDelegate(nullptr);
        controller.setDataSource(nullptr);
    }

    LNFileEditorOutlineViewModel &model() const { return *controller.editorModel(); }
    LNEditorOutlineView *view() const { return controller.editorView(); }
    KSTableView *table() const { return view()->tableView(); }
    std::shared_ptr<DMDocumentInnerObject> item(const QString &id) const
    {
        return std::dynamic_pointer_cast<DMDocumentInnerObject>(model().taskTree()->itemByID(id));
    }
    qsizetype row(const QString &id) { return controller.outlineViewRowOfItem(id); }
    QString rows() const { return OutlineFixture::rowsText(model()); }
    QString tree() const { return OutlineFixture::treeText(model().taskTree()); }
    QRect rowRect(const QString &id) const
    {
        const auto *itemModel = static_cast<KSOutlineItemModel *>(table()->model());
        return table()->visualRect(itemModel->indexForID(id));
    }
    QPoint pointIn(const QString &id) const { return rowRect(id).topLeft() + QPoint(100, 6); }
    void click(const QString &id, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, pointIn(id));
    }
    // Right-clicks the row and waits for its menu; none when no menu came.
    QMenu *rightClick(const QString &id)
    {
        QTest::mousePress(table()->viewport(), Qt::RightButton, {}, pointIn(id));
        QTest::mouseRelease(table()->viewport(), Qt::RightButton, {}, pointIn(id));
        clock.advance(300);
        return controller.contextMenu();
    }
    // The rows whose selected flag is set.
    QStringList flaggedRows() const
    {
        QStringList ids;
        for (const KSTreeItemPtr &row : model().allVisibleElementsArray()) {
            if (std::static_pointer_cast<DMDocumentInnerObject>(row)->selected())
                ids << row->ID();
        }
        return ids;
    }
    QStringList selectedRows() const
    {
        QStringList ids;
        for (const qsizetype row : view()->currentSelectedRowsArray())
            ids << model().itemAtIndex(row)->ID();
        return ids;
    }

    KSManualClock clock;  // first: every deferred call waits for it
    FixedTextMeasurer measurer;
    QStringList shared;  // what the recording service was asked to share
    std::shared_ptr<DMDocument> document;
    RecordingEditorPane pane;
    QWidget window;
    LNEditorOutlineViewController controller;  // after the window: it deletes its view
};

// Presses the button titled `title` of the next alert once it shows (its loop runs the timer),
// and records the alert's window title and text.
inline void pressWhenShown(const QString &title, QStringList *seen = nullptr)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title, seen] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!alert)
            return;
        timer->stop();
        timer->deleteLater();
        if (seen)
            *seen << alert->windowTitle() << alert->text();
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == title)
                button->click();
        }
    });
    timer->start(5);
}
