// The errors that the account storage client and the account sync service raise themselves: the
// domain "KSAWSErrorDomain", a code, and a text for the user (translated in the context
// "KSAWSErrorDomain", the English text being the key).
#pragma once

#include "foundation/core/KSError.h"

inline constexpr char KSAWSErrorDomain[] = "KSAWSErrorDomain";

enum KSAWSErrorCode : int {
    KSAWSErrorSyncService = -1,        // the account sync service's own failures, with their own text
    KSAWSErrorNoConnection = 0,        // the account server gave no answer
    KSAWSErrorNoInternet = 1,
    KSAWSErrorAlreadyRegistered = 2,
    KSAWSErrorRegistrationFailed = 3,
    KSAWSErrorAlreadyLoggedIn = 4,
    KSAWSErrorNotLoggedIn = 5,
    KSAWSErrorInvalidEmail = 6,
    KSAWSErrorInvalidPassword = 7,
    KSAWSErrorTokenRefreshFailed = 8,  // the sign-in answer was no usable token record
    KSAWSErrorLoginFailed = 9,
    KSAWSErrorNoSuchAccount = 10,
    KSAWSErrorOperationFailed = 11,    // restore or password change
    KSAWSErrorMissingParameters = 12,
    KSAWSErrorNoData = 13,
    KSAWSErrorReserved = 14,
    KSAWSErrorNeedUpdate = 15,
};

// The second texts of codes 11 and 12 (the first ones are the defaults).
inline constexpr char KSAWSChangePasswordFailedText[] = "Unable to change password. Please try again later.";
inline constexpr char KSAWSInvalidOperationParametersText[] = "Invalid operation parameters.";

// An error of the domain with the code's own text (code 11: the restore's, code 12: the password
// change's; -1 and 14: empty).
KSError KSAWSErrorWithCode(KSAWSErrorCode code);
// An error of the domain with the given text, translated.
KSError KSAWSErrorWithCode(KSAWSErrorCode code, const char *description);

bool isKSAWSError(const KSError &error, KSAWSErrorCode code);

// The failures of the object-store and identity clients (passed on unchanged by the storage). A
// server's refusal carries its HTTP status as the code and the code and message of its error
// document as the text; the client's own failures have the negative codes below.
inline constexpr char KSAWSClientErrorDomain[] = "KSAWSClientErrorDomain";

enum KSAWSClientErrorCode : int {
    KSAWSClientErrorNoAnswer = -1,           // no connection, a dropped one, a refused certificate
    KSAWSClientErrorTimedOut = -2,           // no answer within the transfer time-out
    KSAWSClientErrorMalformedAnswer = -3,    // an answer that cannot be read
    KSAWSClientErrorIncompleteListing = -4,  // a listing that says it goes on but cannot be followed
    KSAWSClientErrorNoAddress = -5,          // the endpoint setting cannot be used
    KSAWSClientErrorLocalFile = -6,          // the local file could not be read or written
    KSAWSClientErrorTooLarge = -7,           // an answer larger than allowed
    KSAWSClientErrorVersionConflict = -8,    // the object is not the version that an upload may replace
};

KSError KSAWSClientErrorWithCode(KSAWSClientErrorCode code);
// KSAWSClientErrorTooLarge, naming the cap that was passed.
KSError KSAWSClientTooLargeError(qint64 cap);
bool isKSAWSClientError(const KSError &error, KSAWSClientErrorCode code);
// A server's refusal: its status and the text it gave (the status alone when none).
KSError KSAWSClientServerError(int status, const QString &text);
