// Test main shared by every test executable.
//
// No test may touch a real home folder or need a display: before Qt starts, HOME and every XDG
// folder are pointed at a fresh temporary folder of this process, and the offscreen platform is
// chosen. Each test case runs in its own process (see cmake/Lintavo.cmake), so each gets its own.

#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QTemporaryDir *s_root = nullptr;

void redirect(const char *variable, const QString &path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    if (permissions)
        QFile::setPermissions(path, permissions);
    qputenv(variable, QFile::encodeName(path));
}

}  // namespace

QString TestEnvironment::rootPath()
{
    return s_root ? s_root->path() : QString();
}

int main(int argc, char **argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/lintavo-test-XXXXXX"));
    if (!root.isValid()) {
        fprintf(stderr, "cannot make a temporary home folder\n");
        return 2;
    }
    s_root = &root;
    const QString home = root.path();
    redirect("HOME", home);
    redirect("XDG_DATA_HOME", home + QStringLiteral("/data"));
    redirect("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    redirect("XDG_CACHE_HOME", home + QStringLiteral("/cache"));
    redirect("XDG_STATE_HOME", home + QStringLiteral("/state"));
    redirect("XDG_RUNTIME_DIR", home + QStringLiteral("/runtime"),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/data-dirs")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home + QStringLiteral("/config-dirs")));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    s_root = nullptr;
    return result;
}
