// The sign-in sheet opened over a window, with the user session its screens get, and what the
// screen tests read: the screen on top, its outlets by name, the alerts shown (closed as they are
// read), the restore result run through the modal presenter, and the delegate's hearings.
#pragma once

#include "foundation/controls/KSNavigationController.h"
#include "foundation/controls/KSProgressIndicator.h"
#include "foundation/controls/KSTextField.h"
#include "services/KSModalPresenter.h"
#include "sync/account/KSAuthorizationControllerDataSource.h"
#include "sync/account/KSNetworkUserSessionProtocol.h"
#include "accountui/KSAuthorizationController.h"
#include "accountui/LNLoginWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A user session that writes down every call and keeps its completions until the test answers.
class RecordingUserSession : public KSNetworkUserSessionProtocol
{
public:
    // One text per call, in the patterns used below. Tests compare whole strings, so changing a
    // pattern breaks their expectations.
    QStringList calls;
    // Oldest first: requests append at the end and answer() takes from the front. More than one
    // may wait, as after a double press.
    QList<AccountCompletion> waiting;
    // Read anew on each hasServer() call, so a test can switch it while the sheet is open.
    bool server = true;

    // Answers the oldest request still waiting.
    void answer(const KSError &error = {})
    {
        ASSERT_FALSE(waiting.isEmpty());
        // Taken off the list before it runs, so a completion that sends another request finds the
        // list consistent.
        const AccountCompletion completion = waiting.takeFirst();
        // The default error is null and counts as success; any other is passed on with false.
        completion(error.isNull(), error);
    }

    bool hasServer() const override { return server; }
    bool isLogin() const override { return false; }
    QString loginEmail() const override { return {}; }
    QString accountId() const override { return {}; }
    void resetPassword(const QString &email, AccountCompletion completion) override
    {
        calls << QStringLiteral("reset ") + email;
        waiting << completion;
    }
    void logOut() override { calls << QStringLiteral("logOut"); }
    void logOutWithCompletion(LogOutCompletion completion) override
    {
        calls << QStringLiteral("logOut");
        // Runs at once instead of waiting for answer(), and may be empty.
        if (completion)
            completion();
    }
    void logIn(const QString &email, const QString &password,
               AccountCompletion completion) override
    {
        calls << QStringLiteral("login %1 %2").arg(email, password);
        waiting << completion;
    }
    void signUp(const QString &email, const QString &userName,
                const QString &password, bool subscription,
                AccountCompletion completion) override
    {
        // The three texts are filled in together, so a percent sign in one is not taken as a place
        // for the next. The flag follows as 0 or 1, and the brackets keep blanks in the name
        // visible.
        calls << QStringLiteral("signUp %1 [%2] %3 %4").arg(email, userName, password).arg(subscription);
        waiting << completion;
    }
    void changePassword(const QString &, const QString &, AccountCompletion completion) override
    {
        calls << QStringLiteral("change");
        waiting << completion;
    }
};

struct SessionSource : KSAuthorizationControllerDataSource
{
    // Not owned. Every controller gets the same one, and a test may set it to null.
    KSNetworkUserSessionProtocol *session = nullptr;
    KSNetworkUserSessionProtocol *authorisationNetworkUserSession(KSAuthorizationController *) override
    {
        return session;
    }
};

struct DismissRecorder : LNLoginWindowControllerDelegate
{
    int dismissals = 0;
    void loginWindowControllerWillDismiss(LNLoginWindowController *) override { ++dismissals; }
};

class SheetFixture
{
public:
    explicit SheetFixture(KSNetworkUserSessionProtocol *session)
    {
        // The source is filled before the sheet receives it, so screens find the session from the
        // start.
        source.session = session;
        opener.resize(600, 600);
        opener.show();
        sheet = new LNLoginWindowController(&opener);
        sheet->setAuthorizationControllerDataSource(&source);
        sheet->setDelegate(&recorder);
        // Replaces the runner for the whole process, so a result dialog is noted instead of
        // blocking the test until someone closes it.
        m_previousRunner = KSModalPresenter::setRunner([this](QDialog &dialog) {
            // The cast is unchecked: whatever runs through the presenter while this fixture lives
            // has to be a QMessageBox.
            auto &box = static_cast<QMessageBox &>(dialog);
            modalAlerts << box.text() + QStringLiteral(" | ") + box.informativeText()
                               + (box.windowModality() == Qt::ApplicationModal ? "" : " (not app-modal)");
        });
    }
    ~SheetFixture()
    {
        // The installed runner captures this object, so it must be gone before the object is.
        KSModalPresenter::setRunner(m_previousRunner);
        // Closes alerts the test left open; otherwise the next test would find them among the
        // top-level windows.
        takeAlerts();
        // Deleted here, before the members, while the source and the delegate it points to still
        // exist. A test may have deleted it already, which leaves the pointer null.
        delete sheet;
    }

    // Opens the sheet and waits until the sign-in screen is in place and the sheet has the keys.
    void open()
    {
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // Focus checks need an active window, and being exposed does not make it one.
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        settleTransition();
    }
    void settleTransition()
    {
        // A sheet without a navigation controller counts as settled, so open() also works when no
        // server is set.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return !sheet->navigationController() || !sheet->navigationController()->runningTransition();
        }));
    }

    KSAuthorizationController *screen() const
    {
        // Needs a navigation controller, and gives null if the controller on top is of another
        // kind.
        return qobject_cast<KSAuthorizationController *>(sheet->navigationController()->currentController());
    }
    QString screenClass() const
    {
        QObject *top = sheet->navigationController()->currentController();
        return QString::fromLatin1(top->metaObject()->className());
    }
    template<class T = QWidget>
    T *outlet(const char *name) const
    {
        // Searches by object name and type at any depth. A miss is reported, but null still goes
        // back to the caller.
        T *found = screen()->view()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    KSTextField *field(const char *name) const { return outlet<KSTextField>(name); }
    void type(const char *name, const QString &text) const
    {
        KSTextField *target = field(name);
        // Key clicks add to what is there, so the old text goes first.
        target->clear();
        QTest::keyClicks(target, text);
    }
    void click(const char *name) const { QTest::mouseClick(outlet<QAbstractButton>(name), Qt::LeftButton); }
    bool spinning() const { return screen()->spinner() && screen()->spinner()->isAnimating(); }

    // The message boxes open now, as "title" or "title | message"; each is closed.
    static QStringList takeAlerts()
    {
        QStringList texts;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible())
                continue;
            texts << (box->informativeText().isEmpty() ? box->text() : box->text() + QStringLiteral(" | ") + box->informativeText());
            // Hidden at once so that the next call skips it; the deletion itself waits for the
            // event loop.
            box->hide();
            box->deleteLater();
        }
        return texts;
    }

    QWidget opener;
    SessionSource source;
    DismissRecorder recorder;
    QPointer<LNLoginWindowController> sheet;
    QStringList modalAlerts;  // the restore results, run through the presenter

private:
    KSModalPresenter::Runner m_previousRunner;
};
