// The transfer answer check that the fuzz target `answer` drives and the views tests replay over
// its corpus: the bytes arrive as a URL event (whole, and as the query of an answer) while a
// request in file mode is outstanding. Whatever they hold, files may appear only inside the
// documents folder, each named as a document's file. Answers the first thing that went wrong, or
// nothing.
#pragma once

#include "model/store/KSDocumentManager.h"
#include "views/import/LNOSXExportManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QUrl>

#include <optional>

namespace TransferAnswerCheck {

// Every file and folder under root, symbolic links not followed.
inline QSet<QString> entriesUnder(const QString &root)
{
    QSet<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(it.next());
    return entries;
}

// Lets the store finish what it started (the rescan after an answer), so that its own reading is
// not taken for the answer's doing.
inline void settle(KSDocumentManager &store)
{
    const QDeadlineTimer deadline(5000);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (store.isLoading() && !deadline.hasExpired());
}

// root holds the store's documents folder (and whatever else may not be written).
inline std::optional<QString> failure(LNOSXExportManager &manager, KSDocumentManager &store, const QString &root,
                                      const QByteArray &bytes)
{
    const QString documents = QDir::cleanPath(store.documentsFolder());
    const QList<QUrl> urls{QUrl(QString::fromUtf8(bytes)),
                           QUrl(QStringLiteral("lintavo:///post?") + QString::fromLatin1(bytes))};
    for (const QUrl &url : urls) {
        settle(store);
        const QSet<QString> before = entriesUnder(root);
        manager.requestToApp(KSExportAppStructure::exportAppStructureWithBundleIdentifier(
            QStringLiteral("org.lintavo.Other"), QStringLiteral("other")));
        manager.handleOpenURL(url);
        for (const QString &entry : entriesUnder(root) - before) {
            const QFileInfo info(entry);
            if (QDir::cleanPath(info.path()) != documents || !info.isFile() || info.isSymLink()
                || !KSOSXExportManager::isDocumentFileName(info.fileName()))
                return QStringLiteral("written outside the documents' files: ") + entry;
            QFile::remove(entry);  // the next input starts from the same folder
        }
    }
    return std::nullopt;
}

}  // namespace TransferAnswerCheck
