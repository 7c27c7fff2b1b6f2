// The account service's account side: the choice of data after a change of account, the link-state
// events of the passes, and the account operations (sign-in, sign-up, password restore and change,
// sign-out) that the user session calls.
#include "KSAWSErrorDomain.h"
#include "KSAWSService.h"
#include "KSAWSStorage.h"
#include "KSAWSUserInfo.h"

#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"
#include "platform/KSRunLoop.h"
#include "platform/KSUserDefaults.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

// Decides which side's documents win when a pass finds another account signed in, and runs the
// account calls around it. chooseAndUseData() drives the choice: needToChooseData() compares the
// recorded account and the two file lists, the user is asked if both sides hold differing data,
// and useData() then replaces one side with the other. The continuation waits in m_useDataBlock
// while the question is open. The data source and the prompt are consulted on the main thread
// through m_mainContext. Signing out while a pass runs is put off through m_unlinkWhenSyncEnded
// until setIsSyncing(false).
const QString KSAWSService::backupedAtLoginKey = u"backupedAtLogin"_s;

const char KSAWSService::kNoLoginOrPassword[] = "Not specified login or password";
const char KSAWSService::kNoEmail[] = "Not specified email";
const char KSAWSService::kChangePasswordWhenLoggedOut[] = "Trying to change password when isn't logged in";
const char KSAWSService::kNoParamsToChangePassword[] = "Not specified required params to change password";

void KSAWSService::setDataChoicePrompt(KSDataChoicePrompt *prompt)
{
    // Only the pointer is kept, and it is read when the question is asked, so the prompt must stay
    // alive until another is set. Null brings back the standard prompt.
    m_prompt = prompt;
}

// ---- the data choice -------------------------------------------------------------------------------

void KSAWSService::chooseAndUseData(std::function<void(bool, const KSError &)> completion)
{
    // The completion's first argument tells whether one side was chosen and carried out: false
    // when no choice was needed, true otherwise, even if useData() ended with an error.
    needToChooseData([this, completion](DataType type) {
        if (type == NoChoiceNeeded) {
            removeFilesAbsentInStruct(NoChoiceNeeded, [completion](int) { completion(false, {}); });
            return;
        }
        // Stored rather than run at once, because the answer to the question arrives later, in
        // askWhatDataToUse(). The operation that removeFilesAbsentInStruct() hands back, not the
        // original choice, is what useData() carries out.
        m_useDataBlock = [this, completion](int chosen) {
            removeFilesAbsentInStruct(chosen, [this, completion](int operation) {
                // The store's own saves wait for these locks; this thread never waits for the main
                // thread while it holds them.
                lockAndRemoveLockedFilesFromContents(true);
                // The locks are released in this callback on success and on failure alike, and
                // before the completion runs. A path that skipped it would leave the store's saves
                // waiting.
                useData(DataType(operation), [this, completion](const KSError &error) {
                    unlockLockedFiles();
                    if (!error && m_sandboxContentChanged) {
                        QMetaObject::invokeMethod(
                            &m_mainContext,
                            [this] {
                                if (KSSyncServiceDataSource *source = dataSource())
                                    source->forceLoadCleanSandboxData();
                            },
                            Qt::QueuedConnection);
                    }
                    completion(true, error);
                });
            });
        };
        if (type == AskWhatDataToUse) {
            askWhatDataToUse();
        } else {
            // Taken out before it runs: it is carried out once.
            const auto block = std::exchange(m_useDataBlock, {});
            block(type);
        }
    });
}

void KSAWSService::needToChooseData(std::function<void(DataType)> completion)
{
    // The cases run from cheapest to most intrusive. With the same account nothing is compared.
    // With a new one, equal lists need no choice, an empty server list means local data, and only
    // a server list with differing content leads on to the question about local data.
    if (!accountChangedSinceLastSync()) {
        completion(NoChoiceNeeded);
        return;
    }
    KSLog::log(u"AWS::Detected that logged into the new account."_s);
    if (isAwsAndSandboxDataAreEqual()) {
        KSLog::log(u"AWS::AWS and Sandbox contents are equal so don't ask what data to use."_s);
        completion(NoChoiceNeeded);
    } else if (!m_awsFiles.isEmpty()) {
        hasSandboxData(std::move(completion));
    } else {
        KSLog::log(u"AWS::AWS container is empty, so don't ask what data to use (use local data)."_s);
        completion(UseLocalData);
    }
}

