/*
 * Judges the whole text at once: length first, then digits, then case, so refused text is never
 * rewritten.
 */
#include "shell/lock/LNPasswordFormatter.h"

LNPasswordFormatter::LNPasswordFormatter(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State LNPasswordFormatter::validate(QString &input, int &) const
{
    if (input.size() > m_maximumLength)
        return Invalid;
    if (m_digitsOnly) {
        for (const QChar c : std::as_const(input)) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
    }
    const QString upper = input.toUpper();
    if (upper != input)
        input = upper;
    // Empty or short text passes too; completeness is not checked here.
    return Acceptable;
}
