/*
 * Drives passes of a cloud-folder sync service over scratch folders and checks what it lists,
 * copies, deletes and reports. A test first puts files on the cloud and local sides and names in
 * the registry, then starts a pass as the manager, as a timer or as a file presenter, and reads
 * the journal lines that the pass left. Listing tests compare two snapshots of the service: the
 * lists as built, and what remains once pairs in step have left them. The service, journal,
 * registry, defaults and clock are shared with the fixture, so files, settings and scripted
 * answers must be in place before the pass they should affect. Tests that run several cases in one
 * body must also undo what the case before left behind.
 */
#include "CloudServiceFixture.h"

#include "sync/KSSyncManager.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using KSCloudFolderServiceTest = CloudServiceTest;

// Works on its own copy of the list, so the caller's list keeps its order. Expected names can then
// be written in any order and still equal the ordered keys they are compared with.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Keeps the order and the repeats of the input, so comparing the result with an exact list also
// checks how often and in which sequence something happened. A line that matches several prefixes
// is kept once, and an empty prefix list keeps nothing.
QStringList linesStartingWith(const QStringList &lines, const QStringList &prefixes)
{
    QStringList kept;
    for (const QString &line : lines) {
        const auto starts = [&line](const QString &prefix) { return line.startsWith(prefix); };
        if (std::any_of(prefixes.cbegin(), prefixes.cend(), starts))
            kept << line;
    }
    return kept;
}

// The copies and deletions of a pass, in order.
QStringList transfers(const QStringList &lines)
{
    // The space that ends each prefix belongs to it: it matches "to local x", "to cloud x",
    // "delete local x" and "delete in cloud x", but not a line whose first word merely begins with
    // "to" or "delete".
    return linesStartingWith(lines, {u"to "_s, u"delete "_s});
}

}  // namespace

// Puts one entry of each kind into the cloud folder and lets a single pass sort them out. A
// conflict copy gets no entry of its own: it sets the conflict flag on the name it was copied
// from.
TEST_F(KSCloudFolderServiceTest, ListingTakesRegularStoreFilesAndMarksConflictCopiesAndFilesBeingWritten)
{
    const QString doc = id(u"doc"_s), conflicted = id(u"conflicted"_s), someones = id(u"someones"_s),
                  partial = id(u"partial"_s), folderNamed = id(u"folder"_s), inner = id(u"inner"_s),
                  link = id(u"link"_s), fifo = id(u"fifo"_s), written = id(u"written"_s);
    // Each conflict copy stands beside its base file, since the flag is expected on the base. The
    // three temporary names built from "partial" have no finished file beside them.
    for (const QString &name :
         {doc, u"struct"_s, u".app.settings"_s, u".app.sync-conflict-20240301-101500-ABCDEFG.settings"_s, conflicted,
          conflicted + u" (conflicted copy 2024-03-01 101500)"_s, someones,
          someones + u" (Anna's conflicted copy 2024-03-01)"_s, u".syncthing."_s + partial + u".tmp"_s,
          u"~syncthing~"_s + partial + u".tmp"_s, u"."_s + partial + u".~3f9a"_s, doc + u" 2"_s, u"struct 2"_s,
          u".force"_s, folderNamed + u'/' + inner})
        putCloud(name);
    // The link points at a file that is itself listed, and its own name has the same form, so it
    // can be refused only for being a link.
    ASSERT_EQ(::symlink(QFile::encodeName(cloudFolder() + u'/' + doc).constData(),
                        QFile::encodeName(cloudFolder() + u'/' + link).constData()),
              0);
    // A pipe under a store name shows that the name alone is not enough. Opening a pipe to read
    // normally blocks until a writer comes, so a listing that opened its entries could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cloudFolder() + u'/' + fifo).constData(), 0600), 0);
    // One second old is still within the guard for files being written. The files above take the
    // default date, which the table expects to be old enough.
    putCloud(written, ago(1s));

    runPass();
    const RecordingCloudService::Lists lists = service->built();

    struct Row
    {
        QString entry;
        bool listed;
        bool pending;
        bool conflict;
    };
    // The conflict marker may stand before the extension: without
    // ".sync-conflict-20240301-101500-ABCDEFG", the name
    // ".app.sync-conflict-20240301-101500-ABCDEFG.settings" becomes ".app.settings", and that row
    // carries the flag. The other two forms append the marker in brackets after the whole name.
    const QList<Row> rows = {
        {doc, true, false, false},
        {u"struct"_s, true, false, false},
        {u".app.settings"_s, true, false, true},
        {u".app.sync-conflict-20240301-101500-ABCDEFG.settings"_s, false, false, false},
        {conflicted, true, false, true},
        {conflicted + u" (conflicted copy 2024-03-01 101500)"_s, false, false, false},
        {someones, true, false, true},
        {someones + u" (Anna's conflicted copy 2024-03-01)"_s, false, false, false},
        {u".syncthing."_s + partial + u".tmp"_s, false, false, false},
        {u"~syncthing~"_s + partial + u".tmp"_s, false, false, false},
        {u"."_s + partial + u".~3f9a"_s, false, false, false},
        {doc + u" 2"_s, false, false, false},  // a numbered duplicate: the store's filter refuses it
        {u"struct 2"_s, false, false, false},
        {u".force"_s, false, false, false},
        {folderNamed, false, false, false},
        {inner, false, false, false},  // inside a sub-folder
        {link, false, false, false},
        {fifo, false, false, false},
        {written, true, true, false},
    };
    // A pending file is expected in the cloud list too, as the last row shows: pending is an extra
    // mark, not a replacement for being listed. For a name that is not listed, value() gives a
    // default entry, whose conflict flag must be false.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry.toStdString());
        EXPECT_EQ(lists.listed.contains(row.entry), row.listed);
        EXPECT_EQ(lists.pending.contains(row.entry), row.pending);
        EXPECT_EQ(lists.cloud.contains(row.entry), row.listed);
        EXPECT_EQ(lists.cloud.value(row.entry).conflict, row.conflict);
    }
}

