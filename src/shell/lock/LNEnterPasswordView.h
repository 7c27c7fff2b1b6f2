// The unlock view laid over a locked document: four digit fields that fill as the user types the
// PIN. Keys reach it only through insertEvent (the main window passes every key while a locked
// document is shown); the fields themselves take no typing, and `passwordField` only holds the
// focus. After the fourth digit the entry is compared with the document's PIN as stored: a match
// unlocks the document for this run and calls the completion with true, a mismatch shows the
// error and starts again at the first digit.
#pragma once

#include "foundation/controls/KSViewDesignSupported.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class DMDocumentInfo;
class KSImageViewDesignSupported;
class LNSecureTextField;
class QKeyEvent;
class QLabel;

class LNEnterPasswordView : public KSViewDesignSupported
{
    Q_OBJECT
public:
    using CompletionBlock = std::function<void(bool unlocked)>;

    explicit LNEnterPasswordView(QWidget *parent = nullptr);
    ~LNEnterPasswordView() override;

    // Starts a new entry for the document: every digit field empty, only the first enabled, the
    // error hidden, `passwordField` focused. The view keeps the document weakly.
    void setDocumentAndCompletion(const std::shared_ptr<DMDocumentInfo> &document, CompletionBlock block);
    std::shared_ptr<DMDocumentInfo> document() const { return m_document.lock(); }

    // Whether the view took the key: Backspace with a digit to remove, or a key whose text holds
    // a decimal digit of any script (entered as its ASCII digit).
    bool insertEvent(QKeyEvent *event);

    // The digits entered so far.
    QString enteredPassword() const;
    // index 0 to 3; nothing for other indexes.
    void enterCharacter(const QString &text, int index);
    // index 1 to 4, counting from 1; nothing for other indexes.
    void clearFieldAtIndex(int index);
    void startEntering(LNSecureTextField *field);

    LNSecureTextField *first() const { return m_digits[0]; }
    LNSecureTextField *second() const { return m_digits[1]; }
    LNSecureTextField *third() const { return m_digits[2]; }
    LNSecureTextField *fourth() const { return m_digits[3]; }
    LNSecureTextField *passwordField() const { return m_passwordField; }
    KSImageViewDesignSupported *lockIcon() const { return m_lockIcon; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A digit field got its digit: the next one is started, or after the fourth the check runs.
    void digitEntered(int index);
    void checkPassword();
    void layoutContent();

    std::weak_ptr<DMDocumentInfo> m_document;
    CompletionBlock m_completion;
    std::array<LNSecureTextField *, 4> m_digits{};
    LNSecureTextField *m_passwordField = nullptr;
    KSImageViewDesignSupported *m_lockIcon = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
};
