// The newsletter form, built in code: a heading, the name field (filled with the user's full name),
// the e-mail field, a label for an invalid address, the privacy notice with its link, and the
// subscribe and cancel buttons. The thank-you form for a subscriber has a heading, a line of text
// and one button. Every way of closing either form goes through the delegate's
// cancelSubscription, so that a modal run always ends. Main thread only.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class SubscriptionWindowDelegate;

class SubscriptionWindowController : public QDialog
{
    Q_OBJECT
public:
    // The subscription form, or the thank-you form for one who has subscribed.
    explicit SubscriptionWindowController(bool subscribed, QWidget *parent = nullptr);

    SubscriptionWindowDelegate *delegate() const { return m_delegate; }
    void setDelegate(SubscriptionWindowDelegate *delegate) { m_delegate = delegate; }
    bool isThankYouForm() const { return m_thankYou; }

    // The subscribe button: a valid address goes to the delegate, an invalid one shows the label.
    void subscribeBtn();
    void cancel();
    // Return in a field: 0.2 s later, unless the name field has the focus, the subscribe button.
    void subscribe();
    bool validateFields();
    // Acts only when the label's visibility changes: the window grows (or shrinks) by 25 pixels
    // below its top edge and the e-mail field moves down (or up) by as much.
    void showInvalidEmailMsg(bool show);
    // Fits the notice's height to its text and the window to the notice.
    void updatePrivacyTextViewHeight();
    // Closes the form: ends its modal run or sheet.
    void finish();

    QLabel *subscribeTitle() const { return m_subscribeTitle; }
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *emailField() const { return m_emailField; }
    QLabel *invalidEmailLabel() const { return m_invalidEmailLabel; }
    QLabel *privacyTextView() const { return m_privacyTextView; }
    QPushButton *subscribeButton() const { return m_subscribeButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // The privacy notice as rich text: the words escaped, the first "Privacy Policy" a link to the
    // address when there is one.
    // onDark: lighter colours for the notice and its link, readable on a dark form.
    static QString privacyNoticeHtml(const QString &notice, const QString &linkWords, const QUrl &link,
                                     bool onDark = false);
    // The user's full name from the password database (the comment field up to the first ","),
    // else the login name.
    static QString fullUserName();

    static constexpr int kNoticeLaidOutHeight = 79;
    static constexpr int kInvalidEmailGrowth = 25;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The warning and the notice keep their colours readable when the palette turns dark or light.
    void changeEvent(QEvent *event) override;

private:
    void buildSubscriptionForm();
    void applyTextColours();
    void buildThankYouForm();
    void layOut();

    SubscriptionWindowDelegate *m_delegate = nullptr;
    bool m_thankYou = false;
    bool m_closing = false;
    int m_noticeHeight = kNoticeLaidOutHeight;
    QLabel *m_subscribeTitle = nullptr;
    QLabel *m_thankYouText = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_emailField = nullptr;
    QLabel *m_invalidEmailLabel = nullptr;
    QLabel *m_privacyTextView = nullptr;
    QPushButton *m_subscribeButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
