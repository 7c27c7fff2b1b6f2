// The import of outline files into a real store on the test's documents folder, and the transfer
// between editions against a fake desktop (installed applications are desktop files in the test's
// applications folder, opened URLs are recorded) and a fake sync side that answers from a thread
// of its own.
#include "../../../fuzz/TransferAnswerCheck.h"
#include "editing/folders/FileManagerFixture.h"
#include "model/TestTreeItems.h"
#include "support/TestEnvironment.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/BundleAppParameters.h"
#include "model/document/DMDocumentInnerObject.h"
#include "foundation/system/KSOutsideFile.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"
#include "services/analytics/KSAnalytics.h"
#include "shell/import/LNExportManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Has the 36-character form of a document ID. In file mode the title of an answer becomes the file
// name, so this is a title that may be written.
const QString kID = u"0a1b2c3d-0000-4000-8000-00000000000a"_s;

// Usage events, one line each ("Upgrade | Imported docs | Docs count | 2").
class RecordingAnalytics : public KSAnalytics
{
public:
    // Registers itself as the shared instance for as long as it lives and withdraws in the
    // destructor, so that later events do not reach a destroyed object.
    RecordingAnalytics() { setInstance(this); }
    ~RecordingAnalytics() override { setInstance(nullptr); }
    void sendEvent(const QString &category, const QString &action, const QString &label,
                   std::optional<double> value) override
    {
        // An event without a value ends in "-", which keeps it apart from one whose value is 0.
        events << QStringList{category, action, label, value ? QString::number(*value) : u"-"_s}.join(u" | "_s);
    }
    QStringList events;
};

// Both texts go into the XML as they are, so callers must pass text without markup characters such
// as & or <.
QByteArray opml(const QString &title, const QString &row)
{
    return u"<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>%1</title></head>"
           "<body><outline text=\"%2\"/></body></opml>\n"_s.arg(title, row).toUtf8();
}

// Reads each alert that comes while the timer runs (its title, text and buttons, the default one
// marked) into `seen`, and presses its button titled `press`.
void answerAlerts(QTimer &poll, QStringList &seen, const QString &press)
{
    // The timer has to be started before the call that may show an alert, since it must also fire
    // while the alert runs its own event loop. The caller keeps `seen` alive as long as the timer:
    // the handler holds a reference to it, and the connection ends only with the timer.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&seen, press] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!alert)
            return;
        // An alert adds its title, its text and then one entry for each button, so the buttons
        // start at index 2. All of it is read before a button is pressed, because the press closes
        // the alert. With no button titled `press`, the alert would stay and be read again at each
        // tick.
        seen << alert->windowTitle() << alert->text();
        for (QAbstractButton *button : alert->buttons())
            seen << button->text() + (alert->defaultButton() == button ? u" (default)"_s : QString());
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == press)
                button->click();
        }
    });
    poll.start();
}

// Gives an empty string for a document without rows or with a first row of another kind, so a
// failed import shows as a wrong title and not as a crash.
QString firstRowTitle(const DMDocument &document)
{
    const KSTreeItemList rows = document.context()->childItems();
    const auto row = rows.isEmpty() ? nullptr : std::dynamic_pointer_cast<KSTreeItemWithTitle>(rows.first());
    return row ? row->title() : QString();
}

}  // namespace

// Sets up a real store with an import manager on top and records what comes out of it: export
// notifications, URLs passed on and refusals. The store is not loaded here. Each test loads it
// itself, since whether a request comes before or after the load changes what happens to it.
class ImportTest : public ::testing::Test
{
protected:
    // Declared first because the view model and the manager both work on it and must be gone
    // before it is.
    std::unique_ptr<KSDocumentManager> store = FileManagerFixture::makeStore();
    RecordingListDelegate view;
    std::unique_ptr<LNFileManagerViewModel> model;
    std::unique_ptr<LNExportManager> manager;
    QTemporaryDir sources;
    QStringList exported;  // the IDs of the export notifications
    QStringList forwarded;  // the URLs that went on to the sync side
    QStringList refusals;   // what the user was told
    LNExportManager::Environment importEnvironment;