bool KSAWSService::accountChangedSinceLastSync() const
{
    return !stringsAreEqual(userDefaults().stringForKey(latestSuccessfulSyncAccountKey), storage()->accountId());
}

bool KSAWSService::isAwsAndSandboxDataAreEqual() const
{
    // Equal sizes plus every local name found on the server prove that the name sets are the same,
    // so one loop is enough. With a and b here and a and c there, the sizes match but b is
    // missing, so the answer is false. Two empty lists are equal.
    if (m_sandboxFiles.size() != m_awsFiles.size())
        return false;
    for (auto it = m_sandboxFiles.cbegin(); it != m_sandboxFiles.cend(); ++it) {
        const auto server = m_awsFiles.constFind(it.key());
        // An invalid date on either side counts as a difference, so data that cannot be compared
        // is never taken for equal.
        if (server == m_awsFiles.cend() || !it->isValid() || !server->modificationDate.isValid()
            || !datesAreEqual(*it, server->modificationDate))
            return false;
    }
    return true;
}

void KSAWSService::hasSandboxData(std::function<void(DataType)> completion)
{
    // Local data makes this a question for the user; without it the server's data is taken
    // unasked. A missing data source counts as no local data.
    const auto answer = guarded<bool>([completion](bool hasData) {
        completion(hasData ? AskWhatDataToUse : UseServerData);
    });
    QMetaObject::invokeMethod(
        &m_mainContext,
        [this, answer] {
            KSSyncServiceDataSource *source = dataSource();
            answer(source && source->hasLocalData());
        },
        Qt::QueuedConnection);
}

void KSAWSService::askWhatDataToUse()
{
    const auto answer = guarded<int>([this](int choice) {
        // Taking the block out before running it means that a repeated answer finds it empty and
        // does nothing.
        if (const auto block = std::exchange(m_useDataBlock, {}))
            block(choice);
    });
    // The pass holds the sync slot, and no file lock, while the question is open.
    QMetaObject::invokeMethod(
        &m_mainContext,
        [this, answer] {
            KSDataChoicePrompt *prompt = m_prompt.load();
            answer((prompt ? *prompt : KSDataChoicePrompt::standard()).askWhatDataToUse());
        },
        Qt::QueuedConnection);
}

void KSAWSService::useData(DataType type, Completion completion)
{
    // Any value other than UseServerData ends up as local data, which deletes the server's listed
    // files before uploading.
    if (type == UseServerData)
        useServerData(std::move(completion));
    else
        useLocalData(std::move(completion));
}

void KSAWSService::useServerData(Completion completion)
{
    // The local files go to the Trash first, without asking the delegate. One that cannot be moved
    // stays in m_sandboxFiles and does not stop the downloads.
    removeAllSandboxFiles();
    // A copy of the names is needed: the sequence takes finished names off this list while it
    // updates m_awsFiles.
    m_awsNewFiles = m_awsFiles.keys();
    copyAwsNewFilesToSandbox(std::move(completion));
}

void KSAWSService::useLocalData(Completion completion)
{
    // Deletions must finish before the uploads start. Each finished one drops its name from
    // m_awsFiles, so the upload that follows expects no object under that name instead of matching
    // the old etag. An error here ends the operation before anything is uploaded.
    m_awsFilesToRemove = m_awsFiles.keys();
    removeDeletionsFromServer([this, completion](const KSError &error) {
        if (error) {
            completion(error);
            return;
        }
        m_sandboxNewFiles = m_sandboxFiles.keys();
        copySandboxNewFilesToAWS(completion);
    });
}

void KSAWSService::updateLatestSuccessfulSyncAccountID()
{
    const QString account = storage()->accountId();
    KSUserDefaults &defaults = userDefaults();
    if (stringsAreEqual(account, defaults.stringForKey(latestSuccessfulSyncAccountKey)))
        return;
    // An empty account id, as after a sign-out, removes the record instead of storing an empty
    // string.
    if (account.isEmpty())
        defaults.removeObjectForKey(latestSuccessfulSyncAccountKey);
    else
        defaults.setObject(account, latestSuccessfulSyncAccountKey);
    defaults.synchronize();
}

