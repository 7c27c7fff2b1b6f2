// A listener of the store that writes each of its news as one line of text, so a test states the
// expected news as a list. Tree change reports are passed over: they have tests of their own with
// the tree items.
#pragma once

#include "store/KSDocumentManager.h"

#include <QObject>
#include <QStringList>

class StoreNewsRecorder : public QObject
{
public:
    QStringList lines;

    QStringList take() { return std::exchange(lines, {}); }
    qsizetype count(const QString &line) const { return lines.count(line); }

    // Records the store's news from now on, until the store or this recorder goes.
    void listenTo(KSDocumentManager &store)
    {
        using Store = KSDocumentManager;
        const auto record = [this](const QString &line) { return [this, line] { lines << line; }; };
        const auto recordIDs = [this](const QString &form) {
            return [this, form](const QStringList &ids) { lines << form.arg(ids.join(u',')); };
        };
        connect(&store, &Store::reloadingStarted, this, record(QStringLiteral("start")));
        connect(&store, &Store::reloadingEnded, this, record(QStringLiteral("end")));
        connect(&store, &Store::dataWillLoad, this, recordIDs(QStringLiteral("will load [%1]")));
        connect(&store, &Store::dataDidLoad, this, recordIDs(QStringLiteral("did load [%1]")));
        connect(&store, &Store::docsTreeChanged, this, record(QStringLiteral("tree changed")));
        connect(&store, &Store::appSettingsChanged, this, record(QStringLiteral("settings changed")));
        connect(&store, &Store::documentsSaved, this, record(QStringLiteral("saved")));
        connect(&store, &Store::docsWillBeDeleted, this, recordIDs(QStringLiteral("will delete [%1]")));
        connect(&store, &Store::documentImported, this,
                [this](const QString &id) { lines << QStringLiteral("imported %1").arg(id); });
    }
};