    void SetUp() override
    {
        model = std::make_unique<LNFileManagerViewModel>(&view, *store);
        model->setDataSource(&view);
        importEnvironment.store = store.get();
        // Answers at once, on the calling thread, that the sync side holds no documents. The
        // transfer tests replace this with an answer from another thread.
        importEnvironment.hasDocsWithCompletion = [](std::function<void(bool)> completion) { completion(false); };
        // Returning false says that the sync side did not take the URL either, so the result of
        // handleOpenURL shows whether the manager took it itself.
        importEnvironment.handleOpenURL = [this](const QUrl &url) {
            forwarded << url.toString();
            return false;
        };
        importEnvironment.reportImportError = [this](const KSError &error) { refusals << error.localizedDescription; };
        manager = std::make_unique<LNExportManager>(importEnvironment);
        // The observer is registered under the address of the fixture, and its handler writes into
        // the fixture, so TearDown has to remove it under the same address.
        KSNotificationCenter::defaultCenter().addObserver(
            static_cast<const void *>(this), LNFileManagerViewModel::DidExportDocumentNotification,
            [this](const KSNotification &n) { exported << n.userInfo.value(LNFileManagerViewModel::DocumentIDKey).toString(); });
    }
    void TearDown() override
    {
        // Goes first, so that nothing posted while the manager and the model are torn down is
        // still recorded.
        KSNotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
        manager.reset();
        model.reset();
    }

    // Writes a file for a test to import and gives its path. A second call with the same name
    // replaces the content. The file is closed when the function returns, so the bytes are on hand
    // before the caller uses the path.
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = sources.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Null when the index is past the end or the item there is not a document, so tests check the
    // pointer or the count before they rely on it.
    std::shared_ptr<DMDocument> topDocument(qsizetype index) const
    {
        const KSTreeItemList top = store->data()->childItems();
        return index < top.size() ? std::dynamic_pointer_cast<DMDocument>(top[index]) : nullptr;
    }
    QStringList topTitles() const
    {
        QStringList titles;
        for (const KSTreeItemPtr &item : store->data()->childItems())
            titles << FileManagerFixture::titleOf(item);
        return titles;
    }
};

TEST_F(ImportTest, OnlyOPMLAndDocumentFilesWithOneDotAreTaken)
{
    // Loaded first, so that a false result below means the name was refused and not that the
    // request is waiting.
    FileManagerFixture::load(*store);
    const struct
    {
        QString name;
        bool taken;
    } cases[] = {
        {u"Notes.opml"_s, true},       {u"Notes.lnd"_s, true},       {u"my.notes.opml"_s, false},
        {u"Notes.OPML"_s, false},      {u"Notes.txt"_s, false},      {u"Notes"_s, false},
        {u"Notes.opml.lnd"_s, false},  {u"/a.b/Notes.opml"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        // Only the file name counts: the dot in the folder of "/a.b/Notes.opml" does no harm,
        // while "my.notes.opml" has two of its own. The extension is compared with its case, so
        // "Notes.OPML" is refused.
        EXPECT_EQ(LNExportManager::canExport({c.name, {0}, false}), c.taken);
    }
    FileManagerFixture::drain();  // the store's own settings file lands after a scan, and logs
    LogRecorder log;
    // These files exist and hold a valid outline, so the name alone is the reason. Such a refusal
    // is silent, unlike the ones for folders or files that are too large, which is why the log
    // must stay empty.
    EXPECT_FALSE(manager->importFileAtPath(source(u"Notes.txt"_s, opml(u"T"_s, u"r"_s))));
    EXPECT_FALSE(manager->importFileAtPath(source(u"my.notes.opml"_s, opml(u"T"_s, u"r"_s))));
    EXPECT_TRUE(store->data()->childItems().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join('\n'));
}

TEST_F(ImportTest, RequestsBeforeTheFirstLoadAreImportedInOrderAfterIt)
{
    ASSERT_FALSE(manager->hasBeenDocumentManagerLoaded());
    // True means the request was accepted, not that the import is done: before the load it only
    // joins the waiting list.
    EXPECT_TRUE(manager->importFileAtPath(source(u"a.opml"_s, opml(u"First"_s, u"one"_s))));
    EXPECT_TRUE(manager->importFileAtPath(source(u"b.opml"_s, opml(u"Second"_s, u"two"_s))));
    EXPECT_EQ(manager->filesArrayForImport().size(), 2);

    FileManagerFixture::load(*store);
    // The list is emptied during the load itself, while the files are read later, so the documents
    // have to be waited for below.
    EXPECT_TRUE(manager->filesArrayForImport().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.size() == 2; }, 5000));
    // Each went to the top, so the later one is first.
    EXPECT_EQ(topTitles(), (QStringList{u"Second"_s, u"First"_s}));
    EXPECT_EQ(firstRowTitle(*topDocument(1)), u"one"_s);
    // The sources stay unless asked otherwise.
    EXPECT_TRUE(QFile::exists(sources.filePath(u"a.opml"_s)));
}

