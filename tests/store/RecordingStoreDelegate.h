// A store delegate that writes each of the store's own notifications as one line of text, so a
// test states the expected calls as a list. Tree change reports are passed over: they have tests
// of their own with the tree items.
#pragma once

#include "store/KSDocumentManagerDelegate.h"

#include <QStringList>

class RecordingStoreDelegate : public KSDocumentManagerDelegate
{
public:
    QStringList lines;

    QStringList take() { return std::exchange(lines, {}); }
    qsizetype count(const QString &line) const { return lines.count(line); }

    void dmStartDocsReloading() override { lines << QStringLiteral("start"); }
    void dmEndDocsReloading() override { lines << QStringLiteral("end"); }
    void dmNewDataWillLoad(const QStringList &ids) override
    {
        lines << QStringLiteral("will load [%1]").arg(ids.join(u','));
    }
    void dmNewDataDidLoad(const QStringList &ids) override
    {
        lines << QStringLiteral("did load [%1]").arg(ids.join(u','));
    }
    void dmDocsTreeChanged() override { lines << QStringLiteral("tree changed"); }
    void dmAppSettingsChanged() override { lines << QStringLiteral("settings changed"); }
    void dmDocsSaved() override { lines << QStringLiteral("saved"); }
    void dmDocsWillBeDeleted(const QStringList &ids) override
    {
        lines << QStringLiteral("will delete [%1]").arg(ids.join(u','));
    }
    void dmImportedDoc(const QString &id) override { lines << QStringLiteral("imported %1").arg(id); }
};
