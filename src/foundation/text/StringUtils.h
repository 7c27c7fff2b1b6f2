// A blank test for texts that may be absent.
#pragma once

#include <QString>

namespace StringUtils {

// True for a null text and for one that is empty or holds only white space and line breaks.
bool stringIsEmpty(const QString &text);

}  // namespace StringUtils