TEST_F(ImportTest, OPMLFilesAreReadInTheirEncoding)
{
    FileManagerFixture::load(*store);
    const struct
    {
        const char *name;
        QStringConverter::Encoding encoding;
        bool mark;
    } cases[] = {
        {"UTF-8", QStringConverter::Utf8, false},
        {"UTF-8 with mark", QStringConverter::Utf8, true},
        {"Latin 1 (not UTF-8)", QStringConverter::Latin1, false},
        {"UTF-16 little-endian with mark", QStringConverter::Utf16LE, true},
        {"UTF-16 big-endian without mark", QStringConverter::Utf16BE, false},
        {"UTF-32 big-endian with mark", QStringConverter::Utf32BE, true},
    };
    for (const auto &c : cases) {
        // The XML header names no encoding, so it has to be found from the bytes. In the Latin 1
        // case the é of the title is the single byte E9 followed by a space, which is not valid
        // UTF-8; in the UTF-16 case without a mark, the first "<" is the bytes 00 3C.
        SCOPED_TRACE(c.name);
        // Titles differ: a document titled as a sibling is renamed.
        const QString title = u"Café "_s + QString::fromLatin1(c.name);
        const QString text = u"<?xml version=\"1.0\"?><opml><head><title>%1</title></head>"
                             "<body><outline text=\"Grüße\"/></body></opml>"_s.arg(title);
        QStringEncoder encoder(c.encoding, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        // Each case overwrites in.opml and waits for a count of one, so the notification of the
        // case before has to be dropped first.
        exported.clear();
        ASSERT_TRUE(manager->importFileAtPath(source(u"in.opml"_s, encoder.encode(text))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return exported.size() == 1; }, 5000));
        // An import without a given place goes to the top, so the newest document is at index 0
        // whatever came before.
        EXPECT_EQ(topDocument(0)->title(), title);
        EXPECT_EQ(firstRowTitle(*topDocument(0)), u"Grüße"_s);
    }
}

TEST_F(ImportTest, AnOPMLImportIsProposedForOpeningAndADocumentFileImportIsNot)
{
    FileManagerFixture::load(*store);
    // A document file as the store writes it.
    const auto written = std::dynamic_pointer_cast<DMDocument>(store->createDocAtPath(false, u"Saved"_s, {0}));
    ASSERT_TRUE(written);
    FileManagerFixture::save(*store);
    // The store names its files by ID alone. The copy needs the .lnd ending, as the name decides
    // whether a file is taken.
    QFile::copy(QDir(store->documentsFolder()).filePath(written->ID()), sources.filePath(u"Saved copy.lnd"_s));
    // Drops what creating and saving the document made the view record, so that the proposal
    // looked for below can only come from the import.
    view.take();

    const QString opmlPath = source(u"Outline.opml"_s, opml(u"Outline"_s, u"row"_s));
    // The place {1} is below "Saved", which stays at 0, and the last argument asks for the source
    // to be removed.
    ASSERT_TRUE(manager->importFile(opmlPath, {1}, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.size() == 1; }, 5000));
    const auto imported = topDocument(1);
    ASSERT_TRUE(imported);
    EXPECT_EQ(exported.first(), imported->ID());
    EXPECT_TRUE(view.lines.contains(u"propose Outline"_s)) << qPrintable(view.lines.join('\n'));
    EXPECT_FALSE(QFile::exists(opmlPath));  // asked to go, and read whole

    const QString lndPath = sources.filePath(u"Saved copy.lnd"_s);
    ASSERT_TRUE(manager->importFileAtPath(lndPath, true));
    // A document file sends no export notification, so the list itself is watched: "Saved", the
    // outline and now the copy make three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->data()->childItems().size() == 3; }, 5000));
    // Gives a late notification time to arrive before the count is checked; it must still be the
    // one from the outline.
    FileManagerFixture::drain();
    EXPECT_EQ(exported.size(), 1);
    EXPECT_TRUE(QFile::exists(lndPath));  // document files are never removed
}

TEST_F(ImportTest, AnOPMLFileWithoutTextLeavesAnEmptyDocumentAndAWarning)
{
    FileManagerFixture::load(*store);
    LogRecorder log;
    // Accepted, because the name and the kind of file are fine. That there is no text is found
    // only when the file is read.
    EXPECT_TRUE(manager->importFileAtPath(source(u"empty.opml"_s, {})));
    FileManagerFixture::drain();
    ASSERT_EQ(store->data()->childItems().size(), 1);
    EXPECT_TRUE(topDocument(0)->context()->childItems().isEmpty());
    EXPECT_TRUE(log.lines().join('\n').contains(u"WARNING::"_s)) << qPrintable(log.lines().join('\n'));
    // An export notice would be sent from what the import set going; one more round of both
    // threads has passed it.
    FileManagerFixture::drain();
    EXPECT_TRUE(exported.isEmpty());
}

