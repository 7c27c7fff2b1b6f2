/*
 * Shows dialogs application-modally, through a replaceable process-wide runner or, when none is
 * set, the dialog's own exec.
 */
#include "services/KSModalPresenter.h"

#include <QDialog>

namespace {

KSModalPresenter::Runner &currentRunner()
{
    static KSModalPresenter::Runner runner;
    return runner;
}

}  // namespace

void KSModalPresenter::runModal(QDialog &dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (currentRunner())
        currentRunner()(dialog);
    else
        dialog.exec();
}

// Returns the previous runner, so that a caller can put it back.
KSModalPresenter::Runner KSModalPresenter::setRunner(Runner runner)
{
    return std::exchange(currentRunner(), std::move(runner));
}
