// How large data from outside may be. A service's replies and the state it keeps share one cap, so
// that whatever a service writes can be read back at the next start; a reply over its cap is cut
// off while it arrives instead of filling the memory first.
#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace KSDataLimits {

// The replies of the maker's services and the state they keep (property lists).
inline constexpr qint64 kMaximumServiceDataSize = 64LL * 1024 * 1024;

// Aborts the reply as soon as it announces or brings more than maximum bytes of body.
void limitReply(QNetworkReply *reply, qint64 maximum = kMaximumServiceDataSize);
// Whether limitReply aborted the reply.
bool replyWasTooLarge(const QNetworkReply *reply);

}  // namespace KSDataLimits