// A batch goes in the last first, each file to the same place: outlines and document files, read
// on the file thread, land in the order the user gave.
TEST_F(ImportTest, AMixedBatchEndsInTheOrderGiven)
{
    FileManagerFixture::load(*store);
    const auto written = store->createDocAtPath(false, u"Saved"_s, {0});
    FileManagerFixture::save(*store);
    QFile::copy(QDir(store->documentsFolder()).filePath(written->ID()), sources.filePath(u"Second.lnd"_s));
    // With the original gone the list is empty again, so three items later mean that all of the
    // batch has landed.
    ASSERT_TRUE(store->deleteDocWithID(written->ID()));
    const QStringList batch{source(u"a.opml"_s, opml(u"First"_s, u"one"_s)), sources.filePath(u"Second.lnd"_s),
                            source(u"c.opml"_s, opml(u"Third"_s, u"three"_s))};
    // Each file goes to place 0 and pushes the earlier ones down: Third, then Second above it,
    // then First above both. This holds only if the document file, which is read on another
    // thread, does not get overtaken by the outline sent after it.
    for (auto path = batch.crbegin(); path != batch.crend(); ++path)
        ASSERT_TRUE(manager->importFile(*path, {0}, false));
    // The two outlines are counted by their notifications. The document file sends none, so it is
    // covered by the number of items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.size() == 2 && store->data()->childItems().size() == 3; }, 5000));
    EXPECT_EQ(topTitles(), (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
    EXPECT_TRUE(refusals.isEmpty()) << qPrintable(refusals.join('\n'));
}

// What a careless or hostile name may stand for: each is refused at once with a message naming
// it, or (a file that fails while it is read) reported once the file thread has tried; nothing is
// added to the list, and a good file after them is imported as usual.
TEST_F(ImportTest, FilesThatAreNoRegularFilesOrTooLargeAreRefusedAndChangeNothing)
{
    FileManagerFixture::load(*store);
    const auto kept = store->createDocAtPath(false, u"Kept"_s, {0});
    const auto at = [this](const QString &name) { return sources.filePath(name); };
    // Opening a pipe that nobody writes to blocks the reader, so this has to be refused by its
    // kind before it is opened in the ordinary way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(u"pipe.opml"_s)).constData(), 0600), 0);
    // The name is a link, and what counts is its target: a device that gives zeros without end and
    // so could not be read whole.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, at(u"zero.opml"_s)));
    ASSERT_TRUE(QDir().mkdir(at(u"folder.opml"_s)));
    {
        QFile large(at(u"large.lnd"_s));
        // One byte over the limit. Resizing sets the length without writing the content, so the
        // test stays quick.
        ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(KSOutsideFile::kDefaultMaximumSize + 1));
    }
    // A regular file whose reading fails: the file thread finds out.
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, at(u"unreadable.lnd"_s)));

    const struct
    {
        QString name;
        bool refusedAtOnce;
        QString says;
    } cases[] = {
        {u"pipe.opml"_s, true, u"not a regular file"_s},
        {u"zero.opml"_s, true, u"not a regular file"_s},
        {u"folder.opml"_s, true, u"is a folder"_s},
        {u"large.lnd"_s, true, u"larger than the 256"_s},
        {u"unreadable.lnd"_s, false, u"could not be read"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        refusals.clear();
        // The result tells whether the request was accepted, so the unreadable file gives true
        // here and its refusal comes later.
        EXPECT_EQ(manager->importFileAtPath(at(c.name)), !c.refusedAtOnce);
        if (c.refusedAtOnce)
            EXPECT_EQ(refusals.size(), 1);
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return !refusals.isEmpty(); }, 5000));
        // Exactly one message in both cases: a file must not be reported when it is checked and
        // again when it is read.
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_TRUE(refusals.first().contains(c.name) && refusals.first().contains(c.says)) << qPrintable(refusals.first());
        EXPECT_EQ(topTitles(), QStringList{u"Kept"_s});
    }
    // A refused request must not stay behind in the waiting list, where it could be tried again.
    EXPECT_TRUE(manager->filesArrayForImport().isEmpty());

    refusals.clear();
    ASSERT_TRUE(manager->importFileAtPath(source(u"good.opml"_s, opml(u"Good"_s, u"row"_s))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.size() == 1; }, 5000));
    EXPECT_EQ(topTitles(), (QStringList{u"Good"_s, u"Kept"_s}));
    // Compares the pointers, so "Kept" has to be the very same object and not a copy loaded anew.
    EXPECT_EQ(store->docByID(kept->ID()), kept);
    EXPECT_TRUE(refusals.isEmpty());
}

