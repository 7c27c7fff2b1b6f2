// Opening large outlines in the program itself: at launch and from the documents list the window
// keeps turning its event loop while the rows are read, says that it is opening, and a document
// chosen meanwhile is the one that opens. The follow-up check of a file's base version is left out
// for a file this program wrote, and made once for another computer's file.
//
// The main thread's longest stall is counted in work done, not timed: the most rows made on the
// main thread between two turns of its event loop. An outline read there makes all its rows in
// one turn; read on the file-processing thread it makes none there. (bench/program times it.)
#include "CloudDriver.h"
#include "ProgramDriver.h"
#include "support/FileThreadMark.h"

#include "model/archive/KSArch.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/document/KSContentReading.h"
#include "model/document/KSDocumentFactory.h"
#include "store/KSDocumentManager.h"
#include "views/panes/LNOpeningView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ProgramDriver;

namespace {

// Large enough that reading it takes longer than the half second after which the pane says so.
constexpr int kLargeRows = 20000;
constexpr int kFanOut = 10;

// Rows ten to a parent, level by level, every one collapsed.
void fillCollapsedRows(const KSTreeItemPtr &root, int rows)
{
    KSTreeItemList level{root};
    int made = 0;
    while (made < rows) {
        KSTreeItemList next;
        for (const KSTreeItemPtr &parent : std::as_const(level)) {
            for (int i = 0; i < kFanOut && made < rows; ++i, ++made) {
                auto row = KSTreeItem::create<DMDocumentInnerObject>();
                row->setTitle(u"Row %1"_s.arg(made));
                row->setNotes(u"A note of row %1, long enough to be a real one."_s.arg(made));
                row->setIsExpanded(false);
                parent->addChild(row);
                next << row;
            }
        }
        level = next;
    }
}

// Writes "Large A" (left open last), "Large B", "Large C" and "Small" through a store of its own,
// as an earlier run of the program did; prints the file of "Large A".
int largeOutlinesWriterChild(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    KSDocumentManager store({std::chrono::hours(1), std::chrono::hours(1)});
    store.setDocumentFactory(LNFileManagerViewModel::documentFactory());
    store.scanDocumentsFolder();
    if (!QTest::qWaitFor([&store] { return !store.isLoading(); }, kStepTimeoutMs))
        return 2;
    for (const auto &[title, rows] : {std::pair(u"Large A"_s, kLargeRows), std::pair(u"Large B"_s, kLargeRows),
                                      std::pair(u"Large C"_s, kLargeRows), std::pair(u"Small"_s, 2)}) {
        auto document = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
        document->setTitle(title);
        fillCollapsedRows(document->context(), rows);
        document->setModified(true);
        store.rawData()->addChild(document);
        if (title == u"Large A"_s) {
            DMSettingsForDevice::setOpenedDocumentID(document->ID());
            printLine(QDir(store.documentsFolder()).filePath(document->ID()));
        }
    }
    store.rawData()->setModified(true);
    store.saveModifiedDocs();
    return drainFileThread(60000) ? 0 : 3;
}

// The most rows the main thread made between two turns of its event loop since the last reset,
// and what the editor pane said about openings meanwhile: the first text of each opening it told
// of, joined by " | ".
class MainThreadWatch : public QObject
{
public:
    explicit MainThreadWatch(LNProgramParts &parts)
        : m_parts(parts)
    {
        setParent(&parts.window);
        reset();
        // Fires once a turn while the loop is busy.
        connect(&m_turns, &QTimer::timeout, this, &MainThreadWatch::turn);
        m_turns.start(1);
    }

    void reset()
    {
        m_made = KSTreeItem::itemsMadeOnThisThread();
        m_longest = 0;
        m_said.clear();
    }
    quint64 longest() const { return m_longest; }
    QString said() const { return m_said.join(u" | "_s); }

private:
    void turn()
    {
        const quint64 made = KSTreeItem::itemsMadeOnThisThread();
        m_longest = std::max(m_longest, made - m_made);
        m_made = made;
        const LNOpeningView *opening = m_parts.controller.editorViewController()->openingView();
        if (!opening->isVisible())
            return;
        // "Opening <title>… <n>%": a new opening when the part before the percentage changes.
        const QString text = opening->text();
        const auto subject = [](const QString &said) { return said.section(u'…', 0, 0); };
        if (m_said.isEmpty() || subject(m_said.last()) != subject(text))
            m_said << text;
    }

