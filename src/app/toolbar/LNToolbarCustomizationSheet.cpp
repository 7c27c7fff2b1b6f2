/*
 * Edits the toolbar's item set live. Drags, double clicks and keys in the two lists end in
 * insertItem, moveItem or removeItem, which take a copy of the toolbar's identifiers, change it
 * and hand it to setItems. That writes the set to the toolbar first and then rebuilds the row from
 * what the toolbar reports, so the lists hold no state of their own beyond the selection. Places
 * in the row are therefore indexes into the toolbar's identifiers. As each change applies at once,
 * Done merely closes the sheet.
 */
#include "app/toolbar/LNToolbarCustomizationSheet.h"

#include "app/toolbar/LNToolBar.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <climits>

namespace {

// A drag carries "palette:<identifier>" or "set:<place in the row>".
const char itemMimeType[] = "application/x-lintavo-toolbar-item";
const QByteArray fromPalette = QByteArrayLiteral("palette:");
const QByteArray fromSet = QByteArrayLiteral("set:");

// Keeps the identifier apart from the item's visible text, which is a translated label in the
// palette and empty in the row.
constexpr int identifierRole = Qt::UserRole;

// Set by whichever view takes a drop, so that the row knows its dragged item landed somewhere.
bool s_dropTaken = false;

// The palette (icons with names, wrapping) or the current set (icons in one row, as the toolbar
// shows them). Drags and drops go to the sheet's entry points.
class ItemsView : public QListWidget
{
public:
    ItemsView(LNToolbarCustomizationSheet *sheet, bool isPalette)
        : m_sheet(sheet)
        , m_isPalette(isPalette)
    {
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);  // no free placing; this turns drags off, so after it:
        setResizeMode(QListView::Adjust);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDragEnabled(true);
        viewport()->setAcceptDrops(true);
        setIconSize(QSize(96, 30));
        if (isPalette) {
            setObjectName(QStringLiteral("palette"));
            setWrapping(true);
            setGridSize(QSize(104, 66));
            setWordWrap(true);
        } else {
            setObjectName(QStringLiteral("currentSet"));
            setFlow(QListView::LeftToRight);
            setWrapping(false);
            setSpacing(3);
            setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem *dragged = currentItem();
        if (!dragged)
            return;
        // Read before the drag starts: a drop on either list rebuilds the row while exec() is
        // still running, which deletes the dragged item. After exec() the number may be used, the
        // item pointer not.
        const int place = row(dragged);
        auto *data = new QMimeData;
        data->setData(QLatin1String(itemMimeType),
                      m_isPalette ? fromPalette + dragged->data(identifierRole).toString().toUtf8()
                                  : fromSet + QByteArray::number(place));
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const QPixmap picture = dragged->icon().pixmap(iconSize());
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
        // Cleared before each drag, since a true left from the previous one would keep an item let
        // go off the row from being removed.
        s_dropTaken = false;
        // Blocks until the drop or cancel, so dropEvent of the receiving list has already run when
        // it returns. The inherited startDrag would delete the row's item itself after a move;
        // here the set changes through the sheet alone.
        drag->exec(m_isPalette ? Qt::CopyAction : Qt::MoveAction);
        // An item of the row let go off the row, where nothing takes it, is removed; one let go
        // over the row itself (a cancelled drag) stays.
        if (!m_isPalette && !s_dropTaken && !rect().contains(mapFromGlobal(QCursor::pos())))
            m_sheet->removeItem(place);
    }