// Without a hook of the test's, the user is told in an alert, whose one button only closes it:
// nothing more happens, and the alert's end logs nothing (it once warned of missing callbacks).
TEST_F(ImportTest, ARefusalIsToldInAnAlertThatClosesWithNothingLogged)
{
    FileManagerFixture::load(*store);
    importEnvironment.reportImportError = nullptr;
    // The manager gets its environment when it is made, so a new one is needed for the removed
    // hook to take effect.
    manager = std::make_unique<LNExportManager>(importEnvironment);
    const QString folder = sources.filePath(u"folder.opml"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    LogRecorder log;
    QStringList seen;
    QTimer poll;
    answerAlerts(poll, seen, u"OK"_s);
    EXPECT_FALSE(manager->importFileAtPath(folder));
    // Waits for both halves, that an alert was read and that none is open any more, so it does not
    // matter whether the import call returns before or after the alert closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty() && !QApplication::activeModalWidget(); }, 5000));
    // Title, text and a single button.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1], u"The file could not be imported."_s);
    EXPECT_EQ(seen[2], u"OK (default)"_s);
    // The refusal's own line is the only warning: the alert ended as it should.
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s),
              QStringList{u"WARNING::Import not taken: \u201cfolder.opml\u201d is a folder, not a file."_s});
    EXPECT_TRUE(topTitles().isEmpty());
}

// ---- transfer -------------------------------------------------------------------------------------

class TransferTest : public ImportTest
{
protected:
    RecordingAnalytics analytics;
    QList<QUrl> opened;
    // Read by the answering thread, so tests set it before they start an offer.
    bool cloudHasDocs = false;
    // Kept so that offer() and TearDown can wait for them; they are deleted only in TearDown.
    QList<QThread *> answeringThreads;
    Qt::HANDLE offerThread = nullptr;

    void SetUp() override
    {
        ImportTest::SetUp();
        // Tells the manager who it is: the identifier finds its own place in the list of editions,
        // and the scheme "own" is where an answer is to be sent.
        BundleAppParameters::setInfoDictionary(
            {{u"CFBundleIdentifier"_s, u"org.test.Own"_s},
             {u"CFBundleURLTypes"_s, QVariantList{QVariantMap{{u"CFBundleURLSchemes"_s, QVariantList{u"own"_s}}}}}});
        // Catches the requests that would otherwise be handed to the desktop.
        setURLOpener([this](const QUrl &url) { opened << url; });
        remake({{u"org.test.Own"_s, u"own"_s}, {u"org.test.Other"_s, u"other"_s}});
        FileManagerFixture::load(*store);
    }
    void TearDown() override
    {
        // The opener writes into this fixture and has to go before it. The threads below read the
        // fixture too, so they are finished before the base class takes the manager and the model
        // down.
        setURLOpener(nullptr);
        for (QThread *thread : std::as_const(answeringThreads)) {
            thread->wait();
            delete thread;
        }
        ImportTest::TearDown();
    }
    // A manager with these editions whose sync side answers the content question from a thread
    // of its own.
    void remake(const QList<KSExportAppStructure> &editions)
    {
        LNExportManager::Environment environment;
        environment.store = store.get();
        environment.editions = editions;
        // Decides how an edition is expected to answer. "ownclassic" contains the word, so its
        // answers are document texts; "other" does not, so its answers are files.
        environment.previousVersionSchemeWord = u"classic"_s;
        environment.productName = u"Lintavo Test"_s;
        environment.hasDocsWithCompletion = [this](std::function<void(bool)> completion) {
            // The completion is copied into the thread, as this function returns before it is
            // called.
            QThread *thread = QThread::create([this, completion] { completion(cloudHasDocs); });
            answeringThreads << thread;
            thread->start();
        };
        environment.handleOpenURL = [this](const QUrl &url) {
            forwarded << url.toString();
            return false;
        };
        manager = std::make_unique<LNExportManager>(environment);
    }
    static void install(const QString &bundleIdentifier)
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QDir().mkpath(folder);
        // An edition counts as installed when a desktop file with its identifier as the name is in
        // the applications folder, so "org.test.Other" needs org.test.Other.desktop.
        QFile file(QDir(folder).filePath(bundleIdentifier + u".desktop"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true\n");
    }
    // Runs the offer and presses the button of that title on its alert, when one comes; the
    // alert's title, text and buttons, or nothing.
    QStringList offer(const QString &press)
    {
        QStringList seen;
        QTimer poll;
        answerAlerts(poll, seen, press);
        manager->importFromOtherVersions(nullptr);
        // Threads of earlier offers have finished and return at once, so waiting for the whole
        // list is harmless.
        for (QThread *thread : std::as_const(answeringThreads))
            thread->wait();
        // The answer's hop to the main thread is queued by now and runs before a call queued
        // after it; the alert it may show is gone once pressed.
        bool hopped = false;
        // Queued behind the answer, so once it has run the answer was handled too. This is what
        // lets a test conclude that no alert came without waiting for a fixed time.
        QMetaObject::invokeMethod(qApp, [&hopped] { hopped = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hopped && !QApplication::activeModalWidget(); }, 5000));
        return seen;
    }
    static QUrl answer(const QString &body) { return QUrl(u"own:///post?"_s + body); }
    static QString part(const QString &title, const QString &message)
    {
        // Encoding keeps an & or = inside a text from being taken for a separator. Both values
        // have to go into one arg() call: an encoded title is full of % and digits, such as %3D,
        // and a second call would take those for place markers.
        return u"&&title=%1&message=%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(title)),
                                            QString::fromLatin1(QUrl::toPercentEncoding(message)));
    }
    // Looks only at whether a value is stored, not at what it is.
    bool flagSet() const
    {
        return KSUserDefaults::standardUserDefaults().objectForKey(KSExportManager::ImportedFromPreviousVersionKey).isValid();
    }
};

