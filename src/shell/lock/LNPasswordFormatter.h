// The text rule of the PIN fields: at most `maximumLength` characters, shown in upper case, and,
// where a field asks for a new PIN, only the digits 0 to 9 (so that every PIN that can be set can
// also be typed into the unlock view).
#pragma once

#include <QValidator>

#include <climits>

class LNPasswordFormatter : public QValidator
{
    Q_OBJECT
public:
    explicit LNPasswordFormatter(QObject *parent = nullptr);

    int maximumLength() const { return m_maximumLength; }
    void setMaximumLength(int length) { m_maximumLength = length; }
    bool digitsOnly() const { return m_digitsOnly; }
    void setDigitsOnly(bool digitsOnly) { m_digitsOnly = digitsOnly; }

    // Refuses text that is too long (or holds a non-digit where only digits are taken); text
    // with lower-case letters is replaced by its upper-case form and taken.
    State validate(QString &input, int &pos) const override;

private:
    int m_maximumLength = INT_MAX;
    bool m_digitsOnly = false;
};