// ---- link state ------------------------------------------------------------------------------------

void KSAWSService::notifyAboutLoginStateChanges()
{
    const std::pair<bool, bool> now{enabled(), isAvailable()};
    // The first call only records the state, so a service that starts out linked posts no event.
    if (!m_prevSyncState) {
        m_prevSyncState = now;
        return;
    }
    if (*m_prevSyncState == now)
        return;
    // Linked means enabled and available together. From (true, false) to (true, true) posts
    // serviceLinked, from (true, true) to (true, false) posts serviceUnlinked, and from (false,
    // false) to (true, false) posts serviceLinkFailed. From (true, false) to (false, false) posts
    // nothing, as no link was lost.
    const bool wasLinked = m_prevSyncState->first && m_prevSyncState->second;
    m_prevSyncState = now;
    if (now.first && now.second && !wasLinked)
        postToDelegate(&KSSyncServiceDelegate::serviceLinked);
    else if (now.first && !now.second && !wasLinked)
        postToDelegate(&KSSyncServiceDelegate::serviceLinkFailed);
    else if (!(now.first && now.second) && wasLinked)
        postToDelegate(&KSSyncServiceDelegate::serviceUnlinked);
}

void KSAWSService::setEnabled(bool enabled)
{
    if (this->enabled() == enabled)
        return;
    // The base class takes the new state before the pass is started. While m_constructed is unset,
    // enabling starts no pass.
    KSSyncService::setEnabled(enabled);
    if (enabled && m_constructed)
        sync(nullptr);
}

// ---- account operations ----------------------------------------------------------------------------

void KSAWSService::backupDataOnFirstLogin()
{
    KSUserDefaults &defaults = userDefaults();
    if (defaults.boolForKey(backupedAtLoginKey))
        return;
    KSSyncServiceDataSource *source = dataSource();
    if (!source)
        return;
    bool made = false;
    // Capturing the local variable by reference is sound only because the call blocks until the
    // backup has run. On the main thread it is called directly, since a blocking queued call to
    // one's own thread would deadlock.
    const auto backup = [source, &made] { made = source->backupData(); };
    if (KSRunLoop::isMainThread())
        backup();
    else
        QMetaObject::invokeMethod(&m_mainContext, backup, Qt::BlockingQueuedConnection);
    // Recorded only once the backup was made, so that a failed one is tried again at the next
    // sign-in.
    if (!made)
        return;
    defaults.setBool(true, backupedAtLoginKey);
    defaults.synchronize();
}

void KSAWSService::linkAccount(const QVariantMap &credentials, CredentialsCompletion completion)
{
    const QString email = credentials.value(u"email"_s).toString();
    const QString password = credentials.value(u"password"_s).toString();
    if (email.isEmpty() || password.isEmpty()) {
        completion(awsError(kNoLoginOrPassword));
        return;
    }
    const KSAWSUserInfo userInfo = KSAWSUserInfo::uiWithEmail(email, password);
    postToDelegate(&KSSyncServiceDelegate::serviceStartLinking);
    // The backup comes before the sign-in request, so it holds the documents as they were before
    // any sync with this account.
    backupDataOnFirstLogin();
    clearSyncedItemsAccountID();
    // m_mainContext lives as long as the service, so a cleared pointer tells the callback that the
    // service is gone. The caller's completion still runs then, but no member is touched.
    QPointer<QObject> context(&m_mainContext);
    storage()->logInWithUserInfo(userInfo, [this, context, completion](const KSError &error) {
        if (context) {
            if (error) {
                postToDelegate(&KSSyncServiceDelegate::serviceLinkFailed);
            } else {
                if (KSSyncServiceDelegate *delegate = this->delegate())
                    delegate->serviceLinked(serviceID());
                requestSyncAfterLink();
            }
        }
        completion(error);
    });
}