// Compares the lists as built with what remains after pairs in step are taken out. Only the
// remaining names need a decision from the pass.
TEST_F(KSCloudFolderServiceTest, TheTwoListsHoldEveryFileOfEachSideAndPairsInStepLeaveBoth)
{
    const QDateTime earlier = ago(2h), later = ago(1h);
    const QString same = id(u"same"_s), differs = id(u"differs"_s), conflict = id(u"conflict"_s),
                  cloudOnly = id(u"cloudOnly"_s), localOnly = id(u"localOnly"_s);
    // These three start with equal dates on both sides. The conflict copy added below is the only
    // thing that sets "conflict" apart from the other two.
    for (const QString &name : {same, conflict, u"struct"_s}) {
        putCloud(name, earlier);
        putLocal(name, earlier);
    }
    putCloud(conflict + u".sync-conflict-20240301-101500-ABCDEFG"_s);
    putCloud(differs, earlier);
    putLocal(differs, later);
    putCloud(cloudOnly);
    putLocal(localOnly);
    // A folder with a store-like name and a file with a foreign name must both stay out of the
    // local list, so neither appears in the expected keys.
    QDir(localFolder()).mkdir(id(u"subfolder"_s));
    putLocal(u"notes.txt"_s);

    runPass();

    const RecordingCloudService::Lists built = service->built();
    // The cloud keys show "conflict" once, although two files of it lie in the folder: the copy is
    // folded into its base name.
    EXPECT_EQ(built.cloud.keys(), sorted({same, conflict, u"struct"_s, differs, cloudOnly}));
    EXPECT_EQ(built.local.keys(), sorted({same, conflict, u"struct"_s, differs, localOnly}));
    EXPECT_EQ(built.cloud.value(differs).md, earlier);
    EXPECT_EQ(built.local.value(differs).md, later);
    EXPECT_EQ(built.local.value(same).path, localFolder() + u'/' + same);
    EXPECT_EQ(built.cloud.value(same).path, cloudFolder() + u'/' + same);

    // Same dates and no conflict versions: in step. A conflict keeps a pair with equal dates.
    const RecordingCloudService::Lists remaining = service->remaining();
    EXPECT_EQ(remaining.cloud.keys(), sorted({conflict, differs, cloudOnly}));
    EXPECT_EQ(remaining.local.keys(), sorted({conflict, differs, localOnly}));
}

