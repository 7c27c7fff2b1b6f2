// Small shared constants of the kit.
#pragma once

#include <QtGlobal>

#include <limits>

// "No position": the index of something that is not there (rows, children, index-path ends).
inline constexpr qsizetype KSNotFound = std::numeric_limits<qsizetype>::max();
