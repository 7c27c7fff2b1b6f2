// A sync service that signs in and out as the test says, for the account adapter and the
// preferences: the account service ("AWS") and Evernote are available when enabled and signed in,
// any other ID (cloudFolder) when `available` says so. Its sign-out reports to the manager on the next
// turn of the main thread, or, with `deferUnlink`, when the test calls finishUnlink() (the end of a
// running pass). Every call is written to the journal.
#pragma once

#include "sync/SyncTestSupport.h"
#include "sync/KSSyncServiceFactory.h"

class FakeAccountService : public ScriptedService
{
public:
    FakeAccountService(const QString &id, Journal *journal) : ScriptedService(id, journal), m_journal(journal) {}

    bool linked = false;
    QVariantMap account;       // the signed-in account's "email" and "accountId"
    KSError answer;            // what the account operations answer
    bool deferUnlink = false;

    void signIn(const QString &email)
    {
        setEnabled(true);
        linked = true;
        account = {{QStringLiteral("email"), email}, {QStringLiteral("accountId"), QStringLiteral("id-") + email}};
    }

    bool isAvailable() const override
    {
        if (serviceID() == KSSyncServiceIDs::AWS || serviceID() == KSSyncServiceIDs::Evernote)
            return enabled() && linked;
        return available;
    }
    bool isLinked() const override { return linked; }
    QVariantMap credentials() const override { return linked ? account : QVariantMap(); }

    void link(QWidget *window) override
    {
        m_journal->add(QStringLiteral("link %1%2").arg(serviceID(), window ? " (window)" : ""));
        setIsLinking(true);
    }
    void unlink() override
    {
        m_journal->add(QStringLiteral("unlink %1").arg(serviceID()));
        if (!deferUnlink)
            finishUnlink();
    }
    void finishUnlink()
    {
        linked = false;
        postToDelegate(&KSSyncServiceDelegate::serviceUnlinked);
    }

    void linkAccount(const QVariantMap &credentials, CredentialsCompletion completion) override
    {
        record("link", credentials, completion);
    }
    void signUp(const QVariantMap &credentials, CredentialsCompletion completion) override
    {
        record("signUp", credentials, completion);
    }
    void restoreCredentials(const QVariantMap &credentials, CredentialsCompletion completion) override
    {
        record("restore", credentials, completion);
    }
    void changeCredentials(const QVariantMap &credentials, CredentialsCompletion completion) override
    {
        record("change", credentials, completion);
    }

private:
    void record(const char *operation, const QVariantMap &credentials, const CredentialsCompletion &completion)
    {
        QStringList pairs;
        for (auto it = credentials.begin(); it != credentials.end(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value().toString();
        m_journal->add(QStringLiteral("%1 %2").arg(operation, pairs.join(QLatin1Char(' '))));
        completion(answer);
    }

    Journal *m_journal;
};
