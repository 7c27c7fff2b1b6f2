#include "DMDocumentInfo.h"

#include "DMDocument.h"
#include "DMFolder.h"
#include "model/files/KSFileManager.h"
#include "model/tree/KSTreeItemPropertyKeyDefinition.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, passwordKey, QString, password, setPassword, "password")
KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, markColorKey, qint64, markColor, setMarkColor, "markColor")
KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, noteKey, QString, note, setNote, "note")

const KSTreeItemClassInfo &DMDocumentInfo::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<DMDocumentInfo, KSDocumentInfo>(
        u"DMDocumentInfo"_s, {&passwordKey(), &markColorKey(), &noteKey()});
    return info;
}

void DMDocumentInfo::setDefaultValues()
{
    KSDocumentInfo::setDefaultValues();
    setPassword(u""_s);
    setNote(u""_s);
    setMarkColor(0);
    setIsUnLocked(false);
}

void DMDocumentInfo::setIsUnLocked(bool unLocked)
{
    if (unLocked == m_isUnLocked)
        return;
    const auto notifier = eventsNotifier();
    const QVariant oldValue(m_isUnLocked);
    if (notifier)
        notifier->treeItemPropertyValueWillChangeForKeyOldValue(shared_from_this(), u"isUnLocked"_s, oldValue);
    m_isUnLocked = unLocked;
    if (notifier)
        notifier->treeItemPropertyValueDidChangeForKeyOldValueNewValue(shared_from_this(), u"isUnLocked"_s, oldValue,
                                                                       QVariant(unLocked));
}

void DMDocumentInfo::lockAllSubitems()
{
    setIsUnLocked(false);
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
            node->lockAllSubitems();
    }
}

void DMDocumentInfo::setCopyFlagDeep(bool DMDocumentInfo::*flag, bool value)
{
    this->*flag = value;
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
            node->setCopyFlagDeep(flag, value);
    }
}

void DMDocumentInfo::setSkipContentCopying(bool skip)
{
    setCopyFlagDeep(&DMDocumentInfo::m_skipContentCopying, skip);
}

void DMDocumentInfo::setCopyContentOnlyForModified(bool onlyModified)
{
    setCopyFlagDeep(&DMDocumentInfo::m_copyContentOnlyForModified, onlyModified);
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithFlag(bool DMDocumentInfo::*flag)
{
    setCopyFlagDeep(flag, true);
    KSTreeItemPtr copy = copyDeep(true);
    setCopyFlagDeep(flag, false);
    return copy;
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithoutContent()
{
    return copyDeepWithFlag(&DMDocumentInfo::m_skipContentCopying);
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithContentForModified()
{
    return copyDeepWithFlag(&DMDocumentInfo::m_copyContentOnlyForModified);
}

// ---- export -------------------------------------------------------------------------------------

QString DMDocumentInfo::lndFilePathWithPathFileNameIndex(const QString &folder, const QString &name, qsizetype index)
{
    const QString fileName = index == 0 ? name + u".lnd"_s : u"%1 %2.lnd"_s.arg(name).arg(index);
    return folder + u'/' + fileName;
}

QString DMDocumentInfo::folderPathWithPathFolderNameIndex(const QString &folder, const QString &name, qsizetype index)
{
    const QString folderName = index == 0 ? name : u"%1 %2"_s.arg(name).arg(index);
    return folder + u'/' + folderName;
}

namespace {

// The first path the naming function gives that nothing occupies yet.
template<typename Naming>
QString firstFreePath(Naming naming)
{
    for (qsizetype index = 0;; ++index) {
        const QString path = naming(index);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

} // namespace

// The title as a name inside the export folder. Titles arrive from other devices, so "." and ".."
// must not lead out of that folder, and an untitled node is named like a new one.
QString DMDocumentInfo::exportName() const
{
    QString name = fileNameSafeString(title());
    if (name.isEmpty())
        name = fileNameSafeString(defaultTitle());
    if (name == u"."_s || name == u".."_s)
        name.fill(u'_');
    return name;
}

void DMDocumentInfo::saveToPath(const QString &folderPath)
{
    const QString name = exportName();
    if (dynamic_cast<DMDocument *>(this)) {
        const QString target =
            firstFreePath([&](qsizetype n) { return lndFilePathWithPathFileNameIndex(folderPath, name, n); });
        QFile::copy(path(), target); // a document that cannot be copied is left out
    } else if (dynamic_cast<DMFolder *>(this)) {
        const QString target =
            firstFreePath([&](qsizetype n) { return folderPathWithPathFolderNameIndex(folderPath, name, n); });
        if (!KSFileManager::createFolderAtPath(target)) {
            KSLog::log(u"ERROR::Create folder failed"_s);
            return;
        }
        for (const KSTreeItemPtr &child : childItems()) {
            if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
                node->saveToPath(target);
        }
    }
}
