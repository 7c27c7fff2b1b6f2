// What ThreadSanitizer cannot see for itself. The Qt of the distribution is not built for it, so
// the order that Qt's event queues and locks give (a block posted on one thread runs after it was
// posted, on another) is invisible to it; the program's own handoffs tell it here. Nothing outside
// a ThreadSanitizer build.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace KSThreadSanitizer {

// What this thread did before release(token) happens before what a thread does after a later
// acquire(token).
inline void release([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void acquire([[maybe_unused]] const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#endif
}

}  // namespace KSThreadSanitizer
