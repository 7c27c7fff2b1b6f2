// The cloud folder sync end to end, as two people's computers meet it: the test program starts
// itself twice as `lintavo`, each with a home and XDG folders of its own, both syncing one
// temporary cloud folder (a network share, say, that both reach directly). Each computer is driven
// from inside as a person would: the sync switched on in the preferences, outlines written,
// renamed and deleted from the menus and keys, the Sync command. The computers wait for each
// other through marker files; the test reads what they printed and what they left on disk.
#include "CloudDriver.h"

#include "foundation/system/KSLog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace {

constexpr char kComputerVariable[] = "LINTAVO_END_TO_END_COMPUTER";
constexpr char kCloudVariable[] = "LINTAVO_END_TO_END_CLOUD";
constexpr char kMarkersVariable[] = "LINTAVO_END_TO_END_MARKERS";
// A person presses Sync again after a while, not in a loop.
constexpr int kSyncAgainMs = 1000;

const QString kShared = u"Groceries[Milk] Old[Junk] Trip[Passport]"_s;
const QString kConverged = u"Books[Dune] Groceries[Bread,Eggs,Milk] Holiday[Passport]"_s;

// ---- inside the program ------------------------------------------------------------------------

QString environmentPath(const char *variable)
{
    return QString::fromLocal8Bit(qgetenv(variable));
}

bool marked(const QString &name)
{
    return QFileInfo::exists(environmentPath(kMarkersVariable) + u'/' + name);
}

// The program's log in the markers folder, each line with its time: the test keeps the folder
// when it fails.
void keepLog(const QByteArray &computer, const QByteArray &phase)
{
    static QMutex mutex;
    static QFile file(environmentPath(kMarkersVariable) + u"/log-"_s + QString::fromLatin1(computer + '-' + phase));
    file.open(QIODevice::Append | QIODevice::Unbuffered);
    KSLog::setSink([](const QString &line) {
        QMutexLocker locker(&mutex);
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + line.toUtf8() + '\n');
    });
}

void mark(const QString &name)
{
    QFile file(environmentPath(kMarkersVariable) + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "end-to-end: cannot write the marker %s\n", qPrintable(name));
}

// Every outline in the manager with its rows, sorted: "Title[row,row] Title[row]". An outline's
// rows are read from its file when it was not opened yet, as opening it does.
QString outlines(LNProgramParts &parts)
{
    QStringList outlines;
    KSOutlineViewModel *model = managerModel(parts);
    for (qsizetype row = 0; row < model->totalItemsCount(); ++row) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(model->itemAtIndex(row));
        if (!document || (!document->isContentLoaded() && !document->loadContent()))
            continue;
        QStringList rows;
        if (const auto context = document->context()) {
            for (const KSTreeItemPtr &item : context->childItems()) {
                if (const auto *inner = dynamic_cast<const DMDocumentInnerObject *>(item.get()))
                    rows << inner->title();
            }
        }
        rows.sort();
        outlines << document->title() + u'[' + rows.join(u',') + u']';
    }
    outlines.sort();
    return outlines.join(u' ');
}

// Presses Sync now and then until the condition holds.
void syncUntil(Script &script, LNProgramParts &parts, const char *name, std::function<bool()> done)
{
    auto pressed = std::make_shared<QElapsedTimer>();
    script.then(
        name,
        [&parts, done, pressed] {
            if (done())
                return true;
            if (noDialog() && QApplication::activeWindow() == &parts.window
                && (!pressed->isValid() || pressed->elapsed() > kSyncAgainMs)) {
                pressShortcutOf(parts, u"Sync"_s);
                pressed->start();
            }
            return false;
        },
        [] {});
}

void newOutline(Script &script, LNProgramParts &parts, const QString &title, const QString &row)
{
    QWidget *manager = parts.controller.managerViewController();
    QWidget *editor = parts.controller.editorViewController();
    script.then("New Outline from the menu", noDialog,
                [&parts] { menuItem(parts.window.menuBar(), u"New Outline"_s)->trigger(); });
    script.then("the outline's title is typed", [manager] { return editingIn(manager); },
                [&parts, title] { typeLine(parts, title); });
    script.then(
        "its first row is typed",
        [&parts, editor] { return editingIn(editor) && editorRows(parts) == QStringList{QString()}; },
        [&parts, row] {
            QTest::keyClicks(keyTarget(parts), row);
            QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
        });
    script.then("the row is written", [&parts, editor, row] {
        return !editingIn(editor) && editorRows(parts) == QStringList{row};
    }, [] {});
}

