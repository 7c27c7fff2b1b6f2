/*
 * Trims a copy of the text and reports whether nothing remains.
 */
#include "StringUtils.h"

bool StringUtils::stringIsEmpty(const QString &text)
{
    return text.trimmed().isEmpty();
}
