#include "KSUndoManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <utility>

namespace {

// The user command under way: how deeply commands are nested, and the top-level groups that
// registrations opened meanwhile, to be closed when the outermost command ends.
struct UserCommandState
{
    int depth = 0;
    std::vector<std::pair<QPointer<KSUndoManager>, quint64>> openedGroups;
};

UserCommandState &userCommand()
{
    static UserCommandState state;
    return state;
}

} // namespace

KSUndoManager::KSUndoManager(QObject *parent)
    : QObject(parent)
{
}

KSUndoManager::~KSUndoManager() = default;

void KSUndoManager::registerUndoWithTarget(const void *target, Action action)
{
    if (!action || !isUndoRegistrationEnabled())
        return;
    if (!m_isUndoing && !m_isRedoing)
        m_redoStack.clear();
    if (m_openGroups.empty()) {
        beginUndoGrouping();
        if (userCommand().depth > 0) {
            userCommand().openedGroups.emplace_back(this, m_openGroups.back().serial);
        } else {
            // Grouping by event, as the platform does: whatever one turn of the event loop
            // registers outside a command undoes as one step.
            endUndoGroupingAtEndOfEventLoopTurn();
        }
    }
    m_openGroups.back().steps.push_back(Step{target, std::move(action), {}, {}, 0});
}

void KSUndoManager::beginUndoGrouping()
{
    openGroup(QString());
}

void KSUndoManager::openGroup(const QString &name)
{
    Step group;
    group.actionName = name;
    // Serials are unique across managers (main thread only).
    static quint64 nextSerial = 1;
    group.serial = nextSerial++;
    m_openGroups.push_back(std::move(group));
}

void KSUndoManager::endUndoGrouping()
{
    if (m_openGroups.empty()) {
        qWarning("KSUndoManager: endUndoGrouping without an open group");
        return;
    }
    Step group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (group.steps.empty())
        return;
    if (!m_openGroups.empty()) {
        m_openGroups.back().steps.push_back(std::move(group));
        return;
    }
    pushGroup(m_isUndoing ? m_redoStack : m_undoStack, std::move(group));
}

int KSUndoManager::groupingLevel() const
{
    return int(m_openGroups.size());
}

void KSUndoManager::endUndoGroupingAtEndOfEventLoopTurn()
{
    if (m_openGroups.empty())
        return;
    const quint64 serial = m_openGroups.back().serial;
    // Documents are read on worker threads and make their undo manager there, so it may belong
    // to a worker; the group still ends on the main thread, where every registration happens.
    // (Moving it to the main thread would hand the worker the application's event handling.)
    QObject *mainThreadContext = QCoreApplication::instance();
    QTimer::singleShot(0, mainThreadContext ? mainThreadContext : this,
                       [manager = QPointer<KSUndoManager>(this), serial] {
                           if (manager)
                               manager->endGroupWithSerial(serial);
                       });
}

// Ends the innermost group if it is still the one that was opened with `serial` (an undo or an
// explicit end may have closed it before).
void KSUndoManager::endGroupWithSerial(quint64 serial)
{
    if (!m_openGroups.empty() && m_openGroups.back().serial == serial)
        endUndoGrouping();
}

void KSUndoManager::beginUserCommand()
{
    ++userCommand().depth;
}

void KSUndoManager::endUserCommand()
{
    UserCommandState &state = userCommand();
    if (state.depth == 0) {
        qWarning("KSUndoManager: endUserCommand without a matching begin");
        return;
    }
    if (--state.depth > 0)
        return;
    const auto opened = std::exchange(state.openedGroups, {});
    for (const auto &[manager, serial] : opened) {
        if (manager)
            manager->endGroupWithSerial(serial);
    }
}

bool KSUndoManager::isInUserCommand()
{
    return userCommand().depth > 0;
}

void KSUndoManager::pushGroup(std::vector<Step> &stack, Step group)
{
    stack.push_back(std::move(group));
    dropOldestBeyondLimit(stack);
}

void KSUndoManager::dropOldestBeyondLimit(std::vector<Step> &stack) const
{
    if (m_levelsOfUndo > 0 && int(stack.size()) > m_levelsOfUndo)
        stack.erase(stack.begin(), stack.end() - m_levelsOfUndo);
}

