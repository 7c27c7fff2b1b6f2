// The in-memory account stands in for the Evernote service in the sync tests; these pin what
// those tests rely on it for.

#include "evernote/KSMemoryEvernoteAccount.h"
#include "evernote/KSMemoryEvernoteNoteStore.h"
#include "evernote/KSMemoryEvernoteSession.h"

#include "SyncTestSupport.h"

#include "platform/KSMemorySecretStore.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The single %1 is filled through QString::arg, so a body goes in as raw markup between the
// en-note tags and is not escaped. The refusal cases below depend on that to get a script element
// into an otherwise well-formed note.
const QString kNote = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                      "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n"
                      "<en-note>%1</en-note>"_s;

// The GUID stays unset for the account to assign. An empty notebook argument makes createNote file
// the note in the default notebook.
KSEvernoteNote note(const QString &title, const QString &body = {}, const QString &notebook = {})
{
    KSEvernoteNote made;
    made.title = title;
    made.content = kNote.arg(body);
    made.notebookGuid = notebook;
    return made;
}

}  // namespace

TEST(KSMemoryEvernoteAccountTest, EveryChangeRaisesTheUpdateCountAndStampsRiseFromTheClock)
{
    // With the clock frozen at 5000, a stamp can only rise if the account itself moves past the
    // last one it gave. The note is created at 5000, updated at 5001 and deleted at 5002.
    KSMemoryEvernoteAccount account([] { return qint64(5000); });
    const qint32 start = account.updateCount();
    ASSERT_EQ(account.notebooks().size(), 1);  // the default notebook

    KSError error;
    const KSEvernoteNote first = account.createNote(note(u"a"_s, u"A"_s), &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(first.notebookGuid, account.defaultNotebookGuid());
    EXPECT_EQ(first.updateSequenceNum, start + 1);
    EXPECT_EQ(first.created, 5000);
    EXPECT_EQ(first.updated, 5000);
    // Hash and length are taken over the UTF-8 bytes of the content, not over QString's UTF-16
    // units, so the two would differ for text beyond ASCII.
    EXPECT_EQ(first.contentHash, QCryptographicHash::hash(first.content.toUtf8(), QCryptographicHash::Md5));
    EXPECT_EQ(first.contentLength, first.content.toUtf8().size());

    KSEvernoteNote changed = first;
    changed.content = kNote.arg(u"B"_s);
    const KSEvernoteNote updated = account.updateNote(changed);
    EXPECT_EQ(updated.updateSequenceNum, start + 2);
    EXPECT_EQ(updated.updated, 5001) << "strictly later than the last stamp";
    EXPECT_NE(updated.contentHash, first.contentHash);
    // A notebook draws from the same update counter as the notes, hence start + 3. It uses up no
    // time stamp: the deletion further down is still stamped 5002, right after the update's 5001.
    const KSEvernoteNotebook outlines = account.createNotebook(u"Outlines"_s);
    EXPECT_EQ(outlines.updateSequenceNum, start + 3);
    // Notebook names clash regardless of case. The refused call must not use up a number either,
    // or the deletion below would come out as start + 5 and not start + 4.
    account.createNotebook(u"outlines"_s, &error);
    EXPECT_EQ(error.code, KSEvernoteError::DataConflict);

    // The trash: out of the listings, fetched with its stamp, back when restored.
    EXPECT_EQ(account.deleteNote(first.guid), start + 4);
    EXPECT_EQ(account.findNotes({}, 0, 50).totalNotes, 0);
    // The false asks for the note without its content, which is why the content is empty here. The
    // body survives in the trash, as the fetch after restoreNote shows by returning the "B"
    // version.
    const KSEvernoteNote deleted = account.getNote(first.guid, false);
    EXPECT_EQ(deleted.deleted, 5002);
    EXPECT_TRUE(deleted.content.isEmpty());
    account.restoreNote(first.guid);
    EXPECT_EQ(account.findNotes({}, 0, 50).totalNotes, 1);
    EXPECT_EQ(account.getNote(first.guid, true).content, kNote.arg(u"B"_s));
    // Expunging has to come before the table below: its first two cases use first.guid as an
    // unknown note, and a note merely in the trash can still be fetched.
    account.expungeNote(first.guid);

    // Each case pairs one call with the code it must report. The two that brace-initialise a note
    // leave its first two fields empty and give title and content directly, to bypass the valid
    // document that note() wraps around a body.
    const struct
    {
        const char *name;
        std::function<void(KSError *)> call;
        KSEvernoteError::Code code;
    } refusals[] = {
        {"fetch of an unknown note", [&](KSError *e) { account.getNote(first.guid, true, e); }, KSEvernoteError::NotFound},
        {"update of an unknown note", [&](KSError *e) { account.updateNote(first, e); }, KSEvernoteError::NotFound},
        {"delete of an unknown note", [&](KSError *e) { account.deleteNote(u"nope"_s, e); }, KSEvernoteError::NotFound},
        {"unknown notebook", [&](KSError *e) { account.createNote(note(u"x"_s, {}, u"nope"_s), e); },
         KSEvernoteError::NotFound},
        {"not XML", [&](KSError *e) { account.createNote({{}, {}, u"x"_s, u"<en-note>a &b</en-note>"_s}, e); },
         KSEvernoteError::ENMLValidation},
        {"another root", [&](KSError *e) { account.createNote({{}, {}, u"x"_s, u"<html/>"_s}, e); },
         KSEvernoteError::ENMLValidation},
        {"a script", [&](KSError *e) { account.createNote(note(u"x"_s, u"<script>x</script>"_s), e); },
         KSEvernoteError::ENMLValidation},
        {"an event handler", [&](KSError *e) { account.createNote(note(u"x"_s, u"<div onclick=\"x\"/>"_s), e); },
         KSEvernoteError::ENMLValidation},
    };
    // Read after the expunge, so the comparison after the loop covers the refused calls alone.
    const qint32 before = account.updateCount();
    for (const auto &refusal : refusals) {
        KSError refused;
        refusal.call(&refused);
        EXPECT_EQ(refused.code, refusal.code) << refusal.name;
    }
    EXPECT_EQ(account.updateCount(), before) << "a refusal changes nothing";
    // Entities that only the DTD declares pass, as the service, which reads it, takes them.
    EXPECT_EQ(KSMemoryEvernoteAccount::enmlError(kNote.arg(u"a&nbsp;b"_s)), QString());
}

TEST(KSMemoryEvernoteAccountTest, ListingsArePagedInTheOrderOfCreation)
{
    KSMemoryEvernoteAccount account;
    const QString outlines = account.createNotebook(u"Outlines"_s).guid;
    QStringList made;
    // 120 notes do not divide evenly by the page size of 50, so the three pages hold 50, 50 and 20
    // and the last one tests a short page.
    for (int i = 0; i < 120; ++i)
        made << account.createNote(note(QString::number(i), {}, outlines)).guid;
    // This note lands in the default notebook. It must stay out of the filtered total of 120 and
    // shows up in the unfiltered 121.
    account.createNote(note(u"elsewhere"_s));

    QStringList listed;
    for (const qint32 offset : {0, 50, 100}) {
        const KSEvernoteNoteList page = account.findNotes({outlines}, offset, 50);
        EXPECT_EQ(page.startIndex, offset);
        EXPECT_EQ(page.totalNotes, 120);
        for (const KSEvernoteNote &listedNote : page.notes) {
            listed << listedNote.guid;
            EXPECT_TRUE(listedNote.content.isEmpty());
            EXPECT_FALSE(listedNote.contentHash.isEmpty());
        }
    }
    // Comparing whole lists catches a note skipped or repeated at a page boundary as well as a
    // wrong order.
    EXPECT_EQ(listed, made);
    EXPECT_EQ(account.findNotes({}, 0, 500).totalNotes, 121);
}

TEST(KSMemoryEvernoteAccountTest, TheNoteStoreAnswersLaterOnTheMainThreadWithTheFaultsInjected)
{
    auto account = std::make_shared<KSMemoryEvernoteAccount>();
    KSMemoryEvernoteNoteStore store(account);
    QStringList answers;
    const auto onMain = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    // An answer on the wrong thread adds a suffix to the text, so the list comparison below fails
    // on it without a separate check.
    const auto failed = [&](const KSError &error) {
        answers << u"failed "_s + QString::number(error.code) + (onMain() ? u""_s : u" (off the main thread)"_s);
    };
    const auto noted = [&](const KSEvernoteNote &made) { answers << u"note "_s + made.title; };

    // Requests are counted from 0 across all kinds of call, so index 1 is the creation of "two".
    // The second fault goes by call name and covers the first two getNote calls; the third reaches
    // the account, which has no note x and answers NotFound.
    account->failRequest(1, KSMemoryEvernoteAccount::rateLimitError());
    account->failCall(u"getNote"_s, KSMemoryEvernoteAccount::internalError(), 2);
    KSEvernoteNote sent = note(u"one"_s);
    sent.guid = u"CHOSEN-BY-THE-CLIENT"_s;
    // From the sync thread, as the service asks.
    ThreadPlus::performOnThread(
        KSSyncThread::instance().thread(),
        [&] {
            store.createNote(sent, noted, failed);
            store.createNote(note(u"two"_s), noted, failed);
        },
        true);
    store.getNote(u"x"_s, KSEvernoteNoteStore::NoteParts::all(), noted, failed);
    store.getNote(u"x"_s, KSEvernoteNoteStore::NoteParts::none(), noted, failed);
    store.getNote(u"x"_s, KSEvernoteNoteStore::NoteParts::none(), noted, failed);
    // The main thread has not returned to its event loop since the calls, so answers queued for it
    // cannot have arrived yet. They are delivered while settle waits.
    EXPECT_TRUE(answers.isEmpty()) << "never inside the call";
    settle([&] { return answers.size() == 5; });
    EXPECT_EQ(answers, (QStringList{u"note one"_s, u"failed 5"_s, u"failed 6"_s, u"failed 6"_s, u"failed 2"_s}));
    // Requests are logged even when a fault makes them fail, with the title or GUID and whether
    // content was asked for.
    EXPECT_EQ(account->requests(),
              (QStringList{u"createNote one"_s, u"createNote two"_s, u"getNote x with content"_s,
                           u"getNote x without content"_s, u"getNote x without content"_s}));
    // Just "one" is stored, since an injected fault stops the creation of "two" before it changes
    // the account.
    ASSERT_EQ(account->allNotes().size(), 1);
    EXPECT_NE(account->allNotes().first().guid, sent.guid) << "the service gives the GUID";
}

TEST(KSMemoryEvernoteAccountTest, ASessionKeepsItsAuthorizationInTheSecretStore)
{
    auto account = std::make_shared<KSMemoryEvernoteAccount>();
    KSMemorySecretStore secrets;
    const KSEvernoteSession::Settings settings{u"host.example"_s, u"key"_s, u"secret"_s};
    using SignIn = KSMemoryEvernoteSession::SignIn;

    QList<qint64> codes;
    KSMemoryEvernoteSession session(account, secrets);
    session.configure(settings);
    // Success comes last because a signed-in session would break the isAuthenticated check for any
    // outcome after it. That check holds even for Success, as the result is applied later, from
    // the event loop.
    for (const SignIn outcome : {SignIn::Cancel, SignIn::Fail, SignIn::Success}) {
        session.setSignIn(outcome);
        const qsizetype answered = codes.size();
        session.authenticateWithWindow(nullptr, [&](const KSError &error) { codes << error.code; });
        EXPECT_FALSE(session.isAuthenticated()) << "answered later";
        ASSERT_TRUE(settle([&] { return codes.size() > answered; }));
    }
    EXPECT_EQ(codes, (QList<qint64>{KSEvernoteError::Cancelled, KSEvernoteError::NotAuthenticated, 0}));
    EXPECT_TRUE(session.isAuthenticated());
    EXPECT_TRUE(session.noteStore());

    // A new session shares nothing with the first but the account and the secret store, so being
    // signed in right after configure means the authorization was read back from the store.
    KSMemoryEvernoteSession nextLaunch(account, secrets);
    nextLaunch.configure(settings);
    EXPECT_TRUE(nextLaunch.isAuthenticated());
    nextLaunch.logout();
    EXPECT_FALSE(nextLaunch.noteStore());
    // A third session is needed to show that logout erased the stored authorization and did not
    // merely reset the session it was called on.
    KSMemoryEvernoteSession afterLogout(account, secrets);
    afterLogout.configure(settings);
    EXPECT_FALSE(afterLogout.isAuthenticated());
}