TEST_F(TransferTest, TheOfferIsMadeOnceAndSendsTheRequestOnImport)
{
    install(u"org.test.Other"_s);
    const QStringList alert = offer(u"Import"_s);
    EXPECT_EQ(alert, (QStringList{u"Lintavo Test"_s, u"Would you like to import your existing data?"_s,
                                  u"No (default)"_s, u"Import"_s}));
    ASSERT_EQ(opened.size(), 1);
    // The request carries our own scheme, so that the other edition knows where to send its
    // answer.
    EXPECT_EQ(opened.first().toString(), u"other:///post?GetEvents_BackUrl=own"_s);
    EXPECT_TRUE(manager->isRequestOutstanding());
    EXPECT_EQ(manager->answerMode(), KSExportManager::AnswerMode::Files);
    EXPECT_TRUE(flagSet());

    // Never again in this installation.
    EXPECT_TRUE(offer(u"Import"_s).isEmpty());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(TransferTest, NoRequestWithoutAnInstalledEditionOnNoOrWhenTheCloudHoldsDocuments)
{
    const struct
    {
        const char *name;
        bool installed, cloudHasDocs, alreadyOffered;
        QString press;
        bool alertShown;
    } cases[] = {
        {"the user says no", true, false, false, u"No"_s, true},
        {"no other edition installed", false, false, false, u"Import"_s, false},
        {"the cloud already holds documents", true, true, false, u"Import"_s, false},
        {"offered before", true, false, true, u"Import"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the flag and without the other edition, because the case before
        // leaves the flag set and may leave its desktop file.
        KSUserDefaults::standardUserDefaults().removeObjectForKey(KSExportManager::ImportedFromPreviousVersionKey);
        if (c.alreadyOffered)
            KSUserDefaults::standardUserDefaults().setObject(true, KSExportManager::ImportedFromPreviousVersionKey);
        QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                          .filePath(u"org.test.Other.desktop"_s));
        if (c.installed)
            install(u"org.test.Other"_s);
        cloudHasDocs = c.cloudHasDocs;
        opened.clear();
        EXPECT_EQ(!offer(c.press).isEmpty(), c.alertShown);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(manager->isRequestOutstanding());
        // The flag is set however the case ended, also where no alert was shown. An edition
        // installed later therefore brings no offer.
        EXPECT_TRUE(flagSet());
    }
}

TEST_F(TransferTest, TheEditionAskedIsTheFirstInstalledOneAfterOurOwn)
{
    install(u"org.test.Before"_s);
    install(u"org.test.Classic"_s);
    // "Before" is installed but stands ahead of our own entry, and "Missing" comes after it but is
    // not installed, so the search has to pass over both to reach "Classic".
    remake({{u"org.test.Before"_s, u"before"_s}, {u"org.test.Own"_s, u"own"_s}, {u"org.test.Missing"_s, u"missing"_s},
            {u"org.test.Classic"_s, u"ownclassic"_s}});
    const std::optional<KSExportAppStructure> app = manager->exportAppStructure();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, u"org.test.Classic"_s);
    // The previous major version answers with document texts.
    manager->requestToApp(*app);
    EXPECT_EQ(manager->answerMode(), KSExportManager::AnswerMode::Documents);

    // Our own entry is last now. Nothing follows it, so there is no edition to ask although
    // "Classic" is still installed.
    remake({{u"org.test.Classic"_s, u"ownclassic"_s}, {u"org.test.Own"_s, u"own"_s}});
    EXPECT_FALSE(manager->exportAppStructure());
}

