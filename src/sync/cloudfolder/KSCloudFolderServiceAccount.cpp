// The cloud service's check for a changed cloud account, and the choice of data that follows one.
#include "KSCloudFolderService.h"

#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "model/files/KSFileLocker.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSUserDefaults.h"

#include <QFileInfo>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace {

// The documents of a list: every name but the folder structure and the settings.
qsizetype documentCount(const KSCloudFolderService::Entries &list)
{
    // contains() counts as 0 or 1, so a list of five names with both special files yields 3, and a
    // list holding just those two yields 0 and passes for empty.
    return list.size() - qsizetype(list.contains(u"struct"_s)) - qsizetype(list.contains(u".app.settings"_s));
}

}  // namespace

KSUserDefaults &KSCloudFolderService::userDefaults() const
{
    return m_defaults ? *m_defaults : KSUserDefaults::standardUserDefaults();
}

void KSCloudFolderService::setDataChoicePrompt(KSDataChoicePrompt *prompt)
{
    // The sync thread reads this pointer under the same mutex in askWhichDataToUse() and uses it
    // after unlocking, so a prompt must outlive a question already under way.
    QMutexLocker locker(&m_mutex);
    m_prompt = prompt;
}

QByteArray KSCloudFolderService::loadAccountToken() const
{
    return userDefaults().objectForKey(accountTokenKey).toByteArray();
}

void KSCloudFolderService::saveAccountToken()
{
    // Prefers the token that cloudFolderAccountChanged() compared in this pass, so the account
    // remembered is the one the decision was made for.
    const QByteArray token = m_currentToken.isEmpty() ? m_container.ubiquityIdentityToken() : m_currentToken;
    if (token.isEmpty())
        return;
    userDefaults().setObject(token, accountTokenKey);
    userDefaults().synchronize();
}

void KSCloudFolderService::resetAccountToken()
{
    userDefaults().removeObjectForKey(accountTokenKey);
    userDefaults().synchronize();
}

bool KSCloudFolderService::cloudFolderAccountChanged()
{
    m_currentToken = m_container.ubiquityIdentityToken();
    // Without an identity nothing can be compared; reporting a change here could lead to one
    // side's files being deleted.
    if (m_currentToken.isEmpty())
        return false;
    // With nothing remembered the stored token is empty and differs from the non-empty current
    // one, so a first pass counts as a change.
    return loadAccountToken() != m_currentToken;
}

int KSCloudFolderService::needToChooseData()
{
    if (!cloudFolderAccountChanged())
        return NoChoiceNeeded;
    KSLog::log(u"SYNC::Detected that changed iCloud account."_s);
    // Two empty lists are equal too. The token is saved here because no data choice follows to
    // save it.
    if (isCloudFolderAndSandboxDataAreEqual()) {
        saveAccountToken();
        KSLog::log(u"SYNC::iCloud and Sandbox contents are equal so don't ask what data to use."_s);
        return NoChoiceNeeded;
    }
    // Three cloud documents against a local list of only "struct" give UseServerData; with one
    // local document as well, the user is asked.
    if (documentCount(m_cloudIDs) > 0)
        return documentCount(m_sandboxIDs) > 0 ? AskWhatDataToUse : UseServerData;
    KSLog::log(u"SYNC::iCloud container is empty, so don't ask what data to use (use local data)."_s);
    return UseLocalData;
}

bool KSCloudFolderService::isCloudFolderAndSandboxDataAreEqual() const
{
    // Equal sizes, plus every local name being found in the cloud list, prove that both hold the
    // same names.
    if (m_cloudIDs.size() != m_sandboxIDs.size())
        return false;
    for (auto it = m_sandboxIDs.cbegin(); it != m_sandboxIDs.cend(); ++it) {
        const auto cloud = m_cloudIDs.constFind(it.key());
        // Compares dates, not bytes. Two invalid dates would compare equal, so a missing date on
        // either side counts as a difference.
        if (cloud == m_cloudIDs.cend() || !cloud->md.isValid() || !it->md.isValid() || cloud->md != it->md)
            return false;
    }
    return true;
}

