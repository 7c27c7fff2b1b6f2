// Styled text as a value: plain characters cut into runs that each carry a font, an optional
// colour and the strikethrough and underline marks. Shared and mailed as its characters, shown
// or printed as the QTextDocument it makes.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

struct KSTextAttributes
{
    QFont font;
    std::optional<QColor> color; // none: the text colour of whatever shows it
    bool strikethrough = false;
    bool underline = false;

    bool operator==(const KSTextAttributes &other) const = default;
};

class KSAttributedString
{
public:
    struct Run
    {
        QString text;
        KSTextAttributes attributes;
    };

    // Text next to a run of the same attributes joins it.
    void append(const QString &text, const KSTextAttributes &attributes);
    void append(const KSAttributedString &other);

    QString string() const;
    bool isEmpty() const { return m_runs.isEmpty(); }
    const QList<Run> &runs() const { return m_runs; }
    // The attributes at a character position; none past the end.
    std::optional<KSTextAttributes> attributesAt(qsizetype position) const;

    std::unique_ptr<QTextDocument> toTextDocument() const;

private:
    QList<Run> m_runs;
};
