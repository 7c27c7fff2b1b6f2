// An editor model on a real document for the export tests (EditorOutline), with a temporary folder
// to write into and helpers to read what was written.
#pragma once

#include "editor/EditorFixture.h"
#include "model/TestTreeItems.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

struct ExportOutline : EditorOutline
{
    QTemporaryDir folder;

    explicit ExportOutline(const QString &text, const QString &title = QStringLiteral("Plan")) : EditorOutline(text)
    {
        document->setTitle(title);
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    // Document settings as the user changes them, outside undo.
    void configure(qint64 numerationStyle, bool showCheckBox)
    {
        document->beginLoading();
        document->setNumerationStyle(numerationStyle);
        document->setShowCheckBox(showCheckBox);
        document->endLoading();
        model.dataUpdated();
    }
    void setNote(const QString &id, const QString &note)
    {
        root()->beginLoading();
        row(id)->setNotes(note);
        root()->endLoading();
    }
};

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Spins the event loop until the result of an operation that reports later has arrived.
inline std::optional<bool> waitFor(const std::optional<bool> &result, int milliseconds = 5000)
{
    static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, milliseconds));
    return result;
}

// The standard output of another program, which must end well within the time.
inline QString run(const QString &program, const QStringList &arguments, int milliseconds = 30000)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(milliseconds)) << program.toStdString();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