TEST_F(TransferTest, AnswerFormsAreRecognised)
{
    const struct
    {
        QString url;
        bool empty, documents;
        QStringList titles;
    } cases[] = {
        {u"own:///post?NoEvents"_s, true, false, {}},
        {u"own:///post?NoEvents&x"_s, false, false, {}},
        {u"own:///post?NoEvents=1"_s, false, false, {}},
        {u"own:///get?NoEvents"_s, false, false, {}},
        {u"own:///post"_s, false, true, {}},
        {u"own:///post?&&&&"_s, false, true, {}},
        {u"own:///post?&&title=a&message=b&&title=c&message=d"_s, false, true, {u"a"_s, u"c"_s}},
        {u"own:///post?&&title=A%3DB%26C&message=x"_s, false, true, {u"A=B&C"_s}},
        {u"own:///post?&&title=a&message=b&&title=c"_s, false, false, {u"a"_s}},
        {u"own:///post?&&message=b&title=a"_s, false, false, {u"a"_s}},
        {u"own:///post?&&title=&message=b"_s, false, false, {}},
        {u"own:///post?&&title=a=b&message=c"_s, false, false, {}},
        {u"own:///post?&&title=a&message=b&x=y"_s, false, false, {u"a"_s}},
    };
    for (const auto &c : cases) {
        // An empty answer is exactly "NoEvents" on the path /post, with nothing added. An answer
        // with documents is a row of title and message pairs in that order, and a query without
        // any pair still counts as one.
        SCOPED_TRACE(qPrintable(c.url));
        const QUrl url(c.url);
        EXPECT_EQ(KSExportManager::isEmptyAnswer(url), c.empty);
        EXPECT_EQ(KSExportManager::isDocsFromFirstVersion(url), c.documents);
        QStringList titles;
        // Titles can come out of a malformed answer as well: in "title=a&message=b&&title=c" the
        // first pair is read although the whole is refused. The form therefore has to be checked
        // before the documents are used. Decoding comes after splitting, so "A%3DB%26C" becomes
        // "A=B&C" while a bare "a=b" spoils its pair.
        for (const auto &document : KSExportManager::documentsOfAnswer(url))
            titles << document.title;
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(TransferTest, AnswersAreTakenOnlyOnceAndOnlyWhileARequestIsOutstanding)
{
    const KSExportAppStructure other{u"org.test.Other"_s, u"other"_s};
    // Nothing asked: the answer goes on to the sync side.
    EXPECT_FALSE(manager->handleOpenURL(answer(u"NoEvents"_s)));
    EXPECT_EQ(forwarded.size(), 1);

    manager->requestToApp(other);
    // A malformed answer is not taken, and the request stays outstanding.
    EXPECT_FALSE(manager->handleOpenURL(answer(part(kID, u"x"_s) + u"&&title=b"_s)));
    EXPECT_TRUE(manager->isRequestOutstanding());
    // This one is taken and ends the request, even though it brings nothing; the usage event then
    // counts 0 documents.
    EXPECT_TRUE(manager->handleOpenURL(answer(u"NoEvents"_s)));
    EXPECT_EQ(analytics.events, QStringList{u"Upgrade | Imported docs | Docs count | 0"_s});
    // A second answer is someone else's.
    EXPECT_FALSE(manager->handleOpenURL(answer(part(kID, u"x"_s))));
    // The early answer, the malformed one and the late one were passed on. The one that was taken
    // was not.
    EXPECT_EQ(forwarded.size(), 3);
    EXPECT_FALSE(QFile::exists(QDir(store->documentsFolder()).filePath(kID)));
}

TEST_F(TransferTest, FileModeWritesOnlyNewDocumentFilesInsideTheDocumentsFolder)
{
    const QDir documents(store->documentsFolder());
    // Has the form of a proper ID, so only the file already there can be the reason for leaving it
    // alone.
    const QString existing = u"0a1b2c3d-0000-4000-8000-0000000000ee"_s;
    {
        QFile file(documents.filePath(existing));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    const struct
    {
        QString title;
        bool written;
    } cases[] = {
        {kID, true},
        {u"struct"_s, false},
        {u".app.settings"_s, false},
        {u".."_s, false},
        {u"a/b"_s, false},
        {u"../../../../../../../../../../../abc"_s, false},  // 36 characters
        {existing, false},
    };
    // The titles cover the store's own files, a hidden name, the parent folder, a path with a
    // separator and an ID in use. The long path is as long as a real ID, so a check of the length
    // alone would let it through.
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.title));
        FileManagerFixture::drain();  // the store's own settings file lands after a scan
        const QStringList before = documents.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The folder above is compared as well, since a title such as ".." or one with slashes
        // could lead there.
        const QStringList beforeAbove = QDir(documents.filePath(u".."_s)).entryList(QDir::AllEntries | QDir::Hidden);
        analytics.events.clear();
        LogRecorder log;
        // Each answer uses up its request, so every case has to ask again. The scheme "other"
        // selects file mode.
        manager->requestToApp({u"org.test.Other"_s, u"other"_s});
        // The answer is taken even when its document is refused: a bad title costs that document,
        // with a warning and a count of 0, and does not leave the request open.
        EXPECT_TRUE(manager->handleOpenURL(answer(part(c.title, u"text of "_s + c.title))));
        const QStringList after = documents.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(after.size(), before.size() + (c.written ? 1 : 0));
        EXPECT_EQ(QDir(documents.filePath(u".."_s)).entryList(QDir::AllEntries | QDir::Hidden), beforeAbove);
        EXPECT_EQ(analytics.events,
                  QStringList{u"Upgrade | Imported docs | Docs count | %1"_s.arg(c.written ? 1 : 0)});
        if (!c.written) {
            EXPECT_TRUE(log.lines().join('\n').contains(u"WARNING::"_s));
        }
        FileManagerFixture::load(*store);
    }
    QFile written(documents.filePath(kID));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("text of ") + kID.toUtf8());
    QFile mine(documents.filePath(existing));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    // The file that was there before must keep its content, not just its name.
    EXPECT_EQ(mine.readAll(), "mine");

    // An empty title never makes an answer.
    manager->requestToApp({u"org.test.Other"_s, u"other"_s});
    // An empty title breaks the form of the answer, so it is refused as a whole, unlike the bad
    // titles above, which are taken and then skipped.
    EXPECT_FALSE(manager->handleOpenURL(answer(u"&&title=&message=x"_s)));
}

