// What the object-store and identity clients share: the form of their requests, the reading of
// failed transfers and the choice of the endpoint.
#pragma once

#include "foundation/core/KSError.h"

#include <QString>

#include <optional>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace KSAWSClientSupport {

// Loaded from the network only, cached nowhere, never redirected (a signed request goes to the
// host it was signed for), and given up after the time-out.
QNetworkRequest request(const QUrl &url, int transferTimeoutMs);
// The HTTP status of an answer that arrived; nothing when no answer came.
std::optional<int> status(QNetworkReply &reply);
// The error of a transfer that brought no answer: the time-out, no answer at all, or one cut off
// for being larger than allowed.
KSError transportError(QNetworkReply &reply);
// The address under the setting, or the AWS one when the setting is empty; nothing when the
// setting is given but cannot be used (it never falls back to AWS then).
std::optional<QString> endpoint(const char *settingKey, const QString &awsAddress);

}  // namespace KSAWSClientSupport
