// The transfer answer check that the fuzz target `answer` drives and the views tests replay over
// its corpus: the bytes arrive as a URL event (whole, or as the query of an answer) while a
// request in file mode is outstanding. Whatever they hold, files may appear only inside the
// documents folder, each named as a document's file. Answers the first thing that went wrong, or
// nothing.
#pragma once

#include "store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"
#include "shell/import/LNExportManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QUrl>

#include <optional>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace TransferAnswerCheck {

// Every file and folder under root, symbolic links not followed. Listed with the system's calls
// alone: the fuzz target lists the folder after each input.
inline QSet<QString> entriesUnder(const QString &root)
{
    QSet<QString> entries;
    std::vector<QByteArray> folders{QFile::encodeName(root)};
    while (!folders.empty()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        DIR *listing = ::opendir(folder.constData());
        if (!listing)
            continue;
        while (const dirent *entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = folder + '/' + entry->d_name;
            entries.insert(QFile::decodeName(path));
            struct stat status;
            const bool isFolder = entry->d_type == DT_UNKNOWN
                                      ? ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
                                      : entry->d_type == DT_DIR;
            if (isFolder)
                folders.push_back(path);
        }
        ::closedir(listing);
    }
    return entries;
}

// Lets the store finish what it started (the rescan after an answer, and the settings file it
// writes after a scan), so that its own work is not taken for the answer's doing, and so that
// nothing is under way on the file thread when the process ends. Waits for the file thread's
// queue to run dry, with the replies it sends back, until the store reads nothing more. (A
// nested event loop with a timer for each wait cost more than the rest of an input.)
inline void settle(KSDocumentManager &store)
{
    do {
        bool drained = false;
        KSFileProcessingThread::instance().performBlock(
            [&drained] { ThreadPlus::performBlockOnMainThread([&drained] { drained = true; }); });
        while (!drained)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (store.isLoading());
}

// The two URL events the bytes make: the whole URL, and the query of an answer.
enum class Form { WholeURL, AnswerQuery };

inline QUrl urlOf(const QByteArray &bytes, Form form)
{
    return form == Form::WholeURL ? QUrl(QString::fromUtf8(bytes))
                                  : QUrl(QStringLiteral("lintavo:///post?") + QString::fromLatin1(bytes));
}

// One URL event. root holds the store's documents folder (and whatever else may not be written);
// entries are what it holds (entriesUnder), and are kept so. The store is settled when this is
// called, and is left so.
inline std::optional<QString> failure(LNExportManager &manager, KSDocumentManager &store, const QString &root,
                                      const QUrl &url, QSet<QString> &entries)
{
    manager.requestToApp(KSExportAppStructure::appStructure(
        QStringLiteral("org.lintavo.Other"), QStringLiteral("other")));
    manager.handleOpenURL(url);
    settle(store);
    const QString documents = QDir::cleanPath(store.documentsFolder());
    const QSet<QString> after = entriesUnder(root);
    for (const QString &entry : after - entries) {
        const QFileInfo info(entry);
        if (QDir::cleanPath(info.path()) != documents || !info.isFile() || info.isSymLink()
            || !KSExportManager::isDocumentFileName(info.fileName()))
            return QStringLiteral("written outside the documents' files: ") + entry;
        QFile::remove(entry);  // the next input starts from the same folder
    }
    entries = after & entries;
    return std::nullopt;
}

// Both URL events the bytes make, one after the other.
inline std::optional<QString> failure(LNExportManager &manager, KSDocumentManager &store, const QString &root,
                                      const QByteArray &bytes)
{
    QSet<QString> entries = entriesUnder(root);
    for (const Form form : {Form::WholeURL, Form::AnswerQuery}) {
        if (std::optional<QString> problem = failure(manager, store, root, urlOf(bytes, form), entries))
            return problem;
    }
    return std::nullopt;
}

}  // namespace TransferAnswerCheck
