// Callbacks that run once, or on every Nth call, with the flag or counter kept in the standard
// user defaults under the caller's key.
#pragma once

#include <QString>

#include <functional>

namespace ObjectCompleteOnce {

using Block = std::function<void()>;

// The first call ever runs block; later calls do nothing.
void completeBlockOnce(const Block &block, const QString &key);
// The first call ever runs block; later calls run elseBlock.
void completeOnceElse(const Block &block, const Block &elseBlock, const QString &key);
// With c the calls made before this one: block when c is a non-zero multiple of n, otherwise
// elseBlock (with n = 3: the 4th, 7th, 10th call run block). Needs n >= 1 and both blocks.
void completeEveryNthElse(const Block &block, const Block &elseBlock, qint64 n,
                          const QString &key);
void completeEveryNth(const Block &block, qint64 n, const QString &key);

}  // namespace ObjectCompleteOnce
