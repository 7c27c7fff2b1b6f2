/*
 * Keeps styled text as an ordered list of runs and converts it to a QTextDocument. Appending drops
 * empty text and extends the last run when the attributes are equal, so it adds no empty runs.
 */
#include "KSAttributedString.h"

#include <QTextCursor>
#include <QTextDocument>

void KSAttributedString::append(const QString &text, const KSTextAttributes &attributes)
{
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().text += text;
    else
        m_runs.append({text, attributes});
}

void KSAttributedString::append(const KSAttributedString &other)
{
    // Going through the other append also merges the runs that meet at the seam.
    for (const Run &run : other.m_runs)
        append(run.text, run.attributes);
}

QString KSAttributedString::string() const
{
    QString text;
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

std::optional<KSTextAttributes> KSAttributedString::attributesAt(qsizetype position) const
{
    for (const Run &run : m_runs) {
        if (position < run.text.size())
            return run.attributes;
        // With runs "ab" and "cde", position 3 becomes 1 and falls in the second run; position 5
        // is past the end and gives nullopt.
        position -= run.text.size();
    }
    return std::nullopt;
}

std::unique_ptr<QTextDocument> KSAttributedString::toTextDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    for (const Run &run : m_runs) {
        QTextCharFormat format;
        format.setFont(run.attributes.font);
        if (run.attributes.color)
            format.setForeground(*run.attributes.color);
        // Must follow setFont, which sets the font's own strikeout and underline and would
        // overwrite these.
        format.setFontStrikeOut(run.attributes.strikethrough);
        format.setFontUnderline(run.attributes.underline);
        // Plain insertion: a title is never read as markup.
        cursor.insertText(run.text, format);
    }
    return document;
}
