/*
 * Loads a folder's children and turns property changes reported by the tree into modification
 * marks.
 */
#include "DMFolder.h"

#include "DMDocument.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

const KSTreeItemClassInfo &DMFolder::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<DMFolder, DMDocumentInfo>(u"DMFolder"_s);
    return info;
}

QString DMFolder::defaultTitle() const
{
    return QCoreApplication::translate("DMFolder", "Folder");
}

bool DMFolder::loadContent()
{
    bool allLoaded = true;
    for (const KSTreeItemPtr &child : childItems()) {
        // The call stands left of &&, so a child is loaded even after an earlier one failed. An
        // empty folder answers true.
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            allLoaded = node->loadContent() && allLoaded;
    }
    return allLoaded;
}

void DMFolder::treeEvent(const KSTreeEvent &event)
{
    DMDocumentInfo::treeEvent(event);
    if (event.kind() != KSTreeEvent::PropertyDidChange)
        return;
    auto document = std::dynamic_pointer_cast<DMDocument>(event.item());
    if (!document)
        return;
    const QString &key = event.key();
    if (key == u"title"_s)
        document->updateLastModificationDate();
    // A rename dates the document wherever the event comes from, but only a direct child marks
    // this folder modified.
    if (document->parent().get() == this && key != u"context"_s)
        setModified(true);
}
