/*
 * Wraps the GitCommitIdentifier macro, which must expand to a string literal.
 */
#include "services/about/KSBuildIdentifier.h"

QString compiledGitCommitIdentifier()
{
    return QStringLiteral(GitCommitIdentifier);
}