void addRow(Script &script, LNProgramParts &parts, const QString &title, const QString &row)
{
    QWidget *editor = parts.controller.editorViewController();
    script.then("the outline is opened", [&parts, title] { return noDialog() && documentTitled(parts, title); },
                [&parts, title] { clickOutline(parts, title); });
    script.then("Add New Row by its keys", [&parts, title] { return isOpen(parts, title); },
                [&parts] { pressShortcutOf(parts, u"Add New Row"_s); });
    script.then("the row is typed", [editor] { return editingIn(editor); }, [&parts, row] {
        QTest::keyClicks(keyTarget(parts), row);
        QTest::keyClick(keyTarget(parts), Qt::Key_Escape);
    });
    script.then("the row is written", [&parts, editor, row] {
        return !editingIn(editor) && editorRows(parts).contains(row);
    }, [] {});
}

void rename(Script &script, LNProgramParts &parts, const QString &title, const QString &newTitle)
{
    QWidget *manager = parts.controller.managerViewController();
    script.then("the outline is selected", [&parts, title] { return noDialog() && documentTitled(parts, title); },
                [&parts, title] { clickOutline(parts, title); });
    script.then("Begin Row Editing by its keys", [&parts, title] { return isOpen(parts, title); },
                [&parts] { pressShortcutOf(parts, LNShortcutTypeBeginEndRowEditing); });
    script.then("the new title is typed", [manager] { return editingIn(manager); }, [&parts, newTitle] {
        QTest::keyClick(keyTarget(parts), Qt::Key_End);
        QTest::keyClick(keyTarget(parts), Qt::Key_Home, Qt::ShiftModifier);
        typeLine(parts, newTitle);
    });
    script.then("the outline is renamed", [&parts, newTitle] { return bool(documentTitled(parts, newTitle)); },
                [] {});
}

