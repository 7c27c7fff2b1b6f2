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
        if (auto node = std::dynamic_pointer_cast<KSDocumentInfo>(child))
            allLoaded = node->loadContent() && allLoaded;
    }
    return allLoaded;
}

void DMFolder::treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                         const QVariant &oldValue,
                                         const QVariant &newValue)
{
    DMDocumentInfo::treeItemPropertyDidChange(item, key, oldValue, newValue);
    auto document = std::dynamic_pointer_cast<DMDocument>(item);
    if (!document)
        return;
    if (key == u"title"_s)
        document->updateLastModificationDate();
    if (document->parent().get() == this && key != u"context"_s)
        setModified(true);
}
