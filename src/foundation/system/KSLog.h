// The log facade: every message of the program passes here. A message begins with its category
// and "::" ("LOAD::Loaded 3 documents"); a category filter decides what passes. Where messages
// go: standard error when the environment variable LINTAVO_LOG is set, nowhere otherwise.
// A message is one line: control characters in it (a file name or a server's text may hold
// any) are written escaped ("\n", "\x1b", "\u2028", and "\\" for a backslash), so that no text can
// break a line or forge one of another category. Safe to call from any thread.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

class KSLog
{
public:
    static KSLog &instance();

    // Hands the message to the output when the filter lets it pass.
    static void log(const QString &message);

    // A message about a list: each element turned into text by toText, one per line.
    template<typename List, typename ToText>
    static void logArray(const List &list, ToText toText, const QString &message)
    {
        QStringList lines{escaped(message)};
        for (const auto &element : list)
            lines << escaped(toText(element));
        write(lines.join(QLatin1Char('\n')));
    }

    // The text with its control characters written as escapes.
    static QString escaped(const QString &text);

    static void setAllowedTypes(const QStringList &types);

    bool isAllowedType(const QString &message) const;
    bool allowAllTypes() const;
    void setAllowAllTypes(bool allow);

    // Tests and tools can watch what passes the filter (nullptr stops watching). Once setSink has
    // returned, no thread is in the old sink any more, so what it writes to may go.
    using Sink = std::function<void(const QString &)>;
    static void setSink(Sink sink);

private:
    KSLog();

    // Hands an escaped message on.
    static void write(const QString &message);

    mutable QMutex m_mutex;
    bool m_allowAllTypes = true;
    QStringList m_allowedTypes;
    // Held while the sink runs, and to replace it; recursive, for a sink that logs.
    QRecursiveMutex m_sinkMutex;
    Sink m_sink;
    bool m_toStandardError = false;
};
