// An undo manager with the semantics of the desktop platform's: registrations are collected in
// groups; undoing a group runs its actions in reverse order, and whatever they register while
// undoing becomes one group on the redo stack (while redoing, one group on the undo stack).
//
// Group state machine:
//   level 0  no group open. A registration here opens a top-level group that the end of the
//            current user command closes when one is running (see UserCommandScope), else the
//            end of the current event-loop turn (the platform's grouping by event).
//   level 1  a top-level group is being built; endUndoGrouping() pushes it (when not empty)
//            onto the undo stack, or onto the redo stack while undoing.
//   level n  nested groups; an ended nested group becomes one step of the group around it.
// A new registration outside undo and redo empties the redo stack. Empty groups are dropped.
// Main thread only; actions are callables that belong to a target, so that a target being
// destroyed can remove its actions.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class KSUndoManager : public QObject
{
public:
    using Action = std::function<void()>;

    explicit KSUndoManager(QObject *parent = nullptr);
    ~KSUndoManager() override;

    void registerUndoWithTarget(const void *target, Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;
    // Ends the group that is innermost now when the current turn of the event loop is over,
    // unless it has been ended before (the grouping of changes made outside a user command).
    void endUndoGroupingAtEndOfEventLoopTurn();

    // Tells the top-level group being built from any other group of any manager: 0 while none is
    // open.
    quint64 openGroupSerial() const { return m_openGroups.empty() ? 0 : m_openGroups.front().serial; }

    bool canUndo() const;
    bool canRedo() const;
    // Closes an open top-level group first; refused inside nested groups and while undoing or
    // redoing.
    void undo();
    // Runs apart from any open groups, which stay open; refused while undoing or redoing.
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;

    // The name of the group being built, or of the last group on the undo stack when none is.
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    void removeAllActions();
    void removeAllActions(const void *target);

    // 0 keeps every group; otherwise the oldest groups beyond the limit are dropped.
    int levelsOfUndo() const;
    void setLevelsOfUndo(int levels);

    // A user command (a key, a menu choice, a click on a toolbar button) is one undo step on every
    // manager it touches. While a command runs, a manager that receives a registration at level 0
    // opens its top-level group and keeps it open until the outermost command ends, not merely
    // until the end of the event-loop turn, so that a modal dialog's nested loop cannot split
    // the command. Process-wide; main thread only.
    static void beginUserCommand();
    static void endUserCommand();
    static bool isInUserCommand();
    class UserCommandScope
    {
    public:
        UserCommandScope() { beginUserCommand(); }
        ~UserCommandScope() { endUserCommand(); }
        UserCommandScope(const UserCommandScope &) = delete;
        UserCommandScope &operator=(const UserCommandScope &) = delete;
    };

    // Counted: registration is on again after as many enables as disables.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

private:
    // A step is an action (with its target) or a group of steps.
    struct Step
    {
        const void *target = nullptr;
        Action action;
        std::vector<Step> steps;
        QString actionName;
        quint64 serial = 0;
    };

    void openGroup(const QString &name);
    void endGroupWithSerial(quint64 serial);
    bool openTopLevelGroupHasSteps() const;
    void pushGroup(std::vector<Step> &stack, Step group);
    void dropOldestBeyondLimit(std::vector<Step> &stack) const;
    void replay(std::vector<Step> &from, bool undoing);
    static void perform(Step &step);
    static void removeTarget(std::vector<Step> &steps, const void *target);

    std::vector<Step> m_undoStack;
    std::vector<Step> m_redoStack;
    std::vector<Step> m_openGroups;  // outermost first
    int m_levelsOfUndo = 0;
    int m_disableCount = 0;
    bool m_isUndoing = false;
    bool m_isRedoing = false;
};