void deleteOutline(Script &script, LNProgramParts &parts, const QString &title)
{
    script.then("the outline is selected", [&parts, title] { return noDialog() && documentTitled(parts, title); },
                [&parts, title] { clickOutline(parts, title); });
    // Delete has no keys of its own: from the Edit menu, opened and clicked.
    script.then("the Edit menu opens", [&parts, title] { return isOpen(parts, title); }, [&parts] {
        QMenuBar *bar = parts.window.menuBar();
        for (QAction *heading : bar->actions()) {
            if (heading->menu() && QString(heading->text()).remove(u'&') == u"Edit"_s)
                heading->menu()->popup(bar->mapToGlobal(bar->actionGeometry(heading).bottomLeft()));
        }
    });
    script.then("Delete from the menu", [] { return QApplication::activePopupWidget() != nullptr; }, [&parts] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *item = menuItem(parts.window.menuBar(), u"Delete"_s);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
    script.then("the deletion is confirmed", [] { return alertSaying(u"delete the selected outlines"_s) != nullptr; },
                [] { clickButton(alertSaying(u"delete the selected outlines"_s), u"Yes"_s); });
    script.then("the outline is gone", [&parts, title] { return noDialog() && !documentTitled(parts, title); },
                [] {});
}

// The cloud folder's documents: the names of its outline files.
QStringList cloudDocuments(const QString &cloud)
{
    QStringList names;
    QDirIterator files(cloud, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = QFileInfo(files.next()).fileName();
        if (name.size() == 36 && !name.contains(u'.'))
            names << name;
    }
    names.sort();
    return names;
}

void printOutlines(LNProgramParts &parts)
{
    std::printf("outlines: %s\n", qPrintable(outlines(parts)));
    std::fflush(stdout);
}

// The first computer writes three outlines and switches the sync on; the second switches it on
// once they are in the cloud folder and takes them. Then both change the outlines at once (a row
// added to one outline on each side, a rename here, a deletion and a new outline there) and sync
// until each has everything.
void firstComputer(Script &script, LNProgramParts &parts)
{
    newOutline(script, parts, u"Groceries"_s, u"Milk"_s);
    newOutline(script, parts, u"Trip"_s, u"Passport"_s);
    newOutline(script, parts, u"Old"_s, u"Junk"_s);
    switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
    syncUntil(script, parts, "the outlines are in the cloud folder", [] {
        return cloudDocuments(environmentPath(kCloudVariable)).size() == 3;
    });
    script.then("the second computer is told", [] { mark(u"first-on"_s); });
    script.then("the second computer has the outlines", [] { return marked(u"second-on"_s); }, [] {});
    addRow(script, parts, u"Groceries"_s, u"Bread"_s);
    rename(script, parts, u"Trip"_s, u"Holiday"_s);
}

void secondComputer(Script &script, LNProgramParts &parts)
{
    script.then("the first computer's outlines are in the cloud folder", [] { return marked(u"first-on"_s); },
                [] {});
    switchOnTheCloudFolder(script, parts, environmentPath(kCloudVariable));
    syncUntil(script, parts, "the outlines arrive", [&parts] { return outlines(parts) == kShared; });
    script.then("the first computer is told", [] { mark(u"second-on"_s); });
    addRow(script, parts, u"Groceries"_s, u"Eggs"_s);
    deleteOutline(script, parts, u"Old"_s);
    newOutline(script, parts, u"Books"_s, u"Dune"_s);
}

int cloudChild(int argc, char **argv)
{
    const QByteArray phase = qgetenv(kPhaseVariable);
    const QByteArray computer = qgetenv(kComputerVariable);
    keepLog(computer, phase);
    return LNApplicationMain(argc, argv, [phase, computer](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        dismissLaunchOffer(*script);
        if (phase == "edit") {
            if (computer == "first")
                firstComputer(*script, parts);
            else
                secondComputer(*script, parts);
            syncUntil(*script, parts, "both computers' changes are here",
                      [&parts] { return outlines(parts) == kConverged; });
        } else {
            // Each state shown goes to the error output, which the test prints if the step times out.
            script->then(
                "the outlines are back",
                [&parts, shown = QString()]() mutable {
                    const QString now = outlines(parts);
                    if (now != shown)
                        std::fprintf(stderr, "outlines shown: %s\n", qPrintable(shown = now));
                    return now == kConverged;
                },
                [] {});
        }
        script->then("what is here is printed", [&parts] { printOutlines(parts); });
        quitByKeys(*script, parts);
        script->start();
    });
}

const bool s_cloudChildRegistered = TestEnvironment::registerChild("cloud", &cloudChild);

// ---- the test's side ---------------------------------------------------------------------------

class CloudFolderEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_cloudChildRegistered);
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(cloud());
        QDir().mkpath(markers());
    }

    void TearDown() override
    {
        // What the programs left and logged stays for a look at a failure.
        if (HasFailure()) {
            m_root.setAutoRemove(false);
            std::printf("end-to-end: the folders and logs are kept in %s\n", qPrintable(m_root.path()));
            std::fflush(stdout);
        }
    }

    QString cloud() const { return m_root.path() + u"/Cloud"_s; }
    QString markers() const { return m_root.path() + u"/markers"_s; }
    QString home(const char *computer) const { return m_root.path() + u'/' + QLatin1String(computer); }
    QString documentsFolder(const char *computer) const
    {
        return home(computer) + u"/data/Lintavo/AppDocuments"_s;
    }
    QStringList documents(const char *computer) const
    {
        QStringList names;
        for (const QString &name : QDir(documentsFolder(computer)).entryList(QDir::Files)) {
            if (name.size() == 36 && !name.contains(u'.'))
                names << name;
        }
        names.sort();
        return names;
    }

    void start(QProcess &program, const char *computer, const char *phase)
    {
        QProcessEnvironment environment = childEnvironment(home(computer), phase);
        environment.insert(QLatin1String(kComputerVariable), QLatin1String(computer));
        environment.insert(QLatin1String(kCloudVariable), cloud());
        environment.insert(QLatin1String(kMarkersVariable), markers());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {TestEnvironment::childArgument("cloud")});
        ASSERT_TRUE(program.waitForStarted());
    }

    // Runs both computers' phase at once to its end; what each printed.
    std::pair<QString, QString> runBoth(const char *phase)
    {
        QProcess first, second;
        start(first, "first", phase);
        start(second, "second", phase);
        QStringList printed;
        for (QProcess *program : {&first, &second}) {
            const bool ended = program->waitForFinished(90000);
            const QString errors = QString::fromUtf8(program->readAllStandardError());
            if (!ended)
                program->kill();
            EXPECT_TRUE(ended) << "the program did not end: " << errors.toStdString();
            EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << errors.toStdString();
            EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
            printed << QString::fromUtf8(program->readAllStandardOutput());
        }
        return {printed.value(0), printed.value(1)};
    }

    QTemporaryDir m_root;
};

}  // namespace

TEST_F(CloudFolderEndToEndTest, TwoComputersSyncingOneCloudFolderConvergeWithNothingLostAndKeepItAfterARestart)
{
    const QString converged = u"outlines: "_s + kConverged;
    const auto [first, second] = runBoth("edit");
    EXPECT_TRUE(first.contains(converged)) << first.toStdString();
    EXPECT_TRUE(second.contains(converged)) << second.toStdString();

    // One file an outline on each side, the same three, and nothing left over in the cloud folder
    // (no conflict copy, no temporary file).
    const QStringList inCloud = cloudDocuments(cloud());
    EXPECT_EQ(inCloud.size(), 3);
    EXPECT_EQ(documents("first"), inCloud);
    EXPECT_EQ(documents("second"), inCloud);
    const QStringList known = inCloud + QStringList{u"struct"_s, u".app.settings"_s, u".force"_s, u".lintavo-account"_s};
    QDirIterator files(cloud(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_TRUE(known.contains(QFileInfo(path).fileName())) << path.toStdString();
    }

    const auto [firstAgain, secondAgain] = runBoth("check");
    EXPECT_TRUE(firstAgain.contains(converged)) << firstAgain.toStdString();
    EXPECT_TRUE(secondAgain.contains(converged)) << secondAgain.toStdString();
    EXPECT_EQ(cloudDocuments(cloud()), inCloud);
}