// The name "gone" is on neither side but still registered. With no pair left to handle, the pass
// is expected to stop before it tidies the registry, so "gone" stays listed. In a pass that has
// work to do, such a name is dropped, as the "missingBothSides" row of the next test shows.
TEST_F(KSCloudFolderServiceTest, APassWithEveryPairInStepSyncsNothingAndLeavesTheRegistryListAsItWas)
{
    const QString first = id(u"first"_s), second = id(u"second"_s), gone = id(u"gone"_s);
    // Both sides take the default date, and the test relies on the two defaults being equal;
    // otherwise the pairs would not be in step.
    for (const QString &name : {first, second}) {
        putCloud(name);
        putLocal(name);
        registry().addItemForService(name, u"iCloud"_s);
    }
    registry().addItemForService(gone, u"iCloud"_s);

    const QStringList lines = runPass();

    // Shows that the pass really ran. Without this check, the expectations of absence below would
    // also hold for a pass that never started.
    EXPECT_TRUE(lines.contains(u"forceSync"_s));
    EXPECT_TRUE(transfers(lines).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(u"mergeFiles"_s));
    EXPECT_FALSE(lines.contains(u"updateFilePresenters"_s));
    EXPECT_TRUE(service->remaining().cloud.isEmpty());
    EXPECT_TRUE(service->remaining().local.isEmpty());
    EXPECT_EQ(listed(u"iCloud"_s), sorted({first, second, gone}));
}

// A file on one side only is ambiguous, and the registry settles it: an unlisted name is new and
// gets copied over, while a listed one was synced before, so its absence is a deletion to carry
// across. All rows go through one pass, so each needs its own label.
TEST_F(KSCloudFolderServiceTest, DecidesPerNameFromTheTwoSidesAndTheRegistryList)
{
    struct Row
    {
        QString label;
        bool inCloud;
        bool local;
        bool registered;
        QStringList transfers;  // what runs for this name, in order
        bool registeredAfter;
        // Rows that leave this out get a cloud file two hours old and a local one an hour old,
        // which makes a changed pair. It has no effect on rows with a file on one side only.
        bool sameDates = false;
    };
    // Changed pairs expect no copy or deletion line although their dates differ, and they end up
    // listed. The registry afterwards holds the names that are settled on both sides, so a failed
    // copy or a completed deletion leaves its name out.
    const QList<Row> rows = {
        {u"newInCloud"_s, true, false, false, {u"to local"_s}, true},
        {u"deletedLocally"_s, true, false, true, {u"delete in cloud"_s}, false},
        {u"newLocally"_s, false, true, false, {u"to cloud"_s}, true},
        {u"deletedInCloud"_s, false, true, true, {u"delete local"_s}, false},
        {u"inStepListed"_s, true, true, true, {}, true, true},
        {u"inStepUnlisted"_s, true, true, false, {}, true, true},
        {u"changedListed"_s, true, true, true, {}, true},
        {u"changedUnlisted"_s, true, true, false, {}, true},
        {u"missingBothSides"_s, false, false, true, {}, false},
        // The store refuses the deletion: the name leaves the list, so the file goes back to the
        // cloud folder in the same pass.
        {u"refusedDeletion"_s, false, true, true, {u"delete local"_s, u"to cloud"_s}, true},
        // Copies that fail are tried again by the next pass, which must find the name unlisted.
        {u"failsToLocal"_s, true, false, false, {u"to local"_s}, false},
        {u"failsToCloud"_s, false, true, false, {u"to cloud"_s}, false},
    };
    for (const Row &row : rows) {
        const QString name = id(row.label);
        if (row.inCloud)
            putCloud(name, ago(2h));
        if (row.local)
            putLocal(name, row.sameDates ? ago(2h) : ago(1h));
        if (row.registered)
            registry().addItemForService(name, u"iCloud"_s);
    }
    // The names are built again from the labels, which works because id() gives the same name for
    // the same label. Both scripts must be set before the pass starts.
    service->refusedDeletions = {id(u"refusedDeletion"_s)};
    service->failingCopies = {id(u"failsToLocal"_s), id(u"failsToCloud"_s)};

    const QStringList lines = runPass();

    for (const Row &row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        const QString name = id(row.label);
        QStringList expected;
        for (const QString &transfer : row.transfers)
            expected << transfer + u' ' + name;
        // Gathers the lines of one name from the whole pass: the order within a name is checked,
        // as in "delete local" before "to cloud", but not the order between names.
        QStringList ran;
        for (const QString &line : transfers(lines)) {
            // The space before the name keeps out a line whose longer name merely ends in this
            // one.
            if (line.endsWith(u' ' + name))
                ran << line;
        }
        EXPECT_EQ(ran, expected);
        EXPECT_EQ(listed(u"iCloud"_s).contains(name), row.registeredAfter);
    }
    // Both steps run once for the whole pass, however many names it handled.
    EXPECT_EQ(lines.count(u"mergeFiles"_s), 1);
    EXPECT_EQ(lines.count(u"updateFilePresenters"_s), 1);
    // A file came into the documents folder: the store hears of it after the end of the pass.
    EXPECT_GT(lines.indexOf(u"changesInDocumentFolder iCloud"_s), lines.indexOf(u"syncEnded iCloud"_s))
        << lines.join(u'\n').toStdString();
}

