/*
 * Builds and recognises the errors of two domains, one for the account service and one for the
 * storage clients. A code is mapped to an English text, which serves as the translation key, and
 * the translated text goes into the KSError with its domain and code. Since the two domains reuse
 * the same numbers, an error is identified by both parts together.
 */
#include "KSAWSErrorDomain.h"

#include "sync/KSSyncLimits.h"

#include <QCoreApplication>

namespace {

// Returns the untranslated key: QT_TRANSLATE_NOOP only marks the literal for the translation
// tools, and the lookup happens in KSAWSErrorWithCode. The switch has no default label, so a
// compiler can warn when a new code is added without a text.
const char *defaultText(KSAWSErrorCode code)
{
    switch (code) {
    case KSAWSErrorNoConnection:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Unable to connect to auth server.");
    case KSAWSErrorNoInternet:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain",
                                 "No internet connection. Please check your internet connection and try again.");
    case KSAWSErrorAlreadyRegistered:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "The email address you have entered is already registered.");
    case KSAWSErrorRegistrationFailed:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Error during registration, registration failed.");
    case KSAWSErrorAlreadyLoggedIn:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "You are already logged in.");
    case KSAWSErrorNotLoggedIn:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "You are not logged in.");
    case KSAWSErrorInvalidEmail:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Invalid Email.");
    case KSAWSErrorInvalidPassword:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Invalid Password.");
    case KSAWSErrorTokenRefreshFailed:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Unable to refresh access token.");
    case KSAWSErrorLoginFailed:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Error during login, login failed.");
    case KSAWSErrorNoSuchAccount:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain",
                                 "No such account is registered. Please check your email address.");
    case KSAWSErrorOperationFailed:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Unable to restore password. Please try again later.");
    case KSAWSErrorMissingParameters:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain",
                                 "Not all required params specified (email, old password, new password).");
    case KSAWSErrorNoData:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "No data exists on the server side at the specified location.");
    case KSAWSErrorNeedUpdate:
        return QT_TRANSLATE_NOOP("KSAWSErrorDomain", "Need Update.");
    // These codes have no text of their own; a caller raising KSAWSErrorSyncService passes one, as
    // the account adapter does when the service is not ready.
    case KSAWSErrorSyncService:
    case KSAWSErrorReserved:
        break;
    }
    return "";
}

}  // namespace

KSError KSAWSErrorWithCode(KSAWSErrorCode code)
{
    return KSAWSErrorWithCode(code, defaultText(code));
}

KSError KSAWSErrorWithCode(KSAWSErrorCode code, const char *description)
{
    // The description is a lookup key, so it must match a marked English literal to be translated;
    // an unknown text comes out unchanged. Null and "" both skip the lookup and give an empty
    // text.
    const QString text = description && *description
        ? QCoreApplication::translate("KSAWSErrorDomain", description)
        : QString();
    return KSError(QString::fromLatin1(KSAWSErrorDomain), code, text);
}

bool isKSAWSError(const KSError &error, KSAWSErrorCode code)
{
    // The code alone would not do: -1 is KSAWSErrorSyncService in this domain and
    // KSAWSClientErrorNoAnswer in the other.
    return error.code == code && error.domain == QLatin1String(KSAWSErrorDomain);
}

KSError KSAWSClientErrorWithCode(KSAWSClientErrorCode code)
{
    // Stays empty for a value outside the enumeration, so the error then carries its code without
    // a text.
    const char *text = "";
    switch (code) {
    case KSAWSClientErrorNoAnswer:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The server of the online storage could not be reached.");
        break;
    case KSAWSClientErrorTimedOut:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The server of the online storage did not answer in time.");
        break;
    case KSAWSClientErrorMalformedAnswer:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The answer of the online storage could not be read.");
        break;
    case KSAWSClientErrorIncompleteListing:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The online storage's list of files is incomplete.");
        break;
    case KSAWSClientErrorNoAddress:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The address of the online storage cannot be used.");
        break;
    case KSAWSClientErrorLocalFile:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The local file could not be read or written.");
        break;
    case KSAWSClientErrorTooLarge:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain", "The answer of the online storage is too large.");
        break;
    case KSAWSClientErrorVersionConflict:
        text = QT_TRANSLATE_NOOP("KSAWSClientErrorDomain",
                                 "Another version of the file reached the online storage first.");
        break;
    }
    return KSError(QString::fromLatin1(KSAWSClientErrorDomain), code,
                   QCoreApplication::translate("KSAWSClientErrorDomain", text));
}

KSError KSAWSClientTooLargeError(qint64 cap)
{
    // The cap is filled in after the translation, because the lookup needs the literal with its %1
    // and a translation may place the number elsewhere in the sentence.
    return KSError(QString::fromLatin1(KSAWSClientErrorDomain), KSAWSClientErrorTooLarge,
                   QCoreApplication::translate("KSAWSClientErrorDomain",
                                               "The answer of the online storage is too large (more than %1).")
                       .arg(KSSyncLimits::capText(cap)));
}

bool isKSAWSClientError(const KSError &error, KSAWSClientErrorCode code)
{
    return error.code == code && error.domain == QLatin1String(KSAWSClientErrorDomain);
}

KSError KSAWSClientServerError(int status, const QString &text)
{
    // The status shares the code field with the client's own failures without a clash, as those
    // are negative: 404 is a server's refusal, -4 an incomplete listing. A server's text is passed
    // on untranslated; with none, status 503 reads "HTTP 503".
    return KSError(QString::fromLatin1(KSAWSClientErrorDomain), status,
                   text.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : text);
}
