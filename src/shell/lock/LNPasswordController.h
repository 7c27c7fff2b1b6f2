// The sheet that sets, changes or removes a document's PIN.
//
// The PIN is a view lock, not encryption: it keeps an outline off the screen until the four
// digits have been typed once in this run. It is stored and compared as typed, because other
// installations compare it in that form. It never goes into a log line, an error text, an
// accessible text or the clipboard: every field echoes it as bullets.
//
// The sheet checks what was typed when Save is clicked or the verify field's editing ends
// (Return, Tab, a click into another field) and hands the new PIN ("" removes it) to its
// delegate; Cancel, Escape or closing the window ends it without saving.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QDialog>
#include <QString>

class KSDesignSupportedButton;
class KSImageViewDesignSupported;
class LNFieldBackView;
class QLabel;
class QLineEdit;
class QPushButton;

enum LNPasswordControlType : int {
    LNPasswordControlTypeSet = 0,
    LNPasswordControlTypeChange = 1,
    LNPasswordControlTypeReset = 2,
};

class LNPasswordController;

class LNPasswordControllerDelegate
{
public:
    virtual ~LNPasswordControllerDelegate() = default;
    // The new PIN; "" removes it.
    virtual void passwordEntered(LNPasswordController *controller, const QString &password) = 0;
};

class LNPasswordController : public QDialog, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    // A sheet of the type for a document whose PIN is `password` ("" for none). The caller owns
    // it until beginSheetForWindow().
    static LNPasswordController *passwordControlWithType(LNPasswordControlType type,
                                                          LNPasswordControllerDelegate *delegate,
                                                          const QString &password);
    ~LNPasswordController() override;

    // Shows the sheet window-modal on `window`, which then owns it; the sheet deletes itself once
    // it has ended. Holders keep a QPointer.
    void beginSheetForWindow(QWidget *window);

    LNPasswordControlType type() const { return m_type; }
    QString currentPassword() const { return m_currentPassword; }
    LNPasswordControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNPasswordControllerDelegate *delegate) { m_delegate = delegate; }

    // The controls of the sheet. A field the type does not use is null (the set sheet has no
    // current-PIN field; the reset sheet has only checkPassField, for the current PIN).
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *errorField() const { return m_errorField; }
    QLineEdit *currentPassField() const { return m_currentPassField; }
    QLineEdit *passField() const { return m_passField; }
    QLineEdit *checkPassField() const { return m_checkPassField; }
    LNFieldBackView *passBack() const { return m_passBack; }
    LNFieldBackView *confirmBack() const { return m_confirmBack; }
    LNFieldBackView *nPassBack() const { return m_nPassBack; }
    KSImageViewDesignSupported *lockImageView() const { return m_lockImageView; }
    QPushButton *saveButton() const { return m_saveButton; }
    KSDesignSupportedButton *cancelButton() const { return m_cancelButton; }

    void saveAction();
    void cancelAction();
    void hideWindow();
    // Runs the checks of the type; on success the delegate has the PIN and the answer is true.
    bool checkAndSavePassword();

    void applyDesignStyle(KSDesignStyle style) override;

    // Escape and the window's close button cancel.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LNPasswordController(LNPasswordControlType type, LNPasswordControllerDelegate *delegate, const QString &password);
    QLineEdit *addField(LNFieldBackView **back, const QString &placeholder, bool digitsOnly);
    void showError(const QString &message);
    // Grows the sheet by the error line's height the first time an error shows.
    void adjustFrameIfNeed();
    void layoutBottom();

    LNPasswordControlType m_type;
    QString m_currentPassword;
    LNPasswordControllerDelegate *m_delegate;  // Not owned.
    bool m_ending = false;

    QLabel *m_titleLabel = nullptr;
    QLabel *m_errorField = nullptr;
    QLineEdit *m_currentPassField = nullptr;
    QLineEdit *m_passField = nullptr;
    QLineEdit *m_checkPassField = nullptr;
    LNFieldBackView *m_passBack = nullptr;
    LNFieldBackView *m_confirmBack = nullptr;
    LNFieldBackView *m_nPassBack = nullptr;
    KSImageViewDesignSupported *m_lockImageView = nullptr;
    QPushButton *m_saveButton = nullptr;
    KSDesignSupportedButton *m_cancelButton = nullptr;
    int m_nextFieldY = 0;
};