void KSAWSService::signUp(const QVariantMap &credentials, CredentialsCompletion completion)
{
    const QString email = credentials.value(u"email"_s).toString();
    const QString password = credentials.value(u"password"_s).toString();
    if (email.isEmpty() || password.isEmpty()) {
        completion(awsError(kNoLoginOrPassword));
        return;
    }
    KSAWSUserInfo userInfo = KSAWSUserInfo::uiWithEmail(email, password);
    userInfo.setName(credentials.value(u"name"_s).toString());
    userInfo.setSubscribe(credentials.value(u"subscirbe"_s, true).toBool());
    backupDataOnFirstLogin();
    QPointer<QObject> context(&m_mainContext);
    storage()->registerUser(
        userInfo, true, [this, context, completion](const KSError &error) {
            // The completion runs before the pointer is tested, so a caller that destroys the
            // service from it does not lead to a call on a dead object.
            completion(error);
            if (context && !error)
                requestSyncAfterLink();
        });
}

void KSAWSService::requestSyncAfterLink()
{
    // With m_mainContext as the timer's context, the sync request runs on that object's thread and
    // is dropped if the service is destroyed during the delay.
    QTimer::singleShot(m_syncDelayAfterLink.load(), &m_mainContext, [this] {
        if (KSSyncServiceDelegate *delegate = this->delegate())
            delegate->sync();
    });
}

void KSAWSService::restoreCredentials(const QVariantMap &credentials, CredentialsCompletion completion)
{
    const QString email = credentials.value(u"email"_s).toString();
    if (email.isEmpty()) {
        completion(awsError(kNoEmail));
        return;
    }
    storage()->restorePassword(email, std::move(completion));
}

void KSAWSService::changeCredentials(const QVariantMap &credentials, CredentialsCompletion completion)
{
    if (!isLinked()) {
        completion(awsError(kChangePasswordWhenLoggedOut));
        return;
    }
    const QString email = credentials.value(u"email"_s).toString();
    const QString password = credentials.value(u"password"_s).toString();
    const QString newPassword = credentials.value(u"new_password"_s).toString();
    if (email.isEmpty() || password.isEmpty() || newPassword.isEmpty()) {
        completion(awsError(kNoParamsToChangePassword));
        return;
    }
    KSAWSUserInfo userInfo;
    userInfo.setEmail(email);
    userInfo.setPassword(password);
    storage()->changePassword(userInfo, newPassword, std::move(completion));
}

void KSAWSService::unlink()
{
    if (isSyncing()) {
        // The flag is set before the second isSyncing() test, so a pass ending in between is
        // noticed by one side or the other. The exchange lets just one of them clear the flag: if
        // setIsSyncing() got there first, it does the sign-out and this call returns.
        m_unlinkWhenSyncEnded = true;
        // The pass may have ended meanwhile, before it could see the request.
        if (isSyncing() || !m_unlinkWhenSyncEnded.exchange(false))
            return;
    }
    // Read before logout(), which changes the answer; serviceUnlinked is posted only if there was
    // a link to lose.
    const bool wasLinked = isLinked();
    storage()->logout();
    setFilesTooLarge({});
    clearSyncedItemsAccountID();
    updateLatestSuccessfulSyncAccountID();
    if (wasLinked)
        postToDelegate(&KSSyncServiceDelegate::serviceUnlinked);
}

void KSAWSService::setIsSyncing(bool isSyncing)
{
    // The base state must change first: unlink() asks isSyncing(), and would only postpone itself
    // again if the pass still counted as running.
    KSSyncService::setIsSyncing(isSyncing);
    if (!isSyncing && m_unlinkWhenSyncEnded.exchange(false))
        unlink();
}

QVariantMap KSAWSService::credentials() const
{
    // Holding the shared pointer keeps one storage for all the reads, so the id and the email come
    // from the same object. The password is not part of the answer.
    const std::shared_ptr<KSAWSStorage> storage = this->storage();
    if (!storage->isLoggedIn())
        return {};
    QVariantMap answer;
    const QString account = storage->accountId(), email = storage->accountEmail();
    if (!account.isEmpty())
        answer.insert(u"accountId"_s, account);
    if (!email.isEmpty())
        answer.insert(u"email"_s, email);
    return answer;
}

void KSAWSService::hasDocsWithCompletion(HasDocsCompletion completion)
{
    if (!completion)
        return;
    if (!enabled() || !isAvailable()) {
        completion(false);
        return;
    }
    storage()->filesInFolder(
        u"/"_s, [completion](const KSError &, const std::optional<KSAWSStorage::FileListing> &listing) {
            // The error is not passed on: a request that brings no listing gives the same false as
            // an empty folder, so false does not prove that the server has no documents.
            completion(listing && !listing->isEmpty());
        });
}
