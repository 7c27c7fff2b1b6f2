// Holds the store's checks of other writers' base versions (KSArch::holdBaseChecks), and the
// services that wait with them, from before the first load until the editor has painted the rows
// of the document it opened first: run meanwhile, they compete with the window's first paint.
// Released as soon as the load is in when no document will be shown (none was open, or it is
// locked), and at the latest a short while after the load and the reading of that document's rows
// (an empty document paints no rows, one may not be read, a window may not be painted). A save
// meanwhile reads the base version itself.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QWidget;

class LNBaseCheckHold : public QObject
{
public:
    // How long after the load (and the reading of the rows) the rows may take to be painted
    // before the checks run anyway.
    static constexpr std::chrono::milliseconds kLongestHoldAfterLoad{2000};

    // Takes the hold: before the store's first load is queued.
    explicit LNBaseCheckHold(std::chrono::milliseconds longestHoldAfterLoad = kLongestHoldAfterLoad);
    ~LNBaseCheckHold() override;

    // Releases the hold after the first paint of rowsView while showsRows() answers true; or at
    // once when the load is in and willShowRows() answers false (the editor opens the document
    // some turns of the event loop later, so its own state cannot tell yet); or the longest hold
    // after the load once isReading() answers false.
    void releaseAfterRowsPainted(QWidget *rowsView, std::function<bool()> showsRows,
                                 std::function<bool()> willShowRows, std::function<bool()> isReading = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadIsIn();
    void releaseUnlessReading();
    void release();

    std::chrono::milliseconds m_longestHoldAfterLoad;
    std::function<bool()> m_showsRows;
    std::function<bool()> m_willShowRows;
    std::function<bool()> m_isReading;
    bool m_held = true;
};
