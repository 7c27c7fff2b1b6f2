/*
 * Builds the file format pop-up, keeps the chosen type and adjusts a save dialog's name filter to
 * it. A pick goes from the combo box to saveTypeDidChange and on to setSaveType, which stores the
 * type before telling the delegate. The delegate can then call applySaveType to narrow the dialog
 * to that type. The pop-up, the index lookup and the combined filter all read kTypeItems, so they
 * share one order.
 */
#include "LNSavePanelView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The pop-up's items in order, with the type each stands for.
struct TypeItem
{
    const char *title;
    LNSaveType type;
};
// The document type must stay first: the constructor selects index 0 together with that type, and
// saveTypeDidChange falls back to it.
constexpr TypeItem kTypeItems[] = {
    {"LND - Lintavo Document", LNSaveTypeDocument},
    {"OPML - Outline Processor Markup Language", LNSaveTypeOPML},
    {"PDF - Portable Document Format", LNSaveTypePDF},
    {"HTML - HyperText Markup Language", LNSaveTypeHTML},
};

}  // namespace

LNSavePanelView::LNSavePanelView(QWidget *parent)
    : QWidget(parent)
    , m_saveTypeButton(new QComboBox(this))
{
    setObjectName(QStringLiteral("savePanelView"));
    m_saveTypeButton->setObjectName(QStringLiteral("saveTypeButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("File Format:"), this);
    label->setBuddy(m_saveTypeButton);
    layout->addWidget(label);
    layout->addWidget(m_saveTypeButton, 1);

    setSaveType(LNSaveTypeDocument);
    for (const TypeItem &item : kTypeItems)
        m_saveTypeButton->addItem(QString::fromLatin1(item.title));
    m_saveTypeButton->setCurrentIndex(0);
    // The activated signal comes from user choices only, so filling the list and selecting index 0
    // above do not run the handler.
    connect(m_saveTypeButton, &QComboBox::activated, this, &LNSavePanelView::saveTypeDidChange);
}

void LNSavePanelView::setSaveType(LNSaveType type)
{
    m_saveType = type;
    if (m_delegate)
        m_delegate->saveTypeChanged(this, m_saveType);
}

void LNSavePanelView::saveTypeDidChange(int index)
{
    // Index 0 needs no lookup, as the fallback is the same type; -1 or an index past the end also
    // gives the document type.
    const bool known = index >= 1 && index < int(std::size(kTypeItems));
    setSaveType(known ? kTypeItems[index].type : LNSaveTypeDocument);
}

LNSavePanelView *LNSavePanelView::addToDialog(QFileDialog &dialog)
{
    // Has to come first: only Qt's own dialog has a layout to insert into and a name field to
    // find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *view = new LNSavePanelView(&dialog);
    // The row count is the index of the first free row, and the view spans all columns of the
    // grid.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(view);
    return view;
}

void LNSavePanelView::applySaveType(QFileDialog &dialog, LNSaveType type)
{
    const QString extension = LNSaveManager::fileExtensionByType(type);
    // A new filter makes the dialog put its extension in place of the typed name's. That follows
    // the type for "Plan.opml", but would turn "Plan 2.0" into "Plan 2.pdf".
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // Read before the filter changes, since setNameFilter may rewrite the field.
    const QString typed = name ? name->text() : QString();
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
    // "Plan 2.0" is put back as typed, while "Plan.opml" keeps the extension the dialog has just
    // given it.
    if (name && !LNSaveManager::saveTypeByFileExtension(typed))
        name->setText(typed);
}

QString LNSavePanelView::allTypesNameFilter()
{
    QStringList patterns;
    // Gives "*.lnd *.opml *.pdf *.html", separated by spaces as Qt's filter syntax expects.
    for (const TypeItem &item : kTypeItems)
        patterns << QStringLiteral("*.") + LNSaveManager::fileExtensionByType(item.type);
    return QStringLiteral("Lintavo exports (%1)").arg(patterns.join(u' '));
}