// Tries each obstacle with three sources of a pass: the timer, a file presenter and the manager.
// Only the manager waits for an answer, so only its request may end in a failure line.
TEST_F(KSCloudFolderServiceTest, APassThatCannotRunReportsAFailureOnlyWhenTheManagerAskedForIt)
{
    struct Case
    {
        const char *name;
        // Runs after the new service is made. The lambdas capture the fixture and look up its
        // service when called, so they act on the service of their own case.
        std::function<void()> makeUnable;
    };
    // Some obstacles lie in the defaults and some in the service itself. The identifier ".." is
    // refused because, joined to the chosen folder, it would name the folder above.
    const QList<Case> cases = {
        {"switched off", [this] { service->setEnabled(false); }},
        {"no cloud folder chosen",
         [this] { scratch.defaults.removeObjectForKey(KSCloudContainer::cloudFolderKey); }},
        {"cloud folder missing",
         [this] {
             scratch.defaults.setObject(cloudRoot() + u"/gone"_s, KSCloudContainer::cloudFolderKey);
         }},
        {"cloud folder not absolute",
         [this] { scratch.defaults.setObject(u"Cloud"_s, KSCloudContainer::cloudFolderKey); }},
        {"no container identifier", [this] { service->setContainerIdentifier({}); }},
        {"container identifier leaves the folder",
         [this] { service->setContainerIdentifier(u".."_s); }},
        {"no data source", [this] { service->setDataSource(nullptr); }},
    };
    // Gives a pass something to copy, so that one which started despite the obstacle would have
    // work to do.
    putCloud(id(u"doc"_s));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Defaults outlive a service, so they are put back by hand. An identifier or data source
        // changed by the case before goes away with the old service, which is replaced here.
        scratch.defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey);
        scratch.defaults.removeObjectForKey(u"iCloud"_s);  // the enabled flag of the case before
        service = makeService();
        testCase.makeUnable();

        // One missing condition out of the three is enough to keep a pass from running.
        EXPECT_FALSE(service->isAvailable() && service->enabled() && service->dataSource());
        const QStringList timerPass = runTimerPass();
        EXPECT_FALSE(timerPass.contains(u"syncFailed iCloud"_s)) << timerPass.join(u'\n').toStdString();
        // A file presenter's request is no request of the manager either: a failure it reported
        // would free the slot of whichever service holds it.
        journal.clear();
        service->fpItemDidChange(QUrl::fromLocalFile(cloudFolder() + u"/struct"_s));
        drain();
        const QStringList presenterPass = journal.lines();
        EXPECT_FALSE(presenterPass.contains(u"syncFailed iCloud"_s)) << presenterPass.join(u'\n').toStdString();
        const QStringList requested = runPass();
        EXPECT_TRUE(requested.contains(u"syncFailed iCloud"_s)) << requested.join(u'\n').toStdString();
        // Whoever asked, the pass must stop before it starts: no start is announced and no sync is
        // forced.
        for (const QStringList &lines : {timerPass, presenterPass, requested}) {
            EXPECT_FALSE(lines.contains(u"syncStarted iCloud"_s));
            EXPECT_FALSE(lines.contains(u"forceSync"_s));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(cloudRoot() + u"/gone"_s)) << "a missing cloud folder is never made";
}

