// Runs the maker's modal windows (the rating prompt, the newsletter form on request): the
// window runs application-modal and the call returns when it has closed. Tests replace the runner
// to press the window's buttons and return. Code after a run checks again what it relies on: the
// window or its owner may be gone. Main thread only.
#pragma once

#include <functional>

class QDialog;

namespace KSModalPresenter {

using Runner = std::function<void(QDialog &dialog)>;

void runModal(QDialog &dialog);
// Replaces the runner (an empty function restores QDialog::exec); answers the previous one.
Runner setRunner(Runner runner);

}  // namespace KSModalPresenter