void KSCloudFolderService::useLocalData(EndOfPass block)
{
    KSLog::log(u"SYNC::Use local data."_s);
    // Must run before deleteAllCloudItems(), since it reads the version numbers from the cloud
    // copies.
    transferVersionNumberFromCloudToSandbox(u"struct"_s);
    transferVersionNumberFromCloudToSandbox(u".app.settings"_s);
    deleteAllCloudItems();
    updateFilePresenters();
    clearListOfDownloadingFiles();
    // With the names still registered, the next pass would take the emptied cloud for deletions
    // made elsewhere and remove the local files.
    registry().deleteAllItemsForService(serviceID());
    registry().save();
    saveAccountToken();
    block();
    // A fresh pass, in which every local file is new. Not the manager's request: it stays silent
    // when it cannot run.
    loadCloudDocumentsList(&m_ownRequests);
}

void KSCloudFolderService::useServerData(EndOfPass block)
{
    KSLog::log(u"SYNC::Use server data."_s);
    deleteAllSandboxItems();
    // Unregistered, the cloud files count as new in the next pass and are copied down instead of
    // being deleted as locally removed.
    registry().deleteAllItemsForService(serviceID());
    registry().save();
    saveAccountToken();
    QMetaObject::invokeMethod(
        &m_ownRequests,
        [this] {
            if (KSSyncServiceDataSource *source = dataSource())
                source->forceLoadCleanSandboxData();
        },
        Qt::QueuedConnection);
    block();
    loadCloudDocumentsList(&m_ownRequests);
}

void KSCloudFolderService::askWhichDataToUse(EndOfPass block)
{
    KSDataChoicePrompt *prompt = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        prompt = m_prompt ? m_prompt : &KSDataChoicePrompt::standard();
    }
    // The pass holds no file lock here; it keeps the sync slot while the question is open, and
    // the sync thread goes on serving other work.
    QMetaObject::invokeMethod(
        &m_ownRequests,
        [this, prompt, block = std::move(block)] {
            // Runs on the main thread; the answer returns to the sync thread, which owns the lists
            // that syncUsingData() works on.
            const int choice = prompt->askWhatDataToUse();
            performLaterOnSyncThread([this, choice, block] { syncUsingData(choice, block); });
        },
        Qt::QueuedConnection);
}

void KSCloudFolderService::transferVersionNumberFromCloudToSandbox(const QString &name)
{
    KSSyncServiceDataSource *source = dataSource();
    const QString cloudPath = fullCloudPathFromRelative(name);
    if (!source || cloudPath.isEmpty() || !QFileInfo(cloudPath).isFile())
        return;
    if (!QFileInfo(cloudPath).isReadable()) {
        KSLog::log(u"SYNC::Warning access denied to item: %1"_s.arg(name));
        return;
    }
    const qint64 cloudVersion = itemVersionNumberIsModified(QUrl::fromLocalFile(cloudPath));
    const QString localPath = fullSandboxPathFromRelative(name);
    if (localPath.isEmpty() || !QFileInfo(localPath).isFile())
        return;
    // The rewrite gives up when another thread holds the file, and this raise must not be lost.
    KSFileLocker &locker = KSFileLocker::instance();
    locker.lockFile(localPath);
    // Read under the lock, so the number that the raise is based on stays current until the file
    // is rewritten.
    const qint64 localVersion = itemVersionNumberIsModified(QUrl::fromLocalFile(localPath));
    // Cloud 7 and local 4 give 17; a file without a number reports -1, so two of those give 9.
    qint64 version = std::max(cloudVersion, localVersion) + 10;
    if (source->incrementFileVersion(localPath, &version, true))
        KSLog::log(u"SYNC::Updated version number of item: %1"_s.arg(name));
    locker.unlockFile(localPath);
}
