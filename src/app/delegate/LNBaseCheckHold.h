// Holds the store's checks of other writers' base versions (KSArch::holdBaseChecks), and the
// services that wait with them, from before the first load until the editor has painted the rows
// of the document that load opened: run meanwhile, they compete with the window's first paint.
// Released as soon as the load is in when no document will be shown (none was open, it is locked
// or could not be read), and at the latest a short while after the load (an empty document paints
// no rows, a window may not be painted). A save meanwhile reads the base version itself.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

class LNBaseCheckHold : public QObject
{
public:
    // How long after the load the rows may take to be painted before the checks run anyway.
    static constexpr std::chrono::milliseconds kLongestHoldAfterLoad{2000};

    // Takes the hold: before the store's first load is queued.
    explicit LNBaseCheckHold(std::chrono::milliseconds longestHoldAfterLoad = kLongestHoldAfterLoad);
    ~LNBaseCheckHold() override;

    // Releases the hold after the first paint of rowsView while showsRows() answers true; or at
    // once when the load is in and willShowRows() answers false (the editor takes the document the
    // load read some turns of the event loop later, so its own rows cannot tell yet).
    void releaseAfterRowsPainted(QWidget *rowsView, std::function<bool()> showsRows,
                                 std::function<bool()> willShowRows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadIsIn();
    void release();

    std::chrono::milliseconds m_longestHoldAfterLoad;
    std::function<bool()> m_showsRows;
    std::function<bool()> m_willShowRows;
    bool m_held = true;
};
