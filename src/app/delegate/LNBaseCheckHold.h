// Holds the store's checks of other writers' base versions (KSArch::holdBaseChecks) from before
// the first load until the editor has painted the rows of the document that load opened: run on
// the file-processing thread meanwhile, they compete with the window's first paint. Released as
// soon as the load is in when there are no rows to show (no document, an empty or locked one, one
// that could not be read), and at the latest a short while after the load, so that nothing waits
// on a window that is not painted. A save meanwhile reads the base version itself.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class LNBaseCheckHold : public QObject
{
public:
    // Takes the hold: before the store's first load is queued.
    LNBaseCheckHold();
    ~LNBaseCheckHold() override;

    // Releases the hold after the first paint of rowsView while showsRows() answers true.
    void releaseAfterRowsPainted(QWidget *rowsView, std::function<bool()> showsRows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadIsIn();
    void release();

    std::function<bool()> m_showsRows;
    bool m_held = true;
};
