// The build's "GitCommitIdentifier", "<commits>-<short commit>", fixed when the build was
// configured; empty outside a git checkout.
#pragma once

#include <QString>

QString compiledGitCommitIdentifier();
