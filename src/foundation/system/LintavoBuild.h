// What the build knows of itself. The build writes these values anew whenever the project's
// version or the checkout's commit changes (and only then), so they always name the build that
// runs.
#pragma once

#include <QString>

namespace LintavoBuild {

// The project's version ("1.0.0").
QString version();
// "<commits>-<short commit>" of the checkout; empty outside a git checkout.
QString gitCommitIdentifier();
// When the version or commit of this build was first built, in UTC ("2024-05-10 12:00:00 +0000").
QString buildTime();

}  // namespace LintavoBuild
