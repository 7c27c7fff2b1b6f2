// Test main shared by every test executable.
//
// No test may touch a real home folder or need a display: before Qt starts, HOME and every XDG
// folder are pointed at a fresh temporary folder of this process, the offscreen platform is
// chosen, and text takes the one font the tests assume. Each test case runs in its own process (see cmake/Lintavo.cmake), so each gets its own.

#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

QTemporaryDir *s_root = nullptr;

constexpr char kChildPrefix[] = "--lintavo-child=";

std::map<std::string, TestEnvironment::ChildMain> &children()
{
    static std::map<std::string, TestEnvironment::ChildMain> registered;
    return registered;
}

// The child's function when the first argument names one: the child runs with the environment
// its parent gave it (no redirection of its own) and without the tests.
TestEnvironment::ChildMain childMain(int argc, char **argv)
{
    if (argc < 2 || std::strncmp(argv[1], kChildPrefix, sizeof kChildPrefix - 1) != 0)
        return nullptr;
    const auto found = children().find(argv[1] + sizeof kChildPrefix - 1);
    return found == children().end() ? nullptr : found->second;
}

void redirect(const char *variable, const QString &path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    if (permissions)
        QFile::setPermissions(path, permissions);
    qputenv(variable, QFile::encodeName(path));
}

// Text is measured and drawn in DejaVu (fonts-dejavu-core), the font the tests' measurements
// assume, whatever else the machine has: fontconfig's rules would pick another font for a family
// they know once it is installed (Helvetica becomes Nimbus Sans with the PostScript fonts that an
// image tool brings along), and every measurement would follow what else happens to be there.
// The programs that tests start inherit the setting.
void useOnlyTheTestFont(const QString &home)
{
    const QString path = home + QStringLiteral("/fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
)");
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(path));
}

}  // namespace

QString TestEnvironment::rootPath()
{
    return s_root ? s_root->path() : QString();
}

bool TestEnvironment::registerChild(const char *name, ChildMain main)
{
    return children().emplace(name, main).second;
}

QString TestEnvironment::childArgument(const char *name)
{
    return QString::fromLatin1(kChildPrefix) + QString::fromUtf8(name);
}

int main(int argc, char **argv)
{
    if (const TestEnvironment::ChildMain child = childMain(argc, argv)) {
        argv[1] = argv[0];
        return child(argc - 1, argv + 1);
    }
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
    useOnlyTheTestFont(home);

    QApplication app(argc, argv);
    // As the program does: Qt's gesture manager, which the application object consults for every
    // event of every thread, exists before any thread starts.
    QWidget().grabGesture(Qt::PanGesture);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    s_root = nullptr;
    return result;
}
