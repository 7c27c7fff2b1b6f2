// The export save panel: a non-native save dialog with the file type pop-up (LNSavePanelView)
// under its file fields. A name typed with one of the four types' extensions ("Plan.opml", in
// any case) chooses that type; any other name gets the chosen type's extension, before the
// dialog looks for a file of that name to replace.
#pragma once

#include "LNSaveType.h"

#include <QFileDialog>

class LNSavePanelView;

class LNSavePanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit LNSavePanel(QWidget *parent = nullptr, const QString &caption = QString());

    LNSavePanelView *accessory() const { return m_accessory; }  // Owned by the panel.
    // The type of the confirmed file: its extension's, else the pop-up's.
    LNSaveType saveType() const;

    void accept() override;

private:
    LNSavePanelView *m_accessory = nullptr;
};