    void dragEnterEvent(QDragEnterEvent *event) override { acceptIfTaken(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { acceptIfTaken(event); }

    void dropEvent(QDropEvent *event) override
    {
        const QByteArray source = event->mimeData()->data(QLatin1String(itemMimeType));
        if (!takes(source)) {
            event->ignore();
            return;
        }
        s_dropTaken = true;
        event->acceptProposedAction();
        if (m_isPalette) {
            // The palette takes nothing but "set:" data, so the rest is a place: "set:4" removes
            // the item at 4.
            m_sheet->removeItem(source.mid(fromSet.size()).toInt());
            return;
        }
        // Counted while a dragged row item still stands in its old place; moveItem corrects for
        // that.
        const int place = placeAt(event->position().toPoint());
        if (source.startsWith(fromPalette))
            m_sheet->insertItem(QString::fromUtf8(source.mid(fromPalette.size())), place);
        else
            m_sheet->moveItem(source.mid(fromSet.size()).toInt(), place);
    }

    // Return adds the palette's current item at the end of the row (rather than closing the
    // sheet); Delete removes the row's.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (m_isPalette && (key == Qt::Key_Return || key == Qt::Key_Enter) && currentItem()) {
            // INT_MAX stands for the end, as insertItem and moveItem both clamp the position to
            // the list's size.
            m_sheet->insertItem(currentItem()->data(identifierRole).toString(), INT_MAX);
            return;
        }
        if (!m_isPalette && (key == Qt::Key_Delete || key == Qt::Key_Backspace) && currentRow() >= 0) {
            m_sheet->removeItem(currentRow());
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    // The row takes items from the palette and from itself; the palette takes the row's items.
    bool takes(const QByteArray &source) const
    {
        // A drag without this mime type yields an empty array, which starts with neither prefix
        // and is refused.
        return source.startsWith(fromSet) || (!m_isPalette && source.startsWith(fromPalette));
    }

    void acceptIfTaken(QDragMoveEvent *event)
    {
        if (takes(event->mimeData()->data(QLatin1String(itemMimeType))))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    // The place before the first item whose middle lies right of the point.
    int placeAt(QPoint point) const
    {
        // With middles at 20, 60 and 100, a point at 70 gives place 2 and one at 150 gives 3, the
        // end. Both the point and the item rectangles are in viewport coordinates, so a scrolled
        // row needs no correction.
        for (int place = 0; place < count(); ++place) {
            if (point.x() < visualItemRect(item(place)).center().x())
                return place;
        }
        return count();
    }

    LNToolbarCustomizationSheet *m_sheet;
    bool m_isPalette;
};

// Tells apart the items that may stand in the set more than once and that have no picture from the
// toolbar.
bool isSpacer(const QString &identifier)
{
    return identifier == LNToolBar::separatorItemIdentifier || identifier == LNToolBar::spaceItemIdentifier
        || identifier == LNToolBar::flexibleSpaceItemIdentifier;
}

// The spacers as sketches in the text colour: a line, a short and a wide dashed box.
QPixmap spacerSketch(const QString &identifier, QColor ink, qreal pixelRatio)
{
    const bool separator = identifier == LNToolBar::separatorItemIdentifier;
    // Logical size; the pixmap is this times the pixel ratio. At ratio 2 the flexible space is 128
    // by 60 pixels, still drawn in 64 by 30 coordinates.
    const QSize size(separator ? 9 : identifier == LNToolBar::spaceItemIdentifier ? 30 : 64, 30);
    QPixmap sketch(size * pixelRatio);
    sketch.setDevicePixelRatio(pixelRatio);
    // A new pixmap's contents are undefined until filled.
    sketch.fill(Qt::transparent);
    QPainter painter(&sketch);
    painter.setRenderHint(QPainter::Antialiasing);
    ink.setAlphaF(0.7);
    if (separator) {
        painter.setPen(QPen(ink, 1));
        painter.drawLine(QPointF(4.5, 3), QPointF(4.5, 27));
        return sketch;
    }
    painter.setPen(QPen(ink, 1, Qt::DashLine));
    painter.drawRoundedRect(QRectF(QPointF(), QSizeF(size)).adjusted(1.5, 5.5, -1.5, -5.5), 3, 3);
    if (identifier == LNToolBar::flexibleSpaceItemIdentifier) {
        // A double arrow: it takes whatever room the bar has left.
        painter.setPen(QPen(ink, 1.5));
        const qreal y = size.height() / 2.0;
        // For the 64-wide sketch the arrow runs from 12 to 52 at height 15, inside the dashed box.
        const qreal left = 12, right = size.width() - 12;
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        painter.drawPolyline(QPolygonF({QPointF(left + 4, y - 4), QPointF(left, y), QPointF(left + 4, y + 4)}));
        painter.drawPolyline(QPolygonF({QPointF(right - 4, y - 4), QPointF(right, y), QPointF(right - 4, y + 4)}));
    }
    return sketch;
}

}  // namespace

LNToolbarCustomizationSheet::LNToolbarCustomizationSheet(LNToolBar *toolBar, QWidget *window)
    : QDialog(window)
    , m_toolBar(toolBar)
{
    Q_ASSERT(toolBar);
    setObjectName(QStringLiteral("LNToolbarCustomizationSheet"));
    setWindowTitle(tr("Customize Toolbar"));
    setWindowModality(Qt::WindowModal);

    auto *title = new QLabel(tr("Drag your favorite items into the toolbar below."));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_palette = new ItemsView(this, true);
    auto *rowHint = new QLabel(tr("Drag items within the toolbar to rearrange them; drag an item off it to remove it."));
    rowHint->setWordWrap(true);
    m_currentSet = new ItemsView(this, false);
    m_currentSet->setFixedHeight(m_currentSet->iconSize().height() + 34);
    m_restoreDefault = new QPushButton(tr("Restore Default Set"));
    // An auto-default button becomes the dialog's default on gaining focus; without this, Return
    // could restore the set instead of pressing Done.
    m_restoreDefault->setAutoDefault(false);
    m_done = new QPushButton(tr("Done"));
    m_done->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_restoreDefault);
    buttons->addStretch();
    buttons->addWidget(m_done);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    // The palette alone stretches; the row keeps its fixed height of 30 + 34 = 64.
    layout->addWidget(m_palette, 1);
    layout->addWidget(rowHint);
    layout->addWidget(m_currentSet);
    layout->addLayout(buttons);

    connect(m_palette, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // A button or box already in the row moves to the end; a spacer is added once more.
        insertItem(item->data(identifierRole).toString(), m_currentSet->count());
    });
    connect(m_restoreDefault, &QPushButton::clicked, this, &LNToolbarCustomizationSheet::restoreDefaultSet);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    // Wide enough for the palette in five rows, and within the window and the screen.
    const QRect screen = (window ? window->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int widest = qMin(940, screen.width() - 40);
    // With 940 as the widest, a 1200-wide window gives 940, an 800-wide one 760 and a 400-wide one
    // 480.
    resize(window ? qBound(480, window->width() - 40, widest) : widest, qMin(560, screen.height() - 40));
    // Comes after both lists are built, because applyDesignStyle fills them.
    registerDesignItem();
}

void LNToolbarCustomizationSheet::insertItem(const QString &identifier, int position)
{
    QStringList identifiers = m_toolBar->itemIdentifiers();
    const int present = identifiers.indexOf(identifier);
    // The toolbar skips second copies of a button or box, so one already shown is moved to the
    // requested place instead.
    if (present >= 0 && !isSpacer(identifier)) {
        moveItem(present, position);
        return;
    }
    position = qBound(0, position, int(identifiers.size()));
    identifiers.insert(position, identifier);
    setItems(identifiers, position);
}

void LNToolbarCustomizationSheet::moveItem(int from, int to)
{
    QStringList identifiers = m_toolBar->itemIdentifiers();
    if (from < 0 || from >= identifiers.size())
        return;
    const QString identifier = identifiers.takeAt(from);
    // The target was counted with the item still in place, so taking it out shifts later places
    // down by one. In A B C D, moving 0 to 3 inserts at 2 and gives B C A D; moving 3 to 1 needs
    // no shift and gives A D B C.
    if (to > from)
        --to;
    to = qBound(0, to, int(identifiers.size()));
    identifiers.insert(to, identifier);
    setItems(identifiers, to);
}

void LNToolbarCustomizationSheet::removeItem(int position)
{
    QStringList identifiers = m_toolBar->itemIdentifiers();
    if (position < 0 || position >= identifiers.size())
        return;
    identifiers.removeAt(position);
    // Selects the item that slid into the gap, so Delete can be pressed repeatedly. Removing 2 of
    // five items selects 2, removing 4 selects 3, and removing the last one left gives -1, no
    // selection.
    setItems(identifiers, qMin(position, int(identifiers.size()) - 1));
}

void LNToolbarCustomizationSheet::restoreDefaultSet()
{
    m_toolBar->restoreDefaultItemIdentifiers();
    fillCurrentSet(-1);
}

void LNToolbarCustomizationSheet::setItems(const QStringList &identifiers, int selected)
{
    // Must precede the refill, which reads the set back from the toolbar; identifiers the toolbar
    // skipped then do not appear in the row.
    m_toolBar->setItemIdentifiers(identifiers);
    fillCurrentSet(selected);
}

// ---- the views ----------------------------------------------------------------------------------

namespace {

QListWidgetItem *makeItem(const LNToolBar &toolBar, const QString &identifier, const QColor &ink, qreal pixelRatio)
{
    const QPixmap picture = isSpacer(identifier) ? spacerSketch(identifier, ink, pixelRatio)
                                                 : toolBar.imageForItemIdentifier(identifier);
    auto *item = new QListWidgetItem(QIcon(picture), QString());
    item->setData(identifierRole, identifier);
    const QString label = LNToolBar::labelForItemIdentifier(identifier);
    // The row shows icons without text, so the name is given as a tool tip and to assistive tools.
    // fillPalette also takes its visible text from this tool tip.
    item->setToolTip(label);
    item->setData(Qt::AccessibleTextRole, label);
    return item;
}

}  // namespace

void LNToolbarCustomizationSheet::fillPalette()
{
    m_palette->clear();
    const QColor ink = palette().color(QPalette::Text);
    for (const QString &identifier : LNToolBar::allowedItemIdentifiers()) {
        QListWidgetItem *item = makeItem(*m_toolBar, identifier, ink, devicePixelRatioF());
        item->setText(item->toolTip());
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_palette->addItem(item);
    }
}

void LNToolbarCustomizationSheet::fillCurrentSet(int selected)
{
    // Deletes the old items and drops the selection, so any item pointer held from before is
    // invalid.
    m_currentSet->clear();
    const QColor ink = palette().color(QPalette::Text);
    for (const QString &identifier : m_toolBar->itemIdentifiers())
        m_currentSet->addItem(makeItem(*m_toolBar, identifier, ink, devicePixelRatioF()));
    // A selection of -1, as after restoring the default set or emptying the row, leaves nothing
    // selected.
    if (selected >= 0 && selected < m_currentSet->count()) {
        m_currentSet->setCurrentRow(selected);
        m_currentSet->scrollToItem(m_currentSet->item(selected));
    }
}

void LNToolbarCustomizationSheet::applyDesignStyle(KSDesignStyle style)
{
    const bool dark = style == KSDesignStyleDark;
    // Starts from the current palette so that roles not set below keep their colours.
    QPalette colours = palette();
    const QColor text = dark ? QColor(0xE6E6E6) : QColor(0x1E1E1E);
    colours.setColor(QPalette::Window, dark ? QColor(0x2F3A42) : QColor(0xF2F2F2));
    colours.setColor(QPalette::Base, dark ? QColor(0x26313A) : QColor(0xFFFFFF));
    colours.setColor(QPalette::Button, dark ? QColor(0x45525C) : QColor(0xFAFAFA));
    colours.setColor(QPalette::Highlight, dark ? QColor(0x3D6E99) : QColor(0xB9D4F1));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                            QPalette::HighlightedText})
        colours.setColor(role, text);
    // Has to come before the refills, which take the spacers' ink from this palette.
    setPalette(colours);
    // The pictures follow the style: the buttons' images and the spacers' ink.
    fillPalette();
    // currentRow() is evaluated before the refill clears the list, so the selection survives a
    // change of style.
    fillCurrentSet(m_currentSet->currentRow());
}