// The steps form one sequence: the expected event depends on the state the step before left, so
// steps cannot be reordered or dropped alone.
TEST_F(KSCloudFolderServiceTest, TellsTheManagerWhenTheCloudFolderComesAndGoesBetweenPasses)
{
    struct Step
    {
        bool enabled;
        bool folderChosen;
        QString event;  // empty: none
    };
    // The service counts as linked when it is enabled and has a folder, and a change of that is
    // told once. Step two loses the folder and reports an unlink; step three is the same and stays
    // silent. Step seven switches on without a folder, coming from an unlinked state, so it
    // reports a failed link instead.
    const QList<Step> steps = {
        {true, true, {}},  // the first pass only notes the state
        {true, false, u"serviceUnlinked iCloud"_s},
        {true, false, {}},
        {true, true, u"serviceLinked iCloud"_s},
        {false, true, u"serviceUnlinked iCloud"_s},
        {false, false, {}},
        {true, false, u"serviceLinkFailed iCloud"_s},
        {false, false, {}},
        {false, true, {}},
        {true, true, u"serviceLinked iCloud"_s},
    };
    int number = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(++number);
        // The folder setting is changed before the service is switched on, because switching on
        // asks for a pass that must already see it.
        if (step.folderChosen)
            scratch.defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey);
        else
            scratch.defaults.removeObjectForKey(KSCloudContainer::cloudFolderKey);
        // Cleared before the switch, so the lines of the pass it asks for and of the timer pass
        // are judged together. An event told by both would make the list too long.
        journal.clear();
        service->setEnabled(step.enabled);  // switching on asks for a pass itself
        startTimerPass();
        const QStringList events =
            linesStartingWith(journal.lines(), {u"serviceLinked"_s, u"serviceUnlinked"_s, u"serviceLinkFailed"_s});
        EXPECT_EQ(events, step.event.isEmpty() ? QStringList() : QStringList{step.event});
        // Nor does switching on without a cloud folder report a failure: the manager did not ask.
        EXPECT_FALSE(journal.lines().contains(u"syncFailed iCloud"_s));
    }
}