TEST_F(TransferTest, DocumentModeImportsEachTextAsANewDocument)
{
    const auto saved = std::dynamic_pointer_cast<DMDocument>(store->createDocAtPath(false, u"Old"_s, {0}));
    ASSERT_TRUE(saved);
    FileManagerFixture::save(*store);
    QFile file(QDir(store->documentsFolder()).filePath(saved->ID()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text of a document the store itself has written, so the answer below carries something
    // that can really be read.
    const QString text = QString::fromUtf8(file.readAll());

    manager->requestToApp({u"org.test.Classic"_s, u"ownclassic"_s});
    ASSERT_EQ(manager->answerMode(), KSExportManager::AnswerMode::Documents);
    // The second text is broken XML. It must neither stop the first from being imported nor turn
    // the whole answer away.
    EXPECT_TRUE(manager->handleOpenURL(answer(part(u"From before"_s, text) + part(u"Broken"_s, u"<no"_s))));
    // One usage event for the answer as a whole, not one for each document.
    EXPECT_EQ(analytics.events.size(), 1);
    // The title of the answer names the new document; the text was saved from a document called
    // "Old".
    ASSERT_TRUE(QTest::qWaitFor([&] { return topTitles().contains(u"From before"_s); }, 5000));
    // At the top, above the documents that were there.
    EXPECT_LT(topTitles().indexOf(u"From before"_s), topTitles().indexOf(u"Old"_s));
}

TEST(TransferFuzzCorpusTest, NoAnswerOfTheCorpusWritesOutsideTheDocumentsFolder)
{
    auto store = FileManagerFixture::makeStore();
    store->setDocumentFactory(LNFileManagerViewModel::documentFactory());  // the rescan makes nodes
    FileManagerFixture::load(*store);
    FileManagerFixture::drain();  // the store's own settings file lands after a scan
    // Drops whatever a request would open, so that running the corpus starts nothing on the
    // desktop.
    setURLOpener([](const QUrl &) {});
    LNExportManager::Environment environment;
    environment.store = store.get();
    environment.hasDocsWithCompletion = [](std::function<void(bool)> completion) { completion(false); };
    environment.handleOpenURL = [](const QUrl &) { return false; };
    LNExportManager manager(environment);
    const QString root = TestEnvironment::rootPath();

    const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/answer"));
    // Sorted by name, so the files run in the same order each time. This matters because all of
    // them share one manager and one store.
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // Without this, a wrong path would leave nothing to loop over and the test would pass without
    // checking a single answer.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        // Gives a description of what went wrong, or nothing when the answer did no harm. The loop
        // goes on after a failure, so one run names each file that fails.
        const std::optional<QString> failure = TransferAnswerCheck::failure(manager, *store, root, file.readAll());
        EXPECT_FALSE(failure) << qPrintable(name) << ": " << qPrintable(failure.value_or(QString()));
    }
    setURLOpener(nullptr);
}
