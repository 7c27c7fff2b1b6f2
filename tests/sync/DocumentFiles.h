// Real document files for the sync services' tests: the store with the program's document
// factory, and the edits of the user and of other computers.
#pragma once

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>

struct DocumentFiles
{
    DocumentFiles() { files->setDocumentFactory(factory); }

    std::shared_ptr<DMDocument> load(const QString &path, bool base = false) const
    {
        return std::dynamic_pointer_cast<DMDocument>(
            files->loadDocumentFile(QUrl::fromLocalFile(path), {}, base));
    }
    static QStringList rows(const std::shared_ptr<DMDocument> &doc)
    {
        QStringList titles;
        if (doc && doc->context()) {
            for (const KSTreeItemPtr &row : doc->context()->childItems())
                titles << std::static_pointer_cast<KSTreeItemWithTitle>(row)->title();
        }
        return titles;
    }
    QStringList rowsAt(const QString &path) const { return rows(load(path)); }
    static void addRow(const std::shared_ptr<DMDocument> &doc, const QString &title)
    {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(title);
        doc->context()->addChild(row);
    }

    // A new document saved by the user: marked modified, its own base; dated when a date is given.
    void newDocument(const QString &path, const QStringList &rowTitles, const QDateTime &date = {})
    {
        auto doc = std::dynamic_pointer_cast<DMDocument>(factory->createDocument());
        doc->setID(QFileInfo(path).fileName());
        doc->setTitle(QFileInfo(path).fileName());
        for (const QString &title : rowTitles)
            addRow(doc, title);
        doc->setPath(path);
        doc->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(doc, nullptr)) << path.toStdString();
        if (date.isValid()) {
            ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, path));
        }
    }
    // The user adds a row and the store saves: the file is marked modified and keeps its base.
    void editLocally(const QString &path, const QString &row, const QDateTime &date = {})
    {
        auto doc = load(path);
        ASSERT_TRUE(doc) << path.toStdString();
        addRow(doc, row);
        doc->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(doc, load(path, true)));
        if (date.isValid()) {
            ASSERT_TRUE(KSFileManager::instance().setModificationDate(date, path));
        }
    }

    std::shared_ptr<DMDocumentsFactory> factory = std::make_shared<DMDocumentsFactory>();
    std::unique_ptr<KSDocumentManager> files =
        std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
};