// Spoils the cloud folder in several ways and expects the same course each time: one notice, no
// file touched, and work taken up again on the first timer pass after the repair.
TEST_F(KSCloudFolderServiceTest, AFolderThatCannotBeUsedPausesPassesWithOneNoticeUntilItIsBack)
{
    using Problem = KSCloudContainer::FolderProblem;
    struct Case
    {
        const char *name;
        std::function<void()> spoil;
        // Must give back a usable folder, since the next case starts from the state this leaves.
        std::function<void()> mend;
        Problem problem;
        QString folder;  // as the notice names it
    };
    // The parking place lies beside the cloud folder, not in it, because a folder cannot be moved
    // into itself. The first two cases share it: one parks the whole cloud folder there, the other
    // only the container.
    const QString away = cloudRoot() + u"-away"_s, container = cloudRoot() + u"/Lintavo"_s;
    const QString inside = localFolder() + u"/Cloud"_s;
    // A failed ASSERT_TRUE returns from this lambda only; the test is marked as failed but goes on
    // with its next line.
    const auto rename = [](const QString &from, const QString &to) { ASSERT_TRUE(QDir().rename(from, to)); };
    QList<Case> cases = {
        {"deleted or on a drive not mounted", [&] { rename(cloudRoot(), away); }, [&] { rename(away, cloudRoot()); },
         Problem::Missing, cloudRoot()},
        // An empty mount point: the container of the account this computer synced with is gone.
        {"container gone with an account remembered",
         [&] {
             // This remembered account is what turns a missing container into lost data. The
             // repair does not take it back, so it stays set for the later cases.
             scratch.defaults.setObject(QByteArray("ACCOUNT"), KSCloudFolderService::accountTokenKey);
             rename(container, away);
         },
         [&] { rename(away, container); }, Problem::DataGone, cloudRoot()},
        {"inside the documents folder",
         [&] {
             QDir().mkpath(inside);
             scratch.defaults.setObject(inside, KSCloudContainer::cloudFolderKey);
         },
         [&] { scratch.defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey); }, Problem::InsideDocuments,
         inside},
    };
    // Root writes to any folder whatever its mode says: the case shows for other users only.
    QFile::setPermissions(cloudRoot(), QFile::ReadOwner | QFile::ExeOwner);
    // Asks the system whether writing is really refused while the folder is read-only. The case
    // joins the list only if it is, and the mode is put back before any file is added.
    if (::access(QFile::encodeName(cloudRoot()).constData(), W_OK) != 0) {
        cases.append({"read-only",
                      [&] { QFile::setPermissions(cloudRoot(), QFile::ReadOwner | QFile::ExeOwner); },
                      [&] { QFile::setPermissions(cloudRoot(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
                      Problem::NotWritable, cloudRoot()});
    }
    QFile::setPermissions(cloudRoot(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString doc = id(u"doc"_s);
    putCloud(doc);
    putLocal(doc);
    // A first pass must work, so that a later pause can be put down to what the case spoiled.
    ASSERT_TRUE(runPass().contains(u"forceSync"_s));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Joins the lines of three passes, so the single notice expected below holds for all of
        // them together. The checks look only at which lines occur, not at which pass wrote them.
        QStringList lines = runTimerPass() + runTimerPass() + runPass();
        EXPECT_EQ(linesStartingWith(lines, {u"paused"_s}),
                  QStringList{u"paused: "_s + KSCloudContainer::describeProblem(c.problem, c.folder)});
        EXPECT_EQ(linesStartingWith(lines, {u"forceSync"_s, u"syncStarted"_s, u"to "_s, u"delete "_s}), QStringList());
        EXPECT_TRUE(lines.contains(u"syncFailed iCloud"_s)) << "the manager's cycle goes on";
        EXPECT_EQ(service->folderProblem(), c.problem);
        // A cloud folder inside the documents folder must not be given a container, even though
        // the folder itself exists and can be written to.
        EXPECT_FALSE(QFileInfo::exists(inside + u"/Lintavo"_s));

        c.mend();
        // A timer pass is enough to resume: neither the manager nor a new setting is needed.
        lines = runTimerPass();
        EXPECT_TRUE(lines.contains(u"forceSync"_s)) << "resumed by itself";
        EXPECT_EQ(linesStartingWith(lines, {u"paused"_s}), QStringList());
        // Both copies must outlast the pause: a folder that went away must not be read as a
        // deletion of all it held.
        EXPECT_TRUE(QFileInfo::exists(cloudFolder() + u'/' + doc));
        EXPECT_TRUE(QFileInfo::exists(localFolder() + u'/' + doc));
    }

    // Switched off, a folder that went away is nothing to tell.
    service->setEnabled(false);
    rename(cloudRoot(), away);
    EXPECT_EQ(linesStartingWith(runTimerPass(), {u"paused"_s}), QStringList());
    rename(away, cloudRoot());
}

// Asks whether the cloud holds documents, first switched off and then while another service holds
// the manager's slot. The second question has to queue, and the pass that answers it ends after
// the listing.
TEST_F(KSCloudFolderServiceTest, HasDocsWaitsForTheSlotThenAnswersFromTheListingWithoutSyncing)
{
    putCloud(id(u"newInCloud"_s));

    // The answer starts as true, so the false expected below can come only from the callback.
    bool answered = false, answer = true;
    service->setEnabled(false);
    service->hasDocsWithCompletion([&](bool hasDocs) { answered = true, answer = hasDocs; });
    EXPECT_TRUE(answered) << "switched off: answered at once";
    EXPECT_FALSE(answer);
    service->setEnabled(true);
    // Lets the pass that switching on asks for finish now, so that its lines are not taken for
    // those of the question below.
    drain();

    Journal otherJournal;
    ScriptedService other(u"Other"_s, &otherJournal);
    KSSyncManager manager;
    // The factory holds plain pointers to both services, so they must outlive its use; it is taken
    // from the manager at the end of the test, while both still exist.
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&other, service.get()}));
    manager.setDataSource(store.get());
    // The other service takes the only slot first, which forces the question below to wait in the
    // queue.
    ASSERT_TRUE(manager.shouldStartSync(u"Other"_s));

    journal.clear();
    answered = false;
    service->hasDocsWithCompletion([&](bool hasDocs) { answered = true, answer = hasDocs; });
    drain();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(journal.lines().contains(u"forceSync"_s));
    EXPECT_EQ(manager.syncQueue(), QStringList{u"iCloud"_s});

    manager.syncEnded(u"Other"_s);  // the manager now starts the service
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(answer);
    // The answer can come before the pass is over. Waiting until no service holds the slot makes
    // sure the journal is complete before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.syncingServiceID().isEmpty(); }, 5000));
    drain();
    EXPECT_TRUE(journal.lines().contains(u"forceSync"_s));
    // The pass was started but stopped before building its lists, so the new cloud file was
    // neither copied nor registered by it.
    EXPECT_FALSE(journal.lines().contains(u"lists built"_s));
    EXPECT_TRUE(transfers(journal.lines()).isEmpty()) << journal.lines().join(u'\n').toStdString();
    manager.setSyncServiceFactory(nullptr);
}

