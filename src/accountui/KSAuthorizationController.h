// The base of the account screens (sign-in, sign-up, password restore). It gives them their user
// session through a data source and the image of their back button, and holds what the three
// share: their look (a KSAccountBackground under a title band), the spinner while a request is on its way,
// Return and Tab in their fields, and the guard that drops an answer for a screen that has left
// the sheet. Main thread only.
#pragma once

#include "foundation/controls/KSViewController.h"
#include "sync/account/KSNetworkUserSessionProtocol.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>

#include <functional>

class KSAccountBackground;
class KSAuthorizationControllerDataSource;
class KSFlatButton;
class KSProgressIndicator;
class KSTextField;
class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

class KSAuthorizationController : public KSViewController
{
    Q_OBJECT
public:
    // Where the back button's image sits beside its title.
    enum ImagePosition : unsigned { ImageLeft = 2, ImageRight = 3, ImageBelow = 4 };

    explicit KSAuthorizationController(QObject *parent = nullptr);
    ~KSAuthorizationController() override;

    KSAuthorizationControllerDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSAuthorizationControllerDataSource *dataSource) { m_dataSource = dataSource; }  // Not owned.

    QPixmap backImage() const { return m_backImage; }
    unsigned imagePosition() const { return m_imagePosition; }
    void setBackButtonImage(const QPixmap &image, unsigned position);

    // Asked of the data source on every call; null without one.
    KSNetworkUserSessionProtocol *userSession();
    // The session a request goes through; null, after telling the user, when no account server
    // is configured (and null without a session).
    KSNetworkUserSessionProtocol *sessionWithServer();
    // The plain words of a session without a server: the sheet's only message then, and the alert
    // of a request made all the same.
    static QString noServerText();

    // The spinner while a request is on its way; null otherwise.
    KSProgressIndicator *spinner() const;

    // The screens' colours in the design style of the moment a screen is made: the filled buttons
    // and the title band with the light text on them, the links, the texts and the quieter ones.
    // Every text stands out from its ground by 4.5:1 at least (the maker's lighter cyan did not).
    struct Colours
    {
        QColor action;
        QColor onAction;
        QColor link;
        QColor text;
        QColor secondaryText;
    };
    static Colours colours();

protected:
    enum class TextMovement { Return, Tab };

    // A watched field ended its editing with Return (or Enter) or Tab; answers whether the screen
    // used the key. Focus moved any other way ends nothing.
    virtual bool controlTextDidEndEditing(KSTextField *field, TextMovement movement) = 0;
    void watchReturnAndTab(KSTextField *field);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The screen's view: a KSAccountBackground with the title band (whose label is returned) and the
    // layout below it that the screen fills.
    KSAccountBackground *makeScreenView(const QString &title, QLabel **titleLabel, QVBoxLayout **content);
    // The "Back" link with the back image, and the other text links of the screens.
    QPushButton *makeBackButton(QWidget *parent);
    // A field of the screen (left-aligned, with its placeholder) and the screen's filled button.
    template<class Field>
    static Field *setUpField(Field *field, const char *outlet, const QString &placeholder)
    {
        setUpTextField(field, outlet, placeholder);
        return field;
    }
    static KSFlatButton *makeActionButton(QWidget *parent, const char *outlet, const QString &title, double fontSize);
    static QPushButton *makeLinkButton(const QString &title, Qt::Alignment alignment, QWidget *parent);

    // The spinner in the middle of the screen, turning until every request sent has its answer.
    void startSpinner();
    void stopSpinner();

    // Wraps a screen's handling of an answer: the spinner stops, and the answer is dropped when
    // the screen is gone or no longer on the sheet's stack (the sheet ended, or an earlier
    // answer already moved on). `handle` runs only with this screen alive, so it may capture it.
    KSNetworkUserSessionProtocol::AccountCompletion answerHandler(
        std::function<void(bool success, const KSError &error)> handle);
    bool isOnStack() const;

    // Pops to the screen below this one, or everything down to the blank root; the root alone
    // ends the sheet.
    void popScreen();
    void popToRoot();

    // The text of an error to show as an alert title, looked up again among the program's texts.
    static QString errorTitle(const KSError &error);

private:
    static void setUpTextField(KSTextField *field, const char *outlet, const QString &placeholder);

    KSAuthorizationControllerDataSource *m_dataSource = nullptr;  // Not owned.
    QPixmap m_backImage;
    unsigned m_imagePosition = 0;
    QPointer<KSProgressIndicator> m_spinner;  // Owned by the view while it turns.
    int m_pendingRequests = 0;
};