bool KSUndoManager::canUndo() const
{
    return !m_undoStack.empty() || openTopLevelGroupHasSteps();
}

// The top-level group that undo() would close and undo first.
bool KSUndoManager::openTopLevelGroupHasSteps() const
{
    return m_openGroups.size() == 1 && !m_isUndoing && !m_isRedoing && !m_openGroups.front().steps.empty();
}

bool KSUndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void KSUndoManager::undo()
{
    if (m_isUndoing || m_isRedoing || m_openGroups.size() > 1) {
        qWarning("KSUndoManager: undo refused while undoing, redoing or inside a nested group");
        return;
    }
    if (m_openGroups.size() == 1)
        endUndoGrouping();
    replay(m_undoStack, true);
}

void KSUndoManager::redo()
{
    if (m_isUndoing || m_isRedoing) {
        qWarning("KSUndoManager: redo refused while undoing or redoing");
        return;
    }
    // As on the platform, groups open around the call (a command's own) are set aside: what the
    // redo registers becomes a step of its own, and those groups go on afterwards.
    std::vector<Step> aside = std::exchange(m_openGroups, {});
    replay(m_redoStack, false);
    m_openGroups = std::move(aside);
}

// Runs the last group of `from`; what it registers meanwhile becomes one group on the other stack
// under the same name.
void KSUndoManager::replay(std::vector<Step> &from, bool undoing)
{
    if (from.empty())
        return;
    Step group = std::move(from.back());
    from.pop_back();
    bool &flag = undoing ? m_isUndoing : m_isRedoing;
    flag = true;
    openGroup(group.actionName);
    perform(group);
    // An action may have ended more groups than it began; only a group still open is ours.
    while (m_openGroups.size() > 1)
        endUndoGrouping();
    if (!m_openGroups.empty()) {
        Step inverse = std::move(m_openGroups.back());
        m_openGroups.pop_back();
        if (!inverse.steps.empty())
            pushGroup(undoing ? m_redoStack : m_undoStack, std::move(inverse));
    }
    flag = false;
}

void KSUndoManager::perform(Step &step)
{
    if (step.action) {
        step.action();
        return;
    }
    for (auto it = step.steps.rbegin(); it != step.steps.rend(); ++it)
        perform(*it);
}

bool KSUndoManager::isUndoing() const
{
    return m_isUndoing;
}

bool KSUndoManager::isRedoing() const
{
    return m_isRedoing;
}

void KSUndoManager::setActionName(const QString &name)
{
    if (!m_openGroups.empty())
        m_openGroups.front().actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
}

QString KSUndoManager::undoActionName() const
{
    if (openTopLevelGroupHasSteps())
        return m_openGroups.front().actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString KSUndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

void KSUndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    for (Step &group : m_openGroups)
        group.steps.clear();
    m_disableCount = 0;
}

void KSUndoManager::removeAllActions(const void *target)
{
    removeTarget(m_undoStack, target);
    removeTarget(m_redoStack, target);
    for (Step &group : m_openGroups)
        removeTarget(group.steps, target);
}

// Drops the actions of target, and every group left empty by that.
void KSUndoManager::removeTarget(std::vector<Step> &steps, const void *target)
{
    std::erase_if(steps, [target](Step &step) {
        if (step.action)
            return step.target == target;
        removeTarget(step.steps, target);
        return step.steps.empty();
    });
}

int KSUndoManager::levelsOfUndo() const
{
    return m_levelsOfUndo;
}

void KSUndoManager::setLevelsOfUndo(int levels)
{
    m_levelsOfUndo = std::max(0, levels);
    dropOldestBeyondLimit(m_undoStack);
    dropOldestBeyondLimit(m_redoStack);
}

void KSUndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void KSUndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0) {
        qWarning("KSUndoManager: enableUndoRegistration without a matching disable");
        return;
    }
    --m_disableCount;
}

bool KSUndoManager::isUndoRegistrationEnabled() const
{
    return m_disableCount == 0;
}
