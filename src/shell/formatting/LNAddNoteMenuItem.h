// The row context menu's "Add Note" / "Edit Note" item, which carries the ID of the row it acts on.
#pragma once

#include <QAction>
#include <QString>

class LNAddNoteMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;

    QString ID() const { return m_ID; }
    void setID(const QString &ID) { m_ID = ID; }

private:
    QString m_ID;
};