// A delegate's "no" to a finished upload stops the pass early, while "yes" and no answer at all
// both let it go on.
TEST_F(KSCloudFolderServiceTest, AnObjectionToAFinishedUploadEndsThePassBeforeTheLists)
{
    const QString uploaded = id(u"uploaded"_s), newInCloud = id(u"newInCloud"_s);
    struct Case
    {
        std::optional<bool> answer;
        bool goesOn;
    };
    for (const Case &testCase : {Case{false, false}, Case{true, true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(testCase.answer ? (*testCase.answer ? "yes" : "no") : "no answer");
        // Clears what the case before left. If "newInCloud" were still registered, its cloud file
        // would count as deleted locally and be removed instead of copied.
        QDir(cloudFolder()).removeRecursively();
        registry().deleteAllItemsForService(u"iCloud"_s);
        putCloud(uploaded);
        putCloud(newInCloud);
        // The tag is used like a service name in the registry, so names waiting for upload are
        // kept apart from the list of synced ones.
        registry().addItemForService(uploaded, KSCloudFolderService::waitForUploadTag);
        delegate.fileSyncedAnswer = testCase.answer;

        const QStringList lines = runPass();

        EXPECT_TRUE(lines.contains(u"fileSynced "_s + uploaded + u" iCloud"_s)) << lines.join(u'\n').toStdString();
        // The name leaves the tag even when the delegate objects, so an objection does not make
        // the question come back.
        EXPECT_FALSE(registry().hasItemForService(uploaded, KSCloudFolderService::waitForUploadTag));
        EXPECT_EQ(lines.contains(u"lists built"_s), testCase.goesOn);
        EXPECT_EQ(lines.contains(u"to local "_s + newInCloud), testCase.goesOn);
        // A stopped pass still reports its end.
        EXPECT_TRUE(lines.contains(u"syncEnded iCloud"_s));
    }
    // Asked once only: the name left the tag with the first report.
    EXPECT_EQ(linesStartingWith(runPass(), {u"fileSynced"_s}), QStringList());
}

// The file is 1.5 seconds old in the first pass and 2.5 in the second, and the guard's limit lies
// between the two.
TEST_F(KSCloudFolderServiceTest, AFileBeingWrittenIsLeftOutUntilItIsOlderThanTheGuard)
{
    const QString name = id(u"written"_s);
    putCloud(name, ago(1500ms));

    QStringList lines = runPass();
    EXPECT_EQ(service->built().pending, QStringList{name});
    EXPECT_FALSE(lines.contains(u"to local "_s + name));
    // The name must stay unlisted while it is pending. A listed name without a local file would
    // count as deleted locally, and the next pass would delete the cloud file.
    EXPECT_FALSE(listed(u"iCloud"_s).contains(name));

    // Moves the clock and leaves the file's date alone, so the file ages without being touched.
    advanceClock(1s);
    lines = runPass();
    EXPECT_TRUE(service->built().pending.isEmpty());
    EXPECT_TRUE(lines.contains(u"to local "_s + name)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(listed(u"iCloud"_s).contains(name));
}

// Another computer rewrites a synced file and deletes it before this one took the new version:
// once the listing no longer holds it, it is no longer pending and its deletion reaches this side.
// (Kept pending for good, it stayed out of every pass: the local file stayed, the registry forgot
// the name, and the next start sent the file back to the cloud as a new one.)
TEST_F(KSCloudFolderServiceTest, AFileDeletedInTheCloudWhileItWasBeingWrittenIsDeletedHereToo)
{
    const QString name = id(u"gone"_s);
    putLocal(name);
    // Half a second old, so the first pass sees this version as still being written and leaves the
    // pair alone.
    putCloud(name, ago(500ms));
    registry().addItemForService(name, u"iCloud"_s);
    runPass();
    EXPECT_EQ(service->built().pending, QStringList{name});

    ASSERT_TRUE(QFile::remove(cloudFolder() + u'/' + name));
    const QStringList lines = runPass();
    EXPECT_TRUE(service->built().pending.isEmpty());
    // With the cloud file gone, the name is local only and listed, which means deleted in the
    // cloud. The one transfer is therefore the local deletion, with no copy back to the cloud.
    EXPECT_EQ(transfers(lines), QStringList{u"delete local "_s + name}) << lines.join(u'\n').toStdString();
}

TEST_F(KSCloudFolderServiceTest, PathsOfNamesFromOutsideMustBeOnePlainFileName)
{
    ASSERT_TRUE(service->isAvailable());  // looks the cloud folder up, and caches it
    struct Case
    {
        QString name;
        bool usable;
    };
    // The refused names would reach another folder, the folder itself or no file at all. The last
    // one holds a null character in the middle, where a C string would end, so the system would
    // see only "a".
    const QList<Case> cases = {
        {id(u"doc"_s), true},     {u".app.settings"_s, true}, {u"struct"_s, true},   {QString(), false},
        {u"."_s, false},          {u".."_s, false},           {u"a/b"_s, false},     {u"../struct"_s, false},
        {u"a"_s + QChar(0) + u"b"_s, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name.toStdString());
        // A refused name gives an empty path, which callers can tell from a real one. QString()
        // equals any empty string, so null and empty are not told apart here.
        EXPECT_EQ(service->fullCloudPathFromRelative(testCase.name),
                  testCase.usable ? cloudFolder() + u'/' + testCase.name : QString());
        EXPECT_EQ(service->fullSandboxPathFromRelative(testCase.name),
                  testCase.usable ? localFolder() + u'/' + testCase.name : QString());
    }
    // Only direct children of the container count: a file one level deeper, one in the chosen
    // folder above the container and an empty address are all turned down.
    EXPECT_TRUE(service->isFileInRoot(QUrl::fromLocalFile(cloudFolder() + u"/struct"_s)));
    EXPECT_FALSE(service->isFileInRoot(QUrl::fromLocalFile(cloudFolder() + u"/sub/struct"_s)));
    EXPECT_FALSE(service->isFileInRoot(QUrl::fromLocalFile(cloudRoot() + u"/struct"_s)));
    EXPECT_FALSE(service->isFileInRoot(QUrl()));
}
