// The base row cell: a main view indented by the row's level, holding the row's title text view.
//
// The title is read-only except between startEditingTitle and the end of editing (the title
// losing the focus, Escape, or breakEditing); the delegate hears of both ends. A read-only title
// takes a click only on a link; any other click goes on to the outline behind it, which selects
// the row (titleTakesClickAt).
//
// An outline that keeps no widget per row configures one cell per row it paints, lays it out at
// the row's size and paints it (paintInRect), and asks the same laid-out cell where clicks go;
// only the row being edited is a live cell. Subclasses place their own views in layoutTitleItem,
// so both ways use one layout.
#pragma once

#include "views/table/KSGetIDProtocol.h"
#include "views/text/LNTextViewProtocol.h"

#include <QMargins>
#include <QString>
#include <QWidget>

class KSCellViewDataSource;
class KSCellViewDelegate;
class KSTreeItemWithTitle;
class LNTextView;
class QPainter;

class KSCellView : public QWidget, public LNTextViewProtocol, public KSGetIDProtocol
{
    Q_OBJECT
public:
    explicit KSCellView(QWidget *parent = nullptr);
    ~KSCellView() override;

    // Owned by the widget tree: the main view is the cell's child, the title the main view's.
    QWidget *mainView() const { return m_mainView; }
    LNTextView *titleView() const { return m_titleView; }

    QString ID() const override { return m_ID; }
    void setID(const QString &ID) { m_ID = ID; }
    // 1 for top-level rows; setting it re-indents the main view.
    qint64 level() const { return m_level; }
    void setLevel(qint64 level);
    // The pane of this outline holds the window's focus (for subclasses to draw by).
    bool isActive() const { return m_isActive; }
    virtual void setIsActive(bool active) { m_isActive = active; }
    // Set by the outline while it reconfigures a cell that is already shown.
    bool isReloading() const { return m_isReloading; }
    void setIsReloading(bool reloading) { m_isReloading = reloading; }

    // Not owned: the outline view that shows the cell, which outlives it or clears them.
    KSCellViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSCellViewDelegate *delegate) { m_delegate = delegate; }
    KSCellViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSCellViewDataSource *dataSource) { m_dataSource = dataSource; }

    // Geometry, for subclasses to change: indentation per level, row height, the main view's
    // offset from the cell's left edge, the title's insets in the main view.
    virtual int levelOffset() const { return 20; }
    virtual int defaultHeight() const { return 30; }
    virtual int mainViewOffset() const { return 5; }
    virtual QMargins titleEdgeInsets() const { return QMargins(5, 0, 0, 0); }

    // Takes the item's ID, level and title (a null item gives none of them). The title is set as
    // plain text, caret at its end, and only when it differs from the text shown. The item is
    // not kept.
    virtual void configureViewWithItem(const KSTreeItemWithTitle *item);
    // How far the main view of a row of this level is indented: levelOffset x (level - 1).
    virtual int indentationForLevel(qint64 level) const;
    // Places the main view: x = mainViewOffset + the level's indentation, the rest of the width,
    // the cell's height; then the views inside it.
    void mainViewUpdateToLevel();

    // Title editable, focus on the title.
    virtual void startEditingTitle();
    // The cell takes the focus, which ends any editing in it.
    virtual void breakEditing();
    bool isEditingTitle() const;
    // Cuts the title at the caret: answers the text from the caret on and leaves the text before
    // it, without leading and trailing spaces and tabs. A selection's length plays no part.
    QString stringToSplitRow();

    // The size that fits each of the three images: the largest width and the largest height
    // (a missing image counts as none).
    static QSize folderIconSize(const QString &openFolder, const QString &closeFolder,
                                const QString &noGroup);

    // Lays the cell out as it shows at `size`, on screen or not.
    void layoutForSize(const QSize &size);
    // Lays the configured cell out at the rectangle's size and paints it there.
    void paintInRect(QPainter *painter, const QRect &rect);
    // Whether a click at the point (cell coordinates, cell laid out) reaches the title view: an
    // editable title takes every click on it, a read-only one only a click on a link.
    bool titleTakesClickAt(const QPoint &cellPoint) const;

    // The title's text delegate (calls about other text views are not the base's).
    void textViewDidBecomeFirstResponder(LNTextView *textView) override;
    void textDidEndEditing(LNTextView *textView) override;
    // Escape while editing the title ends the edit with the text typed so far.
    bool textViewDoCommand(LNTextView *textView, LNTextViewCommand command) override;

protected:
    // A cell whose title is the given view (taken; a plain LNTextView when null): the documents
    // list gives its rows a title view that keeps Return for itself.
    KSCellView(QWidget *parent, LNTextView *titleView);

    // Places the views inside the main view; the base puts the title at titleEdgeInsets over the
    // main view's height. Called whenever the main view moves or resizes.
    virtual void layoutTitleItem();
    // Ends the title's edit with the text typed, read once by whoever ends it (a long title is
    // not copied twice).
    void endTitleEditing(const QString &newTitle);

    void resizeEvent(QResizeEvent *event) override;
    // Passes clicks that the title does not take on to the outline behind the cell.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool passesTitleClickOn(QEvent *event);

    QWidget *m_mainView;
    LNTextView *m_titleView;
    QString m_ID;
    qint64 m_level = 0;
    bool m_isActive = false;
    bool m_isReloading = false;
    bool m_titlePassesClick = false;  // the title passed the last press on: and its release
    KSCellViewDelegate *m_delegate = nullptr;
    KSCellViewDataSource *m_dataSource = nullptr;
};
