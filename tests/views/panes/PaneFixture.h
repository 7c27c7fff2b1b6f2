// A pane over the base outline controller with the real outline model, in a shown window whose
// main menu carries the row commands with their default keys, connected to the focused pane as the
// program connects them (LNBaseOutlineView::addPaneCommand). The main window is a recording
// call-back.
#pragma once

#include "controllers/ControllerFixture.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNBaseOutlineView.h"
#include "views/panes/LNBaseOutlineViewCallBack.h"

#include <QLineEdit>
#include <QMenuBar>

// A locked document: nothing may be shown or edited.
class LockableController : public TestController
{
public:
    bool locked = false;
    bool isLocked() const override { return locked; }
    bool isControlUnlocked() const override { return !locked; }
};

// A pane with a search field in a 30-pixel strip above the outline, as the folder tree's pane has
// one: the pane is searching while the field has the focus.
class TestPane : public LNBaseOutlineView
{
public:
    TestPane()
        : LNBaseOutlineView(new LockableController)
        , searchField(new QLineEdit(this))
    {
        searchField->setGeometry(10, 4, 200, 22);
        searchField->setPlaceholderText(QStringLiteral("Search"));
    }
    LockableController *controller() const { return static_cast<LockableController *>(outlineViewController()); }

    bool isSearching() const override { return searchField->hasFocus(); }
    void startSearch() override { searchField->setFocus(Qt::OtherFocusReason); }

    QLineEdit *searchField;

protected:
    QRect outlineViewFrame() const override { return rect().adjusted(0, 30, 0, 0); }
};

class RecordingCallBack : public LNBaseOutlineViewCallBack
{
public:
    QStringList log;
    bool canSwitch = true;
    void baseOutlineView_SwitchFocus(LNBaseOutlineView *) override { log << QStringLiteral("switch focus"); }
    bool baseOutlineView_CanSwitchFocus(LNBaseOutlineView *) override { return canSwitch; }
};

struct PaneWindow
{
    explicit PaneWindow(const QString &tree);
    ~PaneWindow();

    LockableController &controller() const { return *pane->controller(); }
    ControllerTestModel &model() const { return *controller().testModel(); }
    TitleStoringOutlineView *view() const { return controller().testView(); }
    QWidget *table() const;
    ShortcutMenuItem *item(const QString &identifier) const;

    // The tree with its flags, and the rows the table shows.
    QString tree() const { return OutlineFixture::treeText(model().taskTree()); }
    QString shownRows() const { return shownRowsOf(view()); }
    void select(const QStringList &ids);
    QStringList selectedTitles() const;
    // Puts the focus on the outline's table and presses the key there.
    void pressInTable(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks the menu item, as the dispatcher takes a click: validated first, run when enabled.
    bool click(const QString &identifier);

    KSManualClock clock;  // first: the controller's creation time and every delay are its
    RecordingCallBack callBack;
    QWidget window;
    QMenuBar *menuBar;
    TestPane *pane;
};
