// The accessory of the export save panel (LNSavePanel): a pop-up of the four file types. The type
// chosen here is written unless the typed name ends with another type's extension.
//
// The panel is a non-native QFileDialog (addToDialog puts the accessory into its layout); the
// delegate, usually the editor pane, answers a change of type by calling applySaveType, which
// makes the panel offer that type's extension alone.
#pragma once

#include "LNSaveType.h"

#include <QWidget>

class QComboBox;
class QFileDialog;
class LNSavePanelView;

class LNSavePanelViewDelegate
{
public:
    virtual void saveTypeChanged(LNSavePanelView *view, LNSaveType type) = 0;

protected:
    ~LNSavePanelViewDelegate() = default;
};

class LNSavePanelView : public QWidget
{
    Q_OBJECT
public:
    // Starts at the document-file type, the first of the pop-up's items.
    explicit LNSavePanelView(QWidget *parent = nullptr);

    QComboBox *saveTypeButton() const { return m_saveTypeButton; }

    LNSaveType saveType() const { return m_saveType; }
    // Stores the type and tells the delegate.
    void setSaveType(LNSaveType type);

    LNSavePanelViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNSavePanelViewDelegate *delegate) { m_delegate = delegate; }  // Not owned.

    // The pop-up's action: items 1, 2 and 3 are OPML, PDF and HTML; any other the document file.
    void saveTypeDidChange(int index);

    // Puts a new accessory under the file fields of a non-native dialog (switched to non-native
    // here) and returns it; the dialog owns it.
    static LNSavePanelView *addToDialog(QFileDialog &dialog);
    // The dialog's name filter becomes the type's extension, which also replaces the typed name's
    // when that is another type's.
    static void applySaveType(QFileDialog &dialog, LNSaveType type);
    // The name filter of all four types, offered until the user picks one.
    static QString allTypesNameFilter();

private:
    QComboBox *m_saveTypeButton = nullptr;
    LNSaveType m_saveType = LNSaveTypeDocument;
    LNSavePanelViewDelegate *m_delegate = nullptr;
};