    LNProgramParts &m_parts;
    QTimer m_turns;
    quint64 m_made = 0;
    quint64 m_longest = 0;
    QStringList m_said;
};

// The checks of base versions that started and finished in this run.
std::atomic_int s_checksStarted = 0;
std::atomic_int s_checksFinished = 0;

bool showsRowsOf(LNProgramParts &parts, const QString &title)
{
    const std::shared_ptr<DMDocument> shown = editorModel(parts)->ownerDocument();
    return shown && shown->title() == title && editorModel(parts)->totalItemsCount() > 0;
}

// The launch opens "Large A"; then (phase "list") "Large C" is chosen from the list and, while it
// opens, "Large B"; once the file-processing thread has done all it was asked meanwhile (the
// reading of "Large C" ended or was dropped), whether "Large B" is still the document shown; then
// "Small", which has its rows at once, and "Large A" again, to be the document open at the next
// launch. Each open prints its longest stall and what the pane said meanwhile; at the end the
// checks of base versions are printed.
int openingProgramChild(int argc, char **argv)
{
    KSArch::setBaseCheckObserver([](KSArch::BaseCheckEvent event) {
        if (event == KSArch::BaseCheckEvent::Started)
            ++s_checksStarted;
        else if (event == KSArch::BaseCheckEvent::Finished)
            ++s_checksFinished;
    });
    const QByteArray phase = qgetenv(kPhaseVariable);
    return LNApplicationMain(argc, argv, [phase](LNProgramParts &launched) {
        auto *script = new Script(launched);
        LNProgramParts &parts = script->parts();
        auto *watch = new MainThreadWatch(parts);
        const auto report = [&parts, watch](const char *open) {
            printLine(u"%1: longest %2, said \"%3\""_s.arg(QLatin1String(open)).arg(watch->longest()).arg(watch->said()));
            watch->reset();
        };
        script->then("Large A is shown", [&parts] { return showsRowsOf(parts, u"Large A"_s); },
                     [report] { report("launch"); });
        dismissLaunchOffer(*script);
        if (phase == "list") {
            // Chosen one right after the other, as a quick hand does: Large C starts opening
            // (the list opens a document on the next turn of the loop), then Large B is chosen.
            script->then("Large C is chosen, then Large B while it opens", [&parts, watch] {
                watch->reset();
                clickOutline(parts, u"Large C"_s);
                const QString large = documentTitled(parts, u"Large C"_s)->ID();
                const bool opening = QTest::qWaitFor([&parts, &large] {
                    const std::shared_ptr<KSContentReading> &reading = parts.controller.editorViewController()->opening();
                    return reading && reading->document()->ID() == large;
                }, kStepTimeoutMs);
                printLine(opening ? u"Large C was opening"_s : u"Large C did not open"_s);
                clickOutline(parts, u"Large B"_s);
            });
            // Whether Large C's reading ended before the second click is the machine's business.
            auto drained = std::make_shared<std::optional<FileThreadMark>>();
            script->then("Large B is shown", [&parts] { return showsRowsOf(parts, u"Large B"_s); },
                         [report, drained] {
                             report("list");
                             drained->emplace();
                         });
            script->then("the file-processing thread has done what it was asked", [drained] {
                return (*drained)->isReached();
            }, [&parts] {
                printLine(showsRowsOf(parts, u"Large B"_s) ? u"Large B stays"_s : u"Large B was replaced"_s);
                clickOutline(parts, u"Small"_s);
            });
            script->then("Small is shown", [&parts] { return showsRowsOf(parts, u"Small"_s); }, [&parts, report] {
                report("small");
                clickOutline(parts, u"Large A"_s);
            });
            script->then("Large A is shown again", [&parts] { return showsRowsOf(parts, u"Large A"_s); }, [] {});
        }
        script->then(
            "the checks of base versions are over", [] { return !KSArch::hasPendingBaseChecks(); }, [] {
                printLine(u"checks: %1 started, %2 finished"_s.arg(s_checksStarted.load()).arg(s_checksFinished.load()));
            });
        quitByKeys(*script, parts);
        script->start();
    });
}

const bool s_childrenRegistered = TestEnvironment::registerChild("open-large-program", &openingProgramChild)
    && TestEnvironment::registerChild("open-large-writer", &largeOutlinesWriterChild);

class OpeningLargeOutlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_childrenRegistered);
        ASSERT_TRUE(m_home.isValid());
    }

    // Runs the child to its end; its standard output.
    QString run(const char *child, const char *phase = "")
    {
        QProcessEnvironment environment = childEnvironment(m_home.path(), phase);
        // The pane says so at its first look, a millisecond in, while the reading goes on: how
        // long a reading takes is the machine's and the build's, and an optimised program reads
        // a large outline in less than the tenth of a second between a person's looks, let alone
        // the half second after which a person is told.
        environment.insert(u"LINTAVO_OPENING_NOTICE_MS"_s, u"1"_s);
        return runChild(child, environment, 120000);
    }

    // The longest stall the program printed for the open, and what the pane said meanwhile.
    static std::pair<qint64, QString> openFigures(const QString &output, const QString &open)
    {
        const QRegularExpressionMatch match =
            QRegularExpression(u"^%1: longest (\\d+), said \"([^\"]*)\"$"_s.arg(open), QRegularExpression::MultilineOption)
                .match(output);
        return match.hasMatch() ? std::pair(match.captured(1).toLongLong(), match.captured(2))
                                : std::pair(qint64(-1), QString());
    }

    QTemporaryDir m_home;
};

}  // namespace

