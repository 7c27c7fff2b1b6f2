// The one place that hands addresses (web pages, mail links) to the desktop. Tests and callers
// that must not leave the program replace the opener, so every address opened can be recorded.
// Main thread only.
#pragma once

#include <functional>

class QUrl;

namespace KSWorkspace {

using URLOpener = std::function<void(const QUrl &)>;

// Hands the address to the opener that is set, or else to the desktop. Answers false only when
// the desktop refused it; what to report then is the caller's choice (the address itself may
// carry a token, so it should stay out of logs).
bool openURL(const QUrl &url);

// Replaces the opener (an empty function restores the desktop's); answers the previous one.
URLOpener setURLOpener(URLOpener opener);

}  // namespace KSWorkspace
