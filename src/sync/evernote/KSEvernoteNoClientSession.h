// The program's Evernote session. No network client for the Evernote service is included, so
// this session is never authenticated: a sign-in answers, on a later turn of the main thread, that
// Evernote cannot be reached from this build, and there is no note store.
#pragma once

#include "KSEvernoteSession.h"

#include <QMutex>

class KSEvernoteNoClientSession : public KSEvernoteSession
{
public:
    // What a sign-in answers.
    static KSError noClientError();

    void configure(const Settings &settings) override;
    bool isAuthenticated() const override;
    void authenticateWithWindow(QWidget *window, AuthenticateCompletion completion) override;
    QString consumerKey() const override;
    bool canHandleOpenURL(const QUrl &url) override;
    void logout() override;
    std::shared_ptr<KSEvernoteNoteStore> noteStore() override;

private:
    mutable QMutex m_mutex;
    QString m_consumerKey;
};