// The rows are made on the file-processing thread: the main thread makes at most a few hundred
// rows in one turn of its event loop (its own menus and the list), never the outline's 20,000.
TEST_F(OpeningLargeOutlineTest, AtLaunchAndFromTheListTheWindowTurnsSaysItIsOpeningAndOpensTheLastChoice)
{
    constexpr qint64 kMostRowsInATurn = kLargeRows / 20;
    // One of the openings the pane told of.
    const auto saysOpening = [](const QString &said, const QString &title) {
        const QRegularExpression opening(u"^Opening %1… \\d+%$"_s.arg(QRegularExpression::escape(title)));
        const QStringList openings = said.split(u" | "_s);
        return std::any_of(openings.cbegin(), openings.cend(),
                           [&opening](const QString &text) { return opening.match(text).hasMatch(); });
    };
    const QString path = run("open-large-writer").trimmed();

    const QString output = run("open-large-program", "list");
    for (const auto &[open, title] : {std::pair(u"launch"_s, u"Large A"_s), std::pair(u"list"_s, u"Large B"_s)}) {
        SCOPED_TRACE(open.toStdString());
        const auto [longest, said] = openFigures(output, open);
        EXPECT_GE(longest, 0) << output.toStdString();
        EXPECT_LT(longest, kMostRowsInATurn);
        EXPECT_TRUE(saysOpening(said, title)) << said.toStdString();
    }
    // The last choice is the one that opens, whether the first one's reading was over before the
    // second click or not.
    EXPECT_TRUE(output.contains(u"Large C was opening\n"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"Large B stays\n"_s)) << output.toStdString();
    EXPECT_EQ(openFigures(output, u"small"_s).second, QString());
    // Every file was written by this program: none is read again to check its base version.
    EXPECT_TRUE(output.contains(u"checks: 0 started, 0 finished\n"_s)) << output.toStdString();

    // A sync client puts another computer's copy of the document in place.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    ASSERT_TRUE(QFile::copy(path, path + u".copy"_s));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + u".copy"_s, path));
    const QString again = run("open-large-program");
    const auto [longest, said] = openFigures(again, u"launch"_s);
    EXPECT_GE(longest, 0) << again.toStdString();
    EXPECT_LT(longest, kMostRowsInATurn);
    EXPECT_TRUE(saysOpening(said, u"Large A"_s)) << said.toStdString();
    EXPECT_TRUE(again.contains(u"checks: 1 started, 1 finished\n"_s)) << again.toStdString();
}
